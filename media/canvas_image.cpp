// SPDX-License-Identifier: MIT
#include "canvas_image.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace media {

namespace {

// Files larger than this are refused unread.
constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

// Keeps the top 5 bits of red, 6 of green and 5 of blue: (255, 128, 8) gives 0xF800 | 0x0400 |
// 0x0001 = 0xFC01.
constexpr Rgb565 toRgb565(const uint8_t* rgb) {
    return static_cast<Rgb565>((rgb[0] & 0xF8) << 8 | (rgb[1] & 0xFC) << 3 | rgb[2] >> 3);
}

// Empties the picture along with building the message, so that sizes or pixels set before a
// decoder failed do not reach the caller.
std::string fail(const std::string& path, const std::string& why, Picture& picture) {
    picture = Picture{};
    return path + ": " + why;
}

// An empty side counts as refused too, which spares the callers a zero check. The sides come from
// 32-bit fields, so their 64-bit product cannot overflow. 8192 x 8192 is exactly the limit and
// passes.
bool tooLarge(uint64_t width, uint64_t height) {
    return width == 0 || height == 0 || width * height > kMaxPicturePixels;
}

// libpng's simplified reading has two steps: the first reads the header, the second the pixels.
// The size check stands between them, before memory for the pixels is taken.
std::string readPng(const std::string& path, const std::vector<uint8_t>& bytes, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return fail(path, std::string("not a PNG libpng can read: ") + image.message, picture);
    }
    if (tooLarge(image.width, image.height)) {
        // png_image_finish_read releases the image itself, also when it fails; leaving before that
        // call means releasing it here.
        png_image_free(&image);
        return fail(path, "too large a picture", picture);
    }
    // Set after the header is read, since that step fills in the file's own format. libpng then
    // converts grey, palette and 16-bit pictures to three bytes a pixel, and PNG_IMAGE_SIZE below
    // counts on this value.
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 means rows without gaps. With no background colour given, transparent
    // pixels are blended over what the buffer holds, here the zeros from resize(), so they turn
    // black.
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        return fail(path, std::string("the PNG cannot be decoded: ") + image.message, picture);
    }
    return "";
}

// manager has to stay the first member: libjpeg hands back a pointer to it, which jpegFailed casts
// to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    std::array<char, JMSG_LENGTH_MAX> message;
};

// Takes the place of libjpeg's own handler, which would end the process. The library does not
// expect it to return, so it jumps back into decodeJpeg. The message is formatted before the jump
// because the decoder it is made from is destroyed there.
[[noreturn]] void jpegFailed(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message.data());
    std::longjmp(error->jump, 1);
}

