// SPDX-License-Identifier: MIT
#include "spidev_standin.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <mutex>

#include "private_mount_namespace.h"

namespace {

// Answers spidev ioctls from a forked FUSE server, so that SPI code can run against a node with no
// hardware behind it. The test's setters and readers and the server's callbacks meet in one State
// in shared memory and hold its mutex while they use it. For a request, Ioctl first looks for a
// failure the test asked for, otherwise lets State::Serve act as the driver, and then logs the
// outcome for Requests(). Mount() has to succeed before NodePath() leads to a working node.
constexpr char kNodeName[] = "/spidev0.0";

bool IsMessage(uint32_t number) {
    // The size field of SPI_IOC_MESSAGE(n) grows with n, so no single case label in Serve covers
    // it. A transfer record takes 32 bytes: n = 2 gives size 64 and passes, while sizes 48 and 0
    // do not.
    return _IOC_TYPE(number) == SPI_IOC_MAGIC && _IOC_NR(number) == 0 &&
           _IOC_DIR(number) == _IOC_WRITE && _IOC_SIZE(number) > 0 &&
           _IOC_SIZE(number) % sizeof(spi_ioc_transfer) == 0;
}

template <typename T>
T Load(const uint8_t* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <typename T>
void Store(uint8_t* data, T value) {
    std::memcpy(data, &value, sizeof value);
}

// Copies between this process and the caller's memory, as a driver copies from and to user
// space; false when the caller's addresses are not there.
bool CopyFromCaller(pid_t caller, uint64_t address, uint8_t* to, std::size_t length) {
    iovec local{to, length};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), length};
    return length == 0 ||
           process_vm_readv(caller, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool CopyToCaller(pid_t caller, uint64_t address, uint8_t* from, std::size_t length) {
    iovec local{from, length};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), length};
    return length == 0 ||
           process_vm_writev(caller, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

}  // namespace

// The methods take no lock themselves: Ioctl calls them with the mutex already held, and that
// mutex is not recursive.
struct SpidevStandIn::State {
    struct Failing {
        uint32_t number;
        int error;
    };
    struct Record {
        uint32_t number;
        SharedBytes<64> argument;
        SharedBytes<1024> sent;
        int error;
    };

    SharedMutex mutex;
    // The device as the driver keeps it.
    uint8_t mode = 0;
    uint8_t bits = 8;
    uint32_t speed = 500000;
    // What the test asked for.
    uint32_t confirmedSpeed = 0;
    uint8_t answeredBits = 0;
    uint8_t rejectedModeFlags = 0;
    Failing failing[16] = {};
    int closeError = 0;
    uint8_t answerMask = 0;
    // What happened.
    Record requests[128] = {};
    // The counts stop at the array sizes; once an array is full, its last slot holds the newest
    // entry.
    std::size_t requestCount = 0;
    int openFlags[64] = {};
    std::size_t openCount = 0;

    int FailureOf(uint32_t number) const {
        for (const Failing& entry : failing) {
            if (entry.error != 0 && entry.number == number) {
                return entry.error;
            }
        }
        return 0;
    }

    // What the spidev driver does with a request: its result, or minus the errno.
    int Serve(uint32_t number, uint8_t* data, std::size_t size, std::vector<uint8_t>& sent) {
        switch (number) {
            case SPI_IOC_WR_MODE:
                // One refused flag rejects the whole write and the old mode stays. With
                // rejectedModeFlags 0x04, a write of 0x07 fails and one of 0x03 is stored.
                if ((data[0] & rejectedModeFlags) != 0) {
                    return -EINVAL;
                }
                mode = data[0];
                return 0;
            case SPI_IOC_RD_MODE:
                data[0] = mode;
                return 0;
            case SPI_IOC_WR_BITS_PER_WORD:
                bits = data[0];
                return 0;
            case SPI_IOC_RD_BITS_PER_WORD:
                // The override changes only the answer. The width last written stays in bits and
                // is reported again once the override is 0.
                data[0] = answeredBits != 0 ? answeredBits : bits;
                return 0;
            case SPI_IOC_WR_MAX_SPEED_HZ:
                speed = Load<uint32_t>(data);
                return 0;
            case SPI_IOC_RD_MAX_SPEED_HZ:
                Store<uint32_t>(data, confirmedSpeed != 0 ? confirmedSpeed : speed);
                return 0;
            default:
                return IsMessage(number) ? Transfer(data, size, sent) : -ENOTTY;
        }
    }

