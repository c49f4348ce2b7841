// Compares two PNG pictures pixel by pixel, as 8-bit RGB, for the test scripts:
//   png_diff GOT.png WANT.png
// Exit status 0 when they are equal; 1 when they differ, naming how many pixels and the first
// few with both colours; 2 when a picture cannot be read.
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

constexpr png_uint_32 kLargestSide = 4096;  // far beyond any picture of the glass
constexpr int kPixelsNamed = 5;

struct Picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> rgb;
};

bool readPicture(const char* path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        std::fprintf(stderr, "png_diff: %s: %s\n", path, image.message);
        return false;
    }
    if (image.width > kLargestSide || image.height > kLargestSide) {
        std::fprintf(stderr, "png_diff: %s: %u x %u pixels is too large\n", path, image.width,
                     image.height);
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "png_diff: %s: %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

unsigned colour(const Picture& picture, size_t pixel) {
    const png_byte* rgb = &picture.rgb[pixel * 3];
    return static_cast<unsigned>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_diff GOT.png WANT.png\n");
        return 2;
    }
    Picture got;
    Picture want;
    if (!readPicture(argv[1], got) || !readPicture(argv[2], want)) {
        return 2;
    }
    if (got.width != want.width || got.height != want.height) {
        std::printf("%s is %u x %u pixels, %s is %u x %u\n", argv[1], got.width, got.height,
                    argv[2], want.width, want.height);
        return 1;
    }
    size_t differing = 0;
    for (size_t pixel = 0; pixel < size_t{got.width} * got.height; ++pixel) {
        const unsigned gotColour = colour(got, pixel);
        const unsigned wantColour = colour(want, pixel);
        if (gotColour != wantColour && ++differing <= kPixelsNamed) {
            std::printf("(%zu, %zu): got #%06x, want #%06x\n", pixel % got.width, pixel / got.width,
                        gotColour, wantColour);
        }
    }
    if (differing > 0) {
        std::printf("%s and %s differ in %zu pixels\n", argv[1], argv[2], differing);
        return 1;
    }
    return 0;
}