// Kept apart from readJpeg so that nothing with a destructor lives across the longjmp.
bool decodeJpeg(const std::vector<uint8_t>& bytes, Picture& picture, JpegError& error) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.output_message = [](j_common_ptr) {};  // warnings stay quiet
    // Returns 0 when first called; a later longjmp comes back here with 1. It has to be in place
    // before the first library call that can fail.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Checked between header and jpeg_start_decompress, before the decoder's working memory and
    // the pixels are allocated. The text goes where a library message would, so readJpeg reports
    // both alike.
    if (tooLarge(info.image_width, info.image_height)) {
        std::snprintf(error.message.data(), error.message.size(), "too large a picture");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Takes effect only when set after the header and before the start. Grey pictures come out as
    // three bytes a pixel too, which the buffer size below relies on.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = info.output_width;
    picture.height = info.output_height;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    // jpeg_read_scanlines moves output_scanline on by itself; each row is decoded straight into
    // its place in the picture.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            picture.rgb.data() + static_cast<std::size_t>(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Corrupt data and a file cut short are only warnings to the library (it fills in grey):
    // here they make the picture undecodable.
    if (error.manager.num_warnings > 0) {
        (*error.manager.format_message)(reinterpret_cast<j_common_ptr>(&info),
                                        error.message.data());
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_destroy_decompress(&info);
    return true;
}

std::string readJpeg(const std::string& path, const std::vector<uint8_t>& bytes, Picture& picture) {
    JpegError error{};
    if (!decodeJpeg(bytes, picture, error)) {
        return fail(path, std::string("the JPEG cannot be decoded: ") + error.message.data(),
                    picture);
    }
    return "";
}

// Joins size bytes, at most 4, with the lowest first: 36 04 00 00 gives 0x436 = 1078. It checks no
// bounds, so the caller must know that the bytes are there.
uint32_t little(const std::vector<uint8_t>& bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// Uncompressed BMP of 24 or 32 bits a pixel (BI_RGB, or BI_BITFIELDS in the usual order),
// bottom-up or top-down.
std::string readBmp(const std::string& path, const std::vector<uint8_t>& bytes, Picture& picture) {
    // The file header and the smallest info header accepted. The fields read below all lie within
    // these 54 bytes, so this one check covers them.
    constexpr std::size_t kHeaders = 14 + 40;
    if (bytes.size() < kHeaders) {
        return fail(path, "the BMP ends inside its headers", picture);
    }
    const uint32_t offset = little(bytes, 10, 4);
    const uint32_t infoSize = little(bytes, 14, 4);
    const auto width = static_cast<int32_t>(little(bytes, 18, 4));
    const auto height = static_cast<int32_t>(little(bytes, 22, 4));
    const uint32_t bits = little(bytes, 28, 2);
    const uint32_t compression = little(bytes, 30, 4);
    // The sides are signed: a negative height marks rows stored from the top, while a negative
    // width has no meaning and is refused.
    if (infoSize < 40 || width <= 0 || height == 0 || height == INT32_MIN) {
        return fail(path, "the BMP's header does not describe a picture", picture);
    }
    if ((bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32))) {
        return fail(path,
                    "only uncompressed BMP of 24 or 32 bits a pixel is read (this one: " +
                        std::to_string(bits) + " bits, compression " + std::to_string(compression) +
                        ")",
                    picture);
    }
    const bool bottomUp = height > 0;
    // Widened to 64 bits before the sign is turned; a height of -2 gives 2 rows.
    const uint64_t rows = bottomUp ? static_cast<uint64_t>(height) : -static_cast<int64_t>(height);
    if (tooLarge(static_cast<uint64_t>(width), rows)) {
        return fail(path, "too large a picture", picture);
    }
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a
    // stride of 16, while 2 pixels of 32 bits stay at 8.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits / 8 + 3) / 4 * 4;
    // The offset is tested first, or the subtraction could wrap. Dividing by the stride, which is
    // at least 4 here, counts the whole rows present without a product of values from the file.
    if (offset > bytes.size() || (bytes.size() - offset) / stride < rows) {
        return fail(path, "the BMP ends before its last row of pixels", picture);
    }
    picture.width = static_cast<unsigned>(width);
    picture.height = static_cast<unsigned>(rows);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    const std::size_t step = bits / 8;
    for (uint64_t r = 0; r < rows; ++r) {
        const auto source =
            static_cast<std::size_t>(offset + (bottomUp ? rows - 1 - r : r) * stride);
        for (unsigned c = 0; c < picture.width; ++c) {
            const uint8_t* bgr = bytes.data() + source + c * step;
            uint8_t* rgb =
                picture.rgb.data() + static_cast<std::size_t>((r * picture.width + c) * 3);
            // BMP stores blue first. The fourth byte of a 32-bit pixel is passed over by step.
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
    }
    return "";
}

// The file's bytes; what went wrong otherwise (not a regular file, too large, a read error).
std::string readWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat status {};
    std::string error;
    // Asks the open descriptor rather than the path, so the answers are about the very file that
    // is read below.
    if (::fstat(fd, &status) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
    } else if (static_cast<uint64_t>(status.st_size) > kMaxFileBytes) {
        error = "too large a file";
    } else {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        // read() may bring less than asked, so it goes on from where it got to. An empty file
        // skips the loop and counts as read, and readPicture then finds no known kind.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 before the buffer is full means the file became shorter after fstat;
            // errno says nothing in that case.
            if (n <= 0) {
                error = n < 0 ? std::strerror(errno) : "shorter than its size";
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return error;
}

}  // namespace

std::string readPicture(const std::string& path, Picture& picture) {
    // Cleared at the start because the failures returned directly from this function do not go
    // through fail().
    picture = Picture{};
    std::vector<uint8_t> bytes;
    if (const std::string error = readWhole(path, bytes); !error.empty()) {
        return path + ": " + error;
    }
    const auto startsWith = [&](std::initializer_list<uint8_t> magic) {
        // The length comes first, so that a file shorter than the mark is not compared past its
        // end.
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (startsWith({0x89, 'P', 'N', 'G'})) {
        return readPng(path, bytes, picture);
    }
    if (startsWith({0xFF, 0xD8, 0xFF})) {
        return readJpeg(path, bytes, picture);
    }
    if (startsWith({'B', 'M'})) {
        return readBmp(path, bytes, picture);
    }
    return path + ": neither PNG, JPEG nor BMP";
}

void drawFitted(Canvas& canvas, const Picture& picture) {
    // An empty picture would otherwise divide by zero in the scaling below.
    if (picture.width == 0 || picture.height == 0) {
        return;
    }
    // The larger side fills the canvas; the other keeps the aspect (at least one pixel).
    const uint64_t w = picture.width;
    const uint64_t h = picture.height;
    const uint64_t size = Canvas::kWidth;
    // Half the divisor is added to round to the nearest: 400 x 300 gives tw = 128 and th = (38400
    // + 200) / 400 = 96. For 1000 x 2 the height would come to 0, so it is raised to 1.
    const uint64_t tw = w >= h ? size : std::max<uint64_t>(1, (w * size + h / 2) / h);
    const uint64_t th = h >= w ? size : std::max<uint64_t>(1, (h * size + w / 2) / w);
    // An odd remainder goes to the right and bottom: with tw = 101 there are 13 columns on the
    // left and 14 on the right.
    const uint64_t left = (size - tw) / 2;
    const uint64_t top = (size - th) / 2;
    for (uint64_t ty = 0; ty < th; ++ty) {
        // The source rows this row covers; at least the nearest one when enlarging.
        uint64_t y0 = ty * h / th;
        // When shrinking, each range ends where the next begins, so no source row is left out.
        // With 300 rows onto 96, row 0 averages rows 0 to 2 and row 7 rows 21 to 24. The end never
        // passes h.
        uint64_t y1 = std::max(y0 + 1, (ty + 1) * h / th);
        for (uint64_t tx = 0; tx < tw; ++tx) {
            uint64_t x0 = tx * w / tw;
            uint64_t x1 = std::max(x0 + 1, (tx + 1) * w / tw);
            std::array<uint64_t, 3> sum{};
            for (uint64_t sy = y0; sy < y1; ++sy) {
                for (uint64_t sx = x0; sx < x1; ++sx) {
                    const uint8_t* rgb =
                        picture.rgb.data() + static_cast<std::size_t>((sy * w + sx) * 3);
                    sum[0] += rgb[0];
                    sum[1] += rgb[1];
                    sum[2] += rgb[2];
                }
            }
            const uint64_t count = (y1 - y0) * (x1 - x0);
            // Half the count rounds the mean to the nearest: a sum of 11 over 4 pixels gives 13 /
            // 4 = 3. The count is at least 1, as both ranges hold a pixel.
            const std::array<uint8_t, 3> mean = {
                static_cast<uint8_t>((sum[0] + count / 2) / count),
                static_cast<uint8_t>((sum[1] + count / 2) / count),
                static_cast<uint8_t>((sum[2] + count / 2) / count)};
            canvas.set(static_cast<Coord>(left + tx), static_cast<Coord>(top + ty),
                       toRgb565(mean.data()));
        }
    }
}

void drawActual(Canvas& canvas, const Picture& picture, int x, int y) {
    for (unsigned r = 0; r < picture.height; ++r) {
        // Added in 64 bits, so a position near the end of int cannot overflow. With y = -10,
        // picture row 10 is the first to land on the canvas.
        const int64_t py = static_cast<int64_t>(y) + r;
        if (py < 0 || py >= Canvas::kHeight) {
            continue;
        }
        for (unsigned c = 0; c < picture.width; ++c) {
            const int64_t px = static_cast<int64_t>(x) + c;
            // Tested before the casts to Coord, which could otherwise turn an outside position
            // into one inside.
            if (px >= 0 && px < Canvas::kWidth) {
                canvas.set(static_cast<Coord>(px), static_cast<Coord>(py),
                           toRgb565(picture.rgb.data() +
                                    (static_cast<std::size_t>(r) * picture.width + c) * 3));
            }
        }
    }
}

}  // namespace media
