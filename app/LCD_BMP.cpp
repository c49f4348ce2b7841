// SPDX-License-Identifier: MIT
#include "LCD_BMP.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeaderSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::size_t kMaxBytesPerPixel = 4;

constexpr const char* kRule = "********************************************************\r";

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

// Little-endian fields at a byte offset from the start of the file.
uint16_t word16(const HeaderBytes& bytes, std::size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
uint32_t word32(const HeaderBytes& bytes, std::size_t offset) {
    return static_cast<uint32_t>(word16(bytes, offset)) |
           (static_cast<uint32_t>(word16(bytes, offset + 2)) << 16);
}

struct BmpHeaders {
    uint32_t FileSize;
    uint16_t Reserv1;
    uint16_t Reserv2;
    uint32_t FileOffset;
    uint32_t DIBHeaderSize;
    uint32_t ImageWidth;
    uint32_t ImageHight;
    uint16_t Planes;
    uint16_t BPP;
    uint32_t Compression;
    uint32_t ImageSize;
    uint32_t XPPM;
    uint32_t YPPM;
    uint32_t CCT;
    uint32_t ICC;
};

BmpHeaders parseHeaders(const HeaderBytes& bytes) {
    return BmpHeaders{
        .FileSize = word32(bytes, 2),
        .Reserv1 = word16(bytes, 6),
        .Reserv2 = word16(bytes, 8),
        .FileOffset = word32(bytes, 10),
        .DIBHeaderSize = word32(bytes, 14),
        .ImageWidth = word32(bytes, 18),
        .ImageHight = word32(bytes, 22),
        .Planes = word16(bytes, 26),
        .BPP = word16(bytes, 28),
        .Compression = word32(bytes, 30),
        .ImageSize = word32(bytes, 34),
        .XPPM = word32(bytes, 38),
        .YPPM = word32(bytes, 42),
        .CCT = word32(bytes, 46),
        .ICC = word32(bytes, 50),
    };
}

// The 32-bit fields print as signed numbers, the 16-bit ones as 0 to 65535.
long asSigned(uint32_t value) {
    return static_cast<long>(static_cast<int32_t>(value));
}

void printHeaders(const BmpHeaders& h) {
    std::puts(kRule);
    std::puts("file header information:");
    std::printf(" FileSize         : %ld  \r\n", asSigned(h.FileSize));
    std::printf(" Reserv1          : %d  \r\n", h.Reserv1);
    std::printf(" Reserv2          : %d  \r\n", h.Reserv2);
    std::printf(" FileOffset       : %ld  \r\n", asSigned(h.FileOffset));
    std::puts(kRule);
    std::puts("bitmap header information:");
    std::printf(" DIBHeaderSize    : %ld  \r\n", asSigned(h.DIBHeaderSize));
    std::printf(" ImageWidth       : %ld  \r\n", asSigned(h.ImageWidth));
    std::printf(" ImageHight       : %ld  \r\n", asSigned(h.ImageHight));
    std::printf(" Planes           : %d  \r\n", h.Planes);
    std::printf(" BPP              : %d  \r\n", h.BPP);
    std::printf(" Compression      : %ld  \r\n", asSigned(h.Compression));
    std::printf(" ImageSize        : %ld  \r\n", asSigned(h.ImageSize));
    std::printf(" XPPM             : %ld  \r\n", asSigned(h.XPPM));
    std::printf(" YPPM             : %ld  \r\n", asSigned(h.YPPM));
    std::printf(" CCT              : %ld  \r\n", asSigned(h.CCT));
    std::printf(" ICC              : %ld  \r\n", asSigned(h.ICC));
}

// Reads both headers as bytes, so that a short file is seen as such. Returns the count read.
std::size_t readHeaders(std::FILE* file, HeaderBytes& bytes) {
    std::fseek(file, 0, SEEK_SET);
    const std::size_t fileHeader = std::fread(bytes.data(), 1, kFileHeaderSize, file);
    if (fileHeader != kFileHeaderSize) {
        return fileHeader;
    }
    return fileHeader + std::fread(bytes.data() + kFileHeaderSize, 1, kInfoHeaderSize, file);
}

// The short read of a pixel: the read error's own reason, or the end of the file, and how far
// the transfer got.
void reportShortRead(std::FILE* file, const char* path, unsigned long long pixelsRead,
                     unsigned long long pixels) {
    const int error = errno;
    if (std::ferror(file)) {
        std::fprintf(stderr, "get bmpdata:\r\n: %s: %s after %llu of the %llu pixels\n", path,
                     std::strerror(error), pixelsRead, pixels);
    } else {
        std::fprintf(stderr, "get bmpdata:\r\n: %s: the file ends after %llu of the %llu pixels\n",
                     path, pixelsRead, pixels);
    }
}

// Streams width x height pixels in file order into the open window; false after a short read.
bool streamPixels(std::FILE* file, const char* path, uint32_t width, uint32_t height,
                  uint16_t bytesPerPixel) {
    std::array<uint8_t, kMaxBytesPerPixel> pixel{};
    if (width == 0) {
        return true;  // no row holds a pixel, however many rows there are
    }
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            if (std::fread(pixel.data(), 1, bytesPerPixel, file) != bytesPerPixel) {
                reportShortRead(file, path, static_cast<unsigned long long>(row) * width + column,
                                static_cast<unsigned long long>(height) * width);
                return false;
            }
            LCD_SetColor(BMP_ToRgb565(pixel[0], pixel[1], pixel[2]), 1, 1);
        }
    }
    return true;
}

