// SPDX-License-Identifier: MIT
// /dev/spidev0.0 of the kernel's spidev driver on SPI0 of the SoC: the settings the SoC's
// controller takes, and messages of frames that fit the driver's buffer size as it counts them,
// clocked into the simulated machine.
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

#include <vector>

#include "door_state.h"
#include "machine_link.h"
#include "wiring.h"

namespace kerneldoor::detail {

namespace {

// What the SoC's SPI controller supports: clock polarity and phase, chip select active high,
// no chip select; 8-bit words only.
constexpr uint32_t kSupportedModeBits = SPI_CPHA | SPI_CPOL | SPI_CS_HIGH | SPI_NO_CS;

int refusedOr(unsigned long request, int result) {
    return state().layout.refusedSpiRequest == request ? EINVAL : result;
}

int setting(unsigned long request, uint32_t value, bool valid) {
    const int result = refusedOr(request, valid ? 0 : EINVAL);
    return finish(CallKind::SpiSetting, result, static_cast<uint32_t>(request), value);
}

// spidev_message's room check: each transfer takes its length rounded up to the kmalloc
// alignment in the bounce buffer of each way it uses, and neither way may exceed bufsiz; the
// word size is checked after, when the message reaches the controller.
int message(const spi_ioc_transfer* frames, unsigned count) {
    const Layout& layout = state().layout;
    const uint64_t bufsiz = layout.bufsiz.value_or(4096);
    const uint64_t alignment = layout.lengthAlignment;
    uint64_t sent = 0;
    uint64_t transmitRoom = 0;
    uint64_t receiveRoom = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t room = (frames[i].len + alignment - 1) / alignment * alignment;
        if (frames[i].tx_buf != 0) {
            sent += frames[i].len;
            transmitRoom += room;
        }
        if (frames[i].rx_buf != 0) {
            receiveRoom += room;
        }
        if (transmitRoom > bufsiz || receiveRoom > bufsiz) {
            return finish(CallKind::SpiMessage, EMSGSIZE, static_cast<uint32_t>(sent));
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        if (frames[i].bits_per_word != 0 && frames[i].bits_per_word != 8) {
            return finish(CallKind::SpiMessage, EINVAL, static_cast<uint32_t>(sent));
        }
    }
    if (layout.messageError != 0) {
        return finish(CallKind::SpiMessage, layout.messageError, static_cast<uint32_t>(sent));
    }
    const bool data = machine::level(boardsim::kDataCommandPin);
    uint32_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        const spi_ioc_transfer& frame = frames[i];
        // A frame without a transmit buffer sends zeros, and one without a receive buffer
        // drops what comes back.
        std::vector<uint8_t> zeros;
        if (frame.tx_buf == 0 || frame.rx_buf == 0) {
            zeros.assign(frame.len, 0);
        }
        const auto* transmit =
            frame.tx_buf != 0
                ? reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(frame.tx_buf))
                : zeros.data();
        auto* receive = frame.rx_buf != 0
                            ? reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(frame.rx_buf))
                            : zeros.data();
        if (frame.speed_hz != 0) {
            machine::setSpiRate(frame.speed_hz);
        }
        machine::sendFrame(transmit, receive, frame.len);
        total += frame.len;
    }
    finish(CallKind::SpiMessage, 0, static_cast<uint32_t>(sent), data);
    return static_cast<int>(total);
}

}  // namespace

int spidevIoctl(unsigned long request, void* argument) {
    switch (request) {
        case SPI_IOC_WR_MODE: {
            const uint8_t mode = *static_cast<const uint8_t*>(argument);
            const int result = setting(request, mode, (mode & ~kSupportedModeBits) == 0);
            if (result == 0) {
                machine::setSpiMode(mode & SPI_MODE_3);
                state().spidevMode = mode;
            }
            return result;
        }
        case SPI_IOC_WR_BITS_PER_WORD: {
            const uint8_t bits = *static_cast<const uint8_t*>(argument);
            return setting(request, bits, bits == 8 || bits == 0);
        }
        case SPI_IOC_WR_MAX_SPEED_HZ: {
            const uint32_t hz = *static_cast<const uint32_t*>(argument);
            const int result = setting(request, hz, hz != 0);
            if (result == 0) {
                machine::setSpiRate(hz);
                state().spidevSpeedHz = hz;
            }
            return result;
        }
        // Reads change nothing and are not recorded among the calls.
        case SPI_IOC_RD_MAX_SPEED_HZ:
            *static_cast<uint32_t*>(argument) = state().spidevSpeedHz;
            return 0;
        case SPI_IOC_RD_MODE:
            *static_cast<uint8_t*>(argument) = state().spidevMode;
            return 0;
        default:
            break;
    }
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
        _IOC_DIR(request) == _IOC_WRITE && _IOC_SIZE(request) % sizeof(spi_ioc_transfer) == 0) {
        return message(static_cast<const spi_ioc_transfer*>(argument),
                       _IOC_SIZE(request) / sizeof(spi_ioc_transfer));
    }
    return finish(CallKind::SpiSetting, ENOTTY, static_cast<uint32_t>(request));
}

}  // namespace kerneldoor::detail