    // Each transfer sends its transmit bytes and receives them back (or their complements);
    // the result is the number of bytes transferred.
    int Transfer(const uint8_t* records, std::size_t size, std::vector<uint8_t>& sent) {
        // The addresses in the records belong to the process that issued the ioctl, not to this
        // server. libfuse knows that process only while a callback runs, so the test side cannot
        // call this.
        const pid_t caller = fuse_get_context()->pid;
        int total = 0;
        for (std::size_t offset = 0; offset < size; offset += sizeof(spi_ioc_transfer)) {
            const auto transfer = Load<spi_ioc_transfer>(records + offset);
            // Starts as zeros, so a transfer without a transmit buffer sends and logs len zero
            // bytes.
            std::vector<uint8_t> bytes(transfer.len, 0);
            if (transfer.tx_buf != 0 &&
                !CopyFromCaller(caller, transfer.tx_buf, bytes.data(), bytes.size())) {
                return -EFAULT;
            }
            // Kept before the mask is applied, so the log shows what went out: 0x0F with
            // answerMask 0xFF is logged as 0x0F and received as 0xF0.
            sent.insert(sent.end(), bytes.begin(), bytes.end());
            for (uint8_t& byte : bytes) {
                byte = static_cast<uint8_t>(byte ^ answerMask);
            }
            if (transfer.rx_buf != 0 &&
                !CopyToCaller(caller, transfer.rx_buf, bytes.data(), bytes.size())) {
                return -EFAULT;
            }
            total += static_cast<int>(transfer.len);
        }
        return total;
    }
};

// Defined here because SharedBlock<State> needs the complete State for its size and constructor,
// and the header only declares it.
SpidevStandIn::SpidevStandIn() = default;

SpidevStandIn::~SpidevStandIn() {
    Unmount();
}

void SpidevStandIn::Unmount() {
    // The server goes first, since a directory that is still a mount point cannot be removed.
    // Clearing the name lets a second call, such as the destructor's after an explicit Unmount(),
    // skip the rmdir.
    server_.Stop();
    if (!directory_.empty()) {
        rmdir(directory_.c_str());
        directory_.clear();
    }
}

std::string SpidevStandIn::Mount() {
    const std::string failure = EnterPrivateMountNamespace();
    if (!failure.empty()) {
        return failure;
    }
    char directory[] = "/tmp/spidev-standin-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        return std::string("cannot create a directory for the node: ") + std::strerror(errno);
    }
    // Stored before the server starts, so that Unmount() can remove the directory even when a
    // later step here fails.
    directory_ = directory;
    nodePath_ = directory_ + kNodeName;
    static const fuse_operations operations = [] {
        fuse_operations ops{};
        ops.getattr = GetAttr;
        ops.open = OpenNode;
        ops.flush = FlushNode;
        ops.ioctl = Ioctl;
        return ops;
    }();
    const std::string mountFailure = server_.Start(operations, this, directory_);
    if (!mountFailure.empty()) {
        return mountFailure;
    }
    // Something between here and the kernel (an emulator, say) may not pass the requests on.
    const int fd = open(nodePath_.c_str(), O_RDWR);
    uint8_t mode = 0;
    const int answer = fd < 0 ? -1 : ioctl(fd, SPI_IOC_RD_MODE, &mode);
    const int error = errno;
    if (fd >= 0) {
        close(fd);
    }
    // The answer alone is not enough: the server must also have logged the request.
    // ClearRequests() then wipes the probe's request and its open, so a test starts with empty
    // logs.
    const bool arrived = !Requests().empty();
    ClearRequests();
    if (answer != 0 || !arrived) {
        return "spidev requests on a FUSE file do not reach its server here: " +
               std::string(std::strerror(error));
    }
    return "";
}

void SpidevStandIn::ConfirmSpeed(uint32_t hz) {
    std::lock_guard lock(state_->mutex);
    state_->confirmedSpeed = hz;
}

void SpidevStandIn::AnswerBitsPerWord(uint8_t bits) {
    std::lock_guard lock(state_->mutex);
    state_->answeredBits = bits;
}

void SpidevStandIn::RejectModeFlags(uint8_t flags) {
    std::lock_guard lock(state_->mutex);
    state_->rejectedModeFlags = flags;
}

void SpidevStandIn::FailRequest(uint32_t number, int error) {
    std::lock_guard lock(state_->mutex);
    for (State::Failing& entry : state_->failing) {
        if (entry.number == number || (error != 0 && entry.error == 0)) {
            entry = {number, error};
            return;
        }
    }
}

void SpidevStandIn::FailClose(int error) {
    std::lock_guard lock(state_->mutex);
    state_->closeError = error;
}

void SpidevStandIn::AnswerInverted(bool inverted) {
    std::lock_guard lock(state_->mutex);
    state_->answerMask = inverted ? 0xFF : 0x00;
}