// Why a file that is neither a regular file nor a folder is not read, by its type.
struct FileType {
    mode_t type;
    const char* reason;
};
constexpr std::array<FileType, 4> kNotPictureFiles = {{
    {S_IFIFO, "a FIFO, not a regular file"},
    {S_IFCHR, "a character device, not a regular file"},
    {S_IFBLK, "a block device, not a regular file"},
    {S_IFSOCK, "a socket, not a regular file"},
}};

const char* notAPictureFile(mode_t mode) {
    const auto* found =
        std::find_if(kNotPictureFiles.begin(), kNotPictureFiles.end(),
                     [mode](const FileType& t) { return t.type == (mode & S_IFMT); });
    return found == kNotPictureFiles.end() ? "not a regular file" : found->reason;
}

// The console line of a picture that is not opened, and on standard error the file and why.
std::FILE* refuse(const char* path, const char* reason) {
    std::puts("Cann't open the file!");
    std::fprintf(stderr, "%s: cannot open: %s\n", path, reason);
    return nullptr;
}

// Opens the picture for reading. The open does not block, so a FIFO without a writer is seen
// and refused rather than waited on, as is a device; a folder is opened and fails at its first
// read with the system's reason. Null, after saying why, when there is nothing to read.
std::FILE* openPicture(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return refuse(path, std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(path, std::strerror(error));
    }
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        ::close(fd);
        return refuse(path, notAPictureFile(status.st_mode));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file =
        flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return refuse(path, std::strerror(error));
    }
    return file;
}

}  // namespace

int LCD_ShowBmpFile(const char* path) {
    std::FILE* file = openPicture(path);
    if (file == nullptr) {
        return BMP_CANNOT_OPEN;
    }

    HeaderBytes bytes{};
    const std::size_t headerBytes = readHeaders(file, bytes);
    if (headerBytes != kHeaderSize) {
        // Fields made of bytes that were never read would be meaningless: show nothing.
        if (std::ferror(file)) {
            std::fprintf(stderr, "%s: cannot read the bitmap headers: %s\n", path,
                         std::strerror(errno));
        } else {
            std::fprintf(stderr, "%s: too short for a bitmap: %zu of the %zu header bytes\n", path,
                         headerBytes, kHeaderSize);
        }
        std::fclose(file);
        return BMP_TOO_SHORT;
    }

    const BmpHeaders headers = parseHeaders(bytes);
    printHeaders(headers);

    const uint16_t bytesPerPixel = static_cast<uint16_t>(headers.BPP / 8);
    if (headers.BPP != 24 && headers.BPP != 32) {
        std::fprintf(stderr, "%s: %d bits per pixel cannot be shown (only 24 and 32)\n", path,
                     headers.BPP);
        std::fclose(file);
        return BMP_UNSUPPORTED;
    }

    // A failed seek leaves the position at the end of the headers, where reading goes on. An
    // offset that a 32-bit long cannot hold lies past the end of any file opened without large
    // file support, so it goes to the end rather than failing and reading from the headers.
    constexpr auto kLongestSeek =
        static_cast<uint32_t>(std::min<unsigned long>(LONG_MAX, UINT32_MAX));
    if (headers.FileOffset > kLongestSeek) {
        std::fseek(file, 0, SEEK_END);
    } else {
        std::fseek(file, static_cast<long>(headers.FileOffset), SEEK_SET);
    }

    LCD_SetGramScanWay(U2D_L2R);
    LCD_SetWindows(0, 0, sLCD_DIS.width, sLCD_DIS.height);
    const bool whole =
        streamPixels(file, path, headers.ImageWidth, headers.ImageHight, bytesPerPixel);

    std::fclose(file);
    LCD_SetGramScanWay(U2D_R2L);
    return whole ? BMP_SHOWN : BMP_ENDED_EARLY;
}

int LCD_ShowBmp() {
    return LCD_ShowBmpFile(BMP_PICTURE_PATH);
}
