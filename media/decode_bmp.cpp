// SPDX-License-Identifier: MIT
// Uncompressed BMP, a row at a time: the OS/2 core header and the Windows headers of 40 to 124
// bytes; 1, 4 and 8 bits a pixel through the palette; 16 bits as 5-5-5 or, with bit-field
// masks, any masks (5-6-5 among them); 24 bits; 32 bits as BGR or through its masks, alpha
// where a mask gives one. Bottom-up and top-down. Run-length and embedded JPEG or PNG data are
// refused by name.
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "picture_rows.h"

namespace media::detail {

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

uint32_t little(const uint8_t* at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

// One channel's mask: where it sits and how large its largest value is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;
    explicit Channel(uint32_t m = 0)
        : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), top(m >> shift) {}
    // The channel of a pixel on 0 .. 255, rounded; `absent` where there is no mask.
    uint8_t of(uint32_t pixel, uint8_t absent) const {
        if (top == 0) {
            return absent;
        }
        const uint64_t value = (pixel & mask) >> shift;
        return static_cast<uint8_t>((std::min<uint64_t>(value, top) * 255 + top / 2) / top);
    }
};

struct Layout {
    uint32_t offset = 0;  // of the pixels
    uint32_t width = 0;
    uint32_t rows = 0;
    bool bottomUp = true;
    uint32_t bits = 0;
    std::array<Channel, 4> channels;  // red, green, blue, alpha; for 16 and 32 bits
    std::array<std::array<uint8_t, 4>, 256> palette{};
    uint64_t stride = 0;
};

std::string compressionRefusal(uint32_t compression) {
    switch (compression) {
        case 1:
        case 2:
            return "run-length compressed BMP is not read (only uncompressed BMP)";
        case 4:
            return "a BMP holding a JPEG is not read (only uncompressed BMP)";
        case 5:
            return "a BMP holding a PNG is not read (only uncompressed BMP)";
        default:
            return "unknown BMP compression " + std::to_string(compression);
    }
}

// The headers (the first bytes of the file, up to 1,200) into a layout; "" or what is wrong.
std::string readLayout(const std::vector<uint8_t>& head, uint64_t fileSize, Layout& layout) {
    if (head.size() < 18) {
        return "the BMP ends inside its headers";
    }
    layout.offset = little(&head[10], 4);
    const uint32_t infoSize = little(&head[14], 4);
    const bool core = infoSize == 12;
    if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
        infoSize != 124) {
        return "the BMP's header of " + std::to_string(infoSize) + " bytes is of no known kind";
    }
    if (head.size() < 14 + infoSize) {
        return "the BMP ends inside its headers";
    }
    // The core header's sizes are unsigned 16-bit; the others' signed 32-bit (a negative height
    // is a top-down picture).
    const auto field = [&](std::size_t coreAt, std::size_t at) -> int64_t {
        return core ? int64_t{little(&head[coreAt], 2)}
                    : int64_t{static_cast<int32_t>(little(&head[at], 4))};
    };
    const int64_t width = field(18, 18);
    int64_t height = field(20, 22);
    layout.bits = little(&head[core ? 24 : 28], 2);
    const uint32_t compression = core ? kRgb : little(&head[30], 4);
    if (width <= 0 || height == 0) {
        return "the BMP's header does not describe a picture (" + std::to_string(width) + " x " +
               std::to_string(height) + ")";
    }
    layout.bottomUp = height > 0;
    height = height < 0 ? -height : height;
    if (std::string refusal =
            sizeRefusal(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
        !refusal.empty()) {
        return refusal;
    }
    layout.width = static_cast<uint32_t>(width);
    layout.rows = static_cast<uint32_t>(height);
    const uint32_t bits = layout.bits;
    const bool masked = compression == kBitFields || compression == kAlphaBitFields;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return "a BMP of " + std::to_string(bits) +
               " bits a pixel is not read (1, 4, 8, 16, 24 "
               "or 32 are)";
    }
    if (compression != kRgb && !(masked && (bits == 16 || bits == 32))) {
        return masked ? "bit-field masks in a BMP of " + std::to_string(bits) + " bits a pixel"
                      : compressionRefusal(compression);
    }
    if (masked) {
        const bool alpha = compression == kAlphaBitFields || infoSize >= 56;
        if (head.size() < 54u + (alpha ? 16u : 12u)) {
            return "the BMP ends inside its bit-field masks";
        }
        for (std::size_t c = 0; c < (alpha ? 4u : 3u); ++c) {
            layout.channels[c] = Channel(little(&head[54 + 4 * c], 4));
        }
    } else if (bits == 16) {
        layout.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel(0)};
    } else if (bits == 32) {
        layout.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel(0)};
    }
    if (bits <= 8) {
        const std::size_t at = 14 + infoSize + (masked && infoSize == 40 ? 12 : 0);
        const std::size_t entry = core ? 3 : 4;
        const uint32_t used = core ? 0 : little(&head[46], 4);
        // All 2^bits entries unless the header says fewer; where it says nothing (the core
        // header, or 0) as many as lie before the pixels.
        std::size_t count = used == 0 || used > (1u << bits) ? 1u << bits : used;
        if (used == 0 && layout.offset >= at) {
            count = std::min<std::size_t>(count, (layout.offset - at) / entry);
        }
        if (count == 0 || head.size() < at + count * entry || layout.offset < at + count * entry) {
            return "the BMP ends inside its palette";
        }
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t* bgr = &head[at + i * entry];
            layout.palette[i] = {bgr[2], bgr[1], bgr[0], 255};
        }
        for (std::size_t i = count; i < layout.palette.size(); ++i) {
            layout.palette[i] = {0, 0, 0, 255};  // an index beyond the palette: black
        }
    }
    layout.stride = (static_cast<uint64_t>(layout.width) * bits + 31) / 32 * 4;
    if (layout.offset > fileSize || (fileSize - layout.offset) / layout.stride < layout.rows) {
        return "the BMP ends before its last row of pixels";
    }
    return "";
}

