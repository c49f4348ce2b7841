// SPDX-License-Identifier: MIT
#include "face_file.h"

#include <unistd.h>

#include <cerrno>

#include "regular_file.h"

namespace media {

namespace {

// FreeType's read call: count bytes at offset, or with count 0 a seek (0 when it is possible).
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    // An offset equal to the size is accepted, so a seek to the very end succeeds.
    if (count == 0) {
        return offset <= stream->size ? 0 : 1;
    }
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    // pread may return fewer bytes than asked, so the loop carries on from done. End of file or an
    // error leaves a short count, from which FreeType sees the failure.
    while (done < count) {
        const ssize_t got =
            ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<unsigned long>(got);
    }
    return done;
}

// The -1 marks the descriptor as closed, which makes a second call do nothing; open relies on
// that.
void closeStream(FT_Stream stream) {
    if (stream->descriptor.value >= 0) {
        ::close(static_cast<int>(stream->descriptor.value));
        stream->descriptor.value = -1;
    }
}

}  // namespace

FaceFile::~FaceFile() {
    if (face_ != nullptr) {
        // Runs before the members are destroyed, so stream_ still exists while FreeType calls
        // closeStream on it. The library must still be alive here too.
        FT_Done_Face(face_);  // closes the stream
    }
}

std::string FaceFile::open(FT_Library library, const std::string& path, long index) {
    uint64_t size = 0;
    std::string error;
    const int fd = detail::openRegularFile(path, size, error);
    if (fd < 0) {
        return path + ": " + error;
    }
    stream_ = std::make_unique<FT_StreamRec>();
    stream_->size = static_cast<unsigned long>(size);
    stream_->descriptor.value = fd;
    stream_->read = readAt;
    stream_->close = closeStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream_.get();
    if (FT_Open_Face(library, &args, index, &face_) != 0) {
        face_ = nullptr;  // FreeType has closed the stream
        // Does nothing when FreeType has already closed the stream.
        closeStream(stream_.get());
        return path + ": not a font FreeType can read";
    }
    return {};
}

}  // namespace media
