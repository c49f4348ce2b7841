// SPDX-License-Identifier: MIT
// The orientation tag (0x0112) of the first image file directory of EXIF data: how a camera
// held sideways says which way is up. Every offset is checked against the data's size.
#include <cstring>

#include "picture_rows.h"

namespace media::detail {

int exifOrientation(const uint8_t* data, std::size_t size) {
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8) {
        return 1;
    }
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) {
        return 1;
    }
    const auto read = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint32_t byte = data[at + static_cast<std::size_t>(little ? bytes - 1 - i : i)];
            value = value << 8 | byte;
        }
        return value;
    };
    if (read(2, 2) != 42) {
        return 1;
    }
    const uint32_t directory = read(4, 4);
    if (directory > size - 2) {
        return 1;
    }
    const uint32_t entries = read(directory, 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + static_cast<std::size_t>(i) * 12;
        if (entry + 12 > size) {
            return 1;
        }
        if (read(entry, 2) == 0x0112 && read(entry + 2, 2) == 3 && read(entry + 4, 4) == 1) {
            const uint32_t orientation = read(entry + 8, 2);
            return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
        }
    }
    return 1;
}

}  // namespace media::detail