void rowToRgba(const Layout& layout, const uint8_t* in, uint8_t* out) {
    for (uint32_t x = 0; x < layout.width; ++x, out += 4) {
        switch (layout.bits) {
            case 1:
            case 4:
            case 8: {
                const uint32_t bit = x * layout.bits;
                const unsigned index =
                    (in[bit / 8] >> (8 - layout.bits - bit % 8)) & ((1u << layout.bits) - 1);
                std::copy_n(layout.palette[index].begin(), 4, out);
                break;
            }
            case 24:
                out[0] = in[x * 3 + 2];
                out[1] = in[x * 3 + 1];
                out[2] = in[x * 3];
                out[3] = 255;
                break;
            default: {
                const uint32_t pixel =
                    little(in + x * (layout.bits / 8), static_cast<int>(layout.bits / 8));
                for (int c = 0; c < 4; ++c) {
                    out[c] =
                        layout.channels[static_cast<std::size_t>(c)].of(pixel, c == 3 ? 255 : 0);
                }
            }
        }
    }
}

bool readExactly(std::FILE* file, uint8_t* into, std::size_t size) {
    return std::fread(into, 1, size, file) == size;
}

}  // namespace

std::string decodeBmp(std::FILE* file, uint64_t fileSize, ReadFor readFor, Picture& picture) {
    std::vector<uint8_t> head(static_cast<std::size_t>(std::min<uint64_t>(fileSize, 1200)));
    if (!readExactly(file, head.data(), head.size())) {
        return "the BMP cannot be read";
    }
    Layout layout;
    if (std::string error = readLayout(head, fileSize, layout); !error.empty()) {
        return error;
    }
    PictureRows rows;
    if (std::string error =
            rows.begin(layout.width, layout.rows, reductionFor(layout.width, layout.rows, readFor));
        !error.empty()) {
        return error;
    }
    std::vector<uint8_t> line(static_cast<std::size_t>(layout.stride));
    std::vector<uint8_t> rgba(static_cast<std::size_t>(layout.width) * 4);
    if (::fseeko(file, static_cast<off_t>(layout.offset), SEEK_SET) != 0) {
        return "the BMP cannot be read";
    }
    for (uint32_t r = 0; r < layout.rows; ++r) {
        if (!readExactly(file, line.data(), line.size())) {
            return "the BMP ends before its last row of pixels";
        }
        rowToRgba(layout, line.data(), rgba.data());
        rows.put(layout.bottomUp ? layout.rows - 1 - r : r, 0, 1, rgba.data(), layout.width);
    }
    rows.finish(picture, 1);
    return "";
}

}  // namespace media::detail
