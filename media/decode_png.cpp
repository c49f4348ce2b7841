// SPDX-License-Identifier: MIT
// PNG through libpng, a row at a time: every bit depth, palette, grey and transparency turned
// into 8-bit RGBA; 16-bit samples scaled, not re-encoded; gamma corrected only where the file
// has a gAMA chunk (and no sRGB chunk), as the file asks. Interlaced files are read pass by
// pass, each pixel put where it belongs, so no whole picture is ever held at its own size.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "picture_rows.h"

namespace media::detail {

namespace {

struct PngWork {
    std::jmp_buf jump;
    char message[256] = "";
    PictureRows rows;
    std::vector<uint8_t> line;
    std::string error;
    int orientation = 1;
};

[[noreturn]] void pngFailed(png_structp png, png_const_charp message) {
    auto* work = static_cast<PngWork*>(png_get_error_ptr(png));
    std::snprintf(work->message, sizeof work->message, "%s", message);
    std::longjmp(work->jump, 1);
}

void pngWarned(png_structp, png_const_charp) {}

// Asks for 8-bit RGBA whatever the file holds.
void askForRgba(png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    if (png_get_bit_depth(png, info) == 16) {
        png_set_scale_16(png);
    }
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    if ((type & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(png, info, PNG_INFO_tRNS) == 0) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    double fileGamma = 0;
    if (png_get_valid(png, info, PNG_INFO_sRGB) == 0 && png_get_gAMA(png, info, &fileGamma) != 0 &&
        fileGamma > 0) {
        png_set_gamma(png, PNG_DEFAULT_sRGB, fileGamma);
    }
}

int orientationOf(png_structp png, png_infop info) {
#ifdef PNG_eXIf_SUPPORTED
    png_bytep exif = nullptr;
    png_uint_32 size = 0;
    if (png_get_eXIf_1(png, info, &size, &exif) != 0 && exif != nullptr) {
        return exifOrientation(exif, size);
    }
#else
    (void)png;
    (void)info;
#endif
    return 1;
}

bool allocateLine(PngWork& work, std::size_t bytes) {
    try {
        work.line.assign(bytes, 0);
        return true;
    } catch (const std::bad_alloc&) {
        work.error = kNoMemory;
        return false;
    }
}

// Kept apart so that nothing with a destructor lives in this frame across the longjmp.
bool decodeRows(std::FILE* file, ReadFor readFor, PngWork& work) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &work, pngFailed, pngWarned);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        work.error = kNoMemory;
        return false;
    }
    if (setjmp(work.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        work.error = std::string("not a PNG libpng can decode: ") + work.message;
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // sizes are refused below
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    work.error = sizeRefusal(width, height);
    if (!work.error.empty()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    askForRgba(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_read_update_info(png, info);
    work.orientation = orientationOf(png, info);
    const bool turned = work.orientation >= 5;
    const unsigned factor = reductionFor(turned ? height : width, turned ? width : height, readFor);
    work.error = work.rows.begin(width, height, factor);
    if (!work.error.empty() || !allocateLine(work, png_get_rowbytes(png, info))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Without libpng's interlace handling each pass comes as a small picture of its own.
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0) {
            continue;  // an empty pass is not in the file
        }
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, work.line.data(), nullptr);
            if (interlaced) {
                work.rows.put(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_PASS_START_COL(pass),
                              1u << PNG_PASS_COL_SHIFT(pass), work.line.data(), columns);
            } else {
                work.rows.put(r, 0, 1, work.line.data(), columns);
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::string decodePng(std::FILE* file, ReadFor readFor, Picture& picture) {
    PngWork work;
    if (!decodeRows(file, readFor, work)) {
        return work.error;
    }
    work.rows.finish(picture, work.orientation);
    return "";
}

}  // namespace media::detail
