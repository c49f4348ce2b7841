// SPDX-License-Identifier: MIT
// JPEG through libjpeg-turbo: reduced by its DCT scaling (down to 1/8) where the picture is
// larger than it is to be drawn, then by whole boxes; grey, YCbCr, CMYK and YCCK (inverted
// where an Adobe marker says so, as Adobe's programs write them) into RGBA; turned upright by
// its EXIF orientation. libjpeg's own work is bounded (a progressive JPEG holds all its
// coefficients). A file cut short or with stray bytes decodes as far as it can: the warning is
// kept, and the rows the file lacks stay transparent.
// jpeglib.h needs size_t and FILE declared first, and jerror.h needs jpeglib.h.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <array>
#include <climits>
#include <csetjmp>
#include <new>

#include "picture_rows.h"

namespace media::detail {

namespace {

struct JpegWork {
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    std::array<char, JMSG_LENGTH_MAX> message{};
    std::array<char, JMSG_LENGTH_MAX> warning{};  // the first warning
    int warningCode = 0;
    bool singleScan = true;
    // The first row the data ran out at (a single-scan file only: the rows after it are the
    // library's filler); UINT_MAX when the data never ran out.
    JDIMENSION missingFrom = UINT_MAX;
    PictureRows rows;
    std::vector<uint8_t> line;  // one row as libjpeg gives it
    std::vector<uint8_t> rgba;  // the same row as RGBA
    std::string error;
    int orientation = 1;
    unsigned fileWidth = 0;  // upright
    unsigned fileHeight = 0;
};

JpegWork& workOf(j_common_ptr info) {
    return *static_cast<JpegWork*>(info->client_data);
}

[[noreturn]] void jpegFailed(j_common_ptr info) {
    JpegWork& work = workOf(info);
    (*info->err->format_message)(info, work.message.data());
    std::longjmp(work.jump, 1);
}

void jpegSaid(j_common_ptr info, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    JpegWork& work = workOf(info);
    if (info->err->num_warnings++ == 0) {
        work.warningCode = info->err->msg_code;
        (*info->err->format_message)(info, work.warning.data());
    }
    const int code = info->err->msg_code;
    if ((code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && work.singleScan) {
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        work.missingFrom = std::min(work.missingFrom, decompress->output_scanline);
    }
}

int orientationOf(j_decompress_ptr info) {
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            if (const int orientation = exifOrientation(marker->data, marker->data_length);
                orientation != 1) {
                return orientation;
            }
        }
    }
    return 1;
}

constexpr uint8_t times(unsigned a, unsigned b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

void toRgba(JpegWork& work, const jpeg_decompress_struct& info, unsigned width) {
    const uint8_t* in = work.line.data();
    uint8_t* out = work.rgba.data();
    const bool cmyk = info.out_color_space == JCS_CMYK;
    // Adobe's programs write CMYK inverted (0 is full ink) and say so with their marker.
    const bool inverted = info.saw_Adobe_marker != 0;
    for (unsigned x = 0; x < width; ++x, out += 4) {
        if (cmyk) {
            const uint8_t* p = in + static_cast<std::size_t>(x) * 4;
            const unsigned k = inverted ? p[3] : 255u - p[3];
            for (int c = 0; c < 3; ++c) {
                out[c] = times(inverted ? p[c] : 255u - p[c], k);
            }
        } else {
            const uint8_t* p = in + static_cast<std::size_t>(x) * 3;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
        out[3] = 255;
    }
}

bool allocateLines(JpegWork& work, std::size_t width, std::size_t components) {
    try {
        work.line.assign(width * components, 0);
        work.rgba.assign(width * 4, 0);
        return true;
    } catch (const std::bad_alloc&) {
        work.error = kNoMemory;
        return false;
    }
}

// libjpeg's own scale: 1/8, 1/4 or 1/2 where the picture may be reduced that much.
unsigned dctShrink(unsigned factor) {
    return factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
}

// Kept apart so that nothing with a destructor lives in this frame across the longjmp.
bool decodeRows(std::FILE* file, ReadFor readFor, JpegWork& work) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&work.manager);
    work.manager.error_exit = jpegFailed;
    work.manager.emit_message = jpegSaid;
    info.client_data = &work;
    if (setjmp(work.jump) != 0) {
        jpeg_destroy_decompress(&info);
        work.error = work.manager.msg_code == JERR_NO_BACKING_STORE
                         ? "decoding it takes more than " +
                               std::to_string(kMaxJpegWorkBytes >> 20) +
                               " MB (a progressive or multi-scan JPEG of this size holds all its "
                               "coefficients)"
                         : std::string("not a JPEG libjpeg can decode: ") + work.message.data();
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = static_cast<long>(kMaxJpegWorkBytes);
    jpeg_stdio_src(&info, file);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    work.error = sizeRefusal(info.image_width, info.image_height);
    if (!work.error.empty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    work.orientation = orientationOf(&info);
    const bool turned = work.orientation >= 5;
    work.fileWidth = turned ? info.image_height : info.image_width;
    work.fileHeight = turned ? info.image_width : info.image_height;
    const auto upright = [&](JDIMENSION w, JDIMENSION h) {
        return reductionFor(turned ? h : w, turned ? w : h, readFor);
    };
    info.scale_num = 1;
    info.scale_denom = dctShrink(upright(info.image_width, info.image_height));
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    work.singleScan = jpeg_has_multiple_scans(&info) == 0;
    jpeg_calc_output_dimensions(&info);
    work.error = work.rows.begin(info.output_width, info.output_height,
                                 upright(info.output_width, info.output_height));
    if (!work.error.empty() ||
        !allocateLines(work, info.output_width, static_cast<std::size_t>(cmyk ? 4 : 3))) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        JSAMPROW row = work.line.data();
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            break;
        }
        if (y < work.missingFrom) {
            toRgba(work, info, info.output_width);
            work.rows.put(y, 0, 1, work.rgba.data(), info.output_width);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::string decodeJpeg(std::FILE* file, ReadFor readFor, Picture& picture) {
    JpegWork work;
    if (!decodeRows(file, readFor, work)) {
        return work.error;
    }
    const std::string warned = std::string("libjpeg warned: ") + work.warning.data();
    if (work.missingFrom == 0) {
        return "the JPEG holds no row that can be decoded (" + warned + ")";
    }
    work.rows.finish(picture, work.orientation);
    picture.fileWidth = work.fileWidth;  // before libjpeg's scaling
    picture.fileHeight = work.fileHeight;
    if (work.manager.num_warnings > 0) {
        picture.warning = warned;
        if (work.missingFrom != UINT_MAX) {
            picture.warning += "; the rows it lacks are left transparent";
        }
    }
    return "";
}

}  // namespace media::detail