void SpidevStandIn::ClearFaults() {
    // The mode, width and speed written so far stay as they are, and so do the logs.
    std::lock_guard lock(state_->mutex);
    state_->confirmedSpeed = 0;
    state_->answeredBits = 0;
    state_->rejectedModeFlags = 0;
    std::fill(std::begin(state_->failing), std::end(state_->failing), State::Failing{});
    state_->closeError = 0;
    state_->answerMask = 0;
}

std::vector<SpidevStandIn::Request> SpidevStandIn::Requests() const {
    std::lock_guard lock(state_->mutex);
    std::vector<Request> requests;
    for (std::size_t i = 0; i < state_->requestCount; ++i) {
        const State::Record& record = state_->requests[i];
        const std::string argument = record.argument.Text();
        // Text() clips to the capacity: a message that sent 2000 bytes shows its first 1024.
        const std::string sent = record.sent.Text();
        requests.push_back({record.number,
                            {argument.begin(), argument.end()},
                            {sent.begin(), sent.end()},
                            record.error});
    }
    return requests;
}

std::vector<int> SpidevStandIn::OpenFlags() const {
    std::lock_guard lock(state_->mutex);
    return {state_->openFlags, state_->openFlags + state_->openCount};
}

void SpidevStandIn::ClearRequests() {
    std::lock_guard lock(state_->mutex);
    // Resetting the counts is enough, as a slot is overwritten in full before it is counted again.
    state_->requestCount = 0;
    state_->openCount = 0;
}

SpidevStandIn::State& SpidevStandIn::Shared() {
    return *static_cast<SpidevStandIn*>(fuse_get_context()->private_data)->state_;
}

int SpidevStandIn::GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    *st = {};
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kNodeName) == 0) {
        // A regular file: a character device on a FUSE mount would lead to a real driver.
        st->st_mode = S_IFREG | 0600;
        st->st_nlink = 1;
        return 0;
    }
    return -ENOENT;
}

int SpidevStandIn::OpenNode(const char* path, fuse_file_info* fi) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    if (std::strcmp(path, kNodeName) != 0) {
        return -EISDIR;
    }
    // With 64 slots, the 65th open and later ones overwrite slot 63 instead of running past the
    // array.
    state.openFlags[std::min(state.openCount, std::size(state.openFlags) - 1)] =
        fi->flags & kMeaningfulOpenFlags;
    state.openCount = std::min(state.openCount + 1, std::size(state.openFlags));
    return 0;
}

int SpidevStandIn::FlushNode(const char*, fuse_file_info*) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    // FUSE flushes a file whenever a descriptor of it is closed and hands the result to close(),
    // which is how a close can be made to fail.
    return -state.closeError;
}

int SpidevStandIn::Ioctl(const char*, unsigned int number, void*, fuse_file_info*, unsigned int,
                         void* data) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    auto* bytes = static_cast<uint8_t*>(data);
    const std::size_t size = _IOC_SIZE(number);
    State::Record& record =
        state.requests[std::min(state.requestCount, std::size(state.requests) - 1)];
    record = {number, {}, {}, 0};
    if ((_IOC_DIR(number) & _IOC_WRITE) != 0) {
        record.argument.Assign(bytes, size);
    }
    std::vector<uint8_t> sent;
    const int failure = state.FailureOf(number);
    // A requested failure skips Serve, so the device's settings stay as they were and nothing is
    // sent.
    const int result = failure != 0 ? -failure : state.Serve(number, bytes, size, sent);
    // A read has bytes to log only after Serve has filled them in; a failed read keeps an empty
    // argument.
    if (result >= 0 && (_IOC_DIR(number) & _IOC_READ) != 0) {
        record.argument.Assign(bytes, size);
    }
    record.sent.Assign(sent.data(), sent.size());
    record.error = result < 0 ? -result : 0;
    state.requestCount = std::min(state.requestCount + 1, std::size(state.requests));
    return result;
}

namespace {

void PrintBytes(std::ostream& out, const std::vector<uint8_t>& bytes) {
    // The base and the fill character stick to the stream, so they are put back at the end; the
    // width lasts for one item and is set per byte. Bytes 0x0a and 0xff print as " [ 0a ff ]".
    out << " [" << std::hex << std::setfill('0');
    for (const uint8_t byte : bytes) {
        out << ' ' << std::setw(2) << static_cast<int>(byte);
    }
    out << " ]" << std::dec << std::setfill(' ');
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SpidevStandIn::Request& request) {
    out << "request 0x" << std::hex << request.number << std::dec;
    PrintBytes(out, request.argument);
    if (!request.sent.empty()) {
        out << " sent";
        PrintBytes(out, request.sent);
    }
    if (request.error != 0) {
        out << " -> " << std::strerror(request.error);
    }
    return out;
}
