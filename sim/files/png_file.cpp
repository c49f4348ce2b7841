// SPDX-License-Identifier: MIT
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "output_file.h"
#include "quoted.h"

namespace boardsim {

// The stream stays open and remains the caller's to close. The flush is part of the test because
// bytes still in stdio's buffer can fail as late as that.
bool writePngTo(std::FILE* stream, const GlassImage& image, std::string& why) {
    static_assert(sizeof(Rgb888) == 3, "glass pixels are packed RGB triples");
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = kGlassWidth;
    png.height = kGlassHeight;
    png.format = PNG_FORMAT_RGB;
    // Cleared so that a value left by an earlier call is not given as the reason for this failure.
    errno = 0;
    if (png_image_write_to_stdio(&png, stream, 0, image.pixels.data(), 0, nullptr) == 0 ||
        std::fflush(stream) != 0) {
        // A failed write says only "Write Error"; the system's reason is better.
        why = std::ferror(stream) && errno != 0 ? std::strerror(errno) : png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const GlassImage& image, std::string& error,
              OutputNaming naming) {
    const auto fail = [&](const std::string& why) {
        error = quoted(path) + ": " + why;
        return false;
    };
    OutputFile file;
    std::string why;
    if (!file.open(path, why, naming)) {
        return fail(why);
    }
    // Returning early leaves the output uncommitted: its destructor discards it, and a temporary
    // is never renamed over path.
    if (!writePngTo(file.stream(), image, why)) {
        return fail(why);
    }
    return file.commit(why) || fail(why);
}

bool readPng(const std::string& path, GlassImage& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = "cannot read " + quoted(path) + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    // Checked before any pixel is decoded, since the copy at the end takes its length from the
    // file's dimensions.
    if (png.width != kGlassWidth || png.height != kGlassHeight) {
        error = quoted(path) + " is " + std::to_string(png.width) + " x " +
                std::to_string(png.height) + ", not " + std::to_string(kGlassWidth) + " x " +
                std::to_string(kGlassHeight);
        png_image_free(&png);
        return false;
    }
    // Reading the header put the file's own format here. RGB has to replace it before
    // PNG_IMAGE_SIZE, which counts the channels from it; an alpha channel is then blended onto the
    // zeroed buffer, that is onto black.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr) == 0) {
        error = "cannot read " + quoted(path) + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    // The caller's image is first touched here, so a failed read leaves it as it was.
    std::memcpy(image.pixels.data(), buffer.data(), buffer.size());
    return true;
}

}  // namespace boardsim
