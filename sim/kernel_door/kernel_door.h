// SPDX-License-Identifier: MIT
// The simulated board's second front door: the Linux kernel's GPIO character device and spidev
// as a program sees them through open, ioctl, getdents64, close, clock_nanosleep, poll, read and
// clock_gettime, which an
// executable linked with this library has interposed (see CMakeLists.txt). Lines of the
// header's chip, SPI0 frames and sleeps go into the simulated machine; every other path and
// descriptor goes to the real calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kerneldoor {

struct Chip {
    unsigned number;  // /dev/gpiochipN
    std::string label;
    unsigned lines;
    bool header = false;  // its lines are the SoC's GPIO lines of the simulated machine
};

// A line some other consumer holds before the program starts.
struct HeldLine {
    unsigned chip;
    unsigned offset;
    std::string consumer;
};

// Owner, group and permission bits of a device node.
struct NodeOwner {
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned mode = 0600;
};

// The process's own identity, as /proc/self/status gives it.
struct Identity {
    unsigned uid = 1000;
    unsigned gid = 1000;
    std::vector<unsigned> groups{};
};

// What the system shows besides the nodes' ioctls, for a program that reads it: text files (the
// device tree, sysfs attributes, /proc, config.txt, /etc/group), symbolic links, the owners of
// device nodes opened with O_PATH, and who the process is. The paths under kSystemPaths belong
// to the stand-in: one it does not list does not exist, so a program never reads the machine's
// own files there.
struct SystemView {
    std::map<std::string, std::string> files{};
    std::map<std::string, std::string> links{};
    std::map<std::string, NodeOwner> nodes{};  // besides the chips and the spidev node
    NodeOwner chipOwner{0, 997, 0660};         // every /dev/gpiochip*
    NodeOwner spidevOwner{0, 999, 0660};
    Identity identity{1000, 1000, {4, 20, 997, 999}};
};

inline constexpr const char* kSystemPaths[] = {
    "/sys/firmware/devicetree/",
    "/proc/device-tree/",
    "/sys/bus/spi/",
    "/sys/kernel/debug/",
    "/etc/passwd",
    "/dev/uinput",
    "/proc/sys/kernel/osrelease",
    "/proc/self/status",
    "/boot/",
    "/etc/group",
    "/dev/mem",
};

struct Layout {
    std::vector<Chip> chips;
    std::vector<HeldLine> held{};
    bool chipsDenied = false;  // EACCES on every /dev/gpiochip*
    bool spidevPresent = true;
    bool spidevDenied = false;
    // An spidev request (SPI_IOC_WR_MODE, ...) the driver refuses with EINVAL; 0 for none.
    unsigned long refusedSpiRequest = 0;
    // The errno every SPI message gets (a driver failing after the start); 0 for none.
    int messageError = 0;
    bool uinputPresent = true;  // the uinput module loaded: /dev/uinput exists
    bool uinputDenied = false;  // EACCES on /dev/uinput
    bool uinputGone = false;    // the device removed under the program: writes fail, ENODEV
    // /sys/module/spidev/parameters/bufsiz; none: the parameter is absent.
    std::optional<unsigned> bufsiz = 4096;
    // spidev counts each transfer at its length rounded up to this (ARCH_KMALLOC_MINALIGN of the
    // kernel's architecture: 128 on arm64, as on a Pi's 64-bit kernel).
    unsigned lengthAlignment = 128;
    SystemView system{};
};

// A Raspberry Pi 4: the header's chip pinctrl-bcm2711 at gpiochip0 (58 lines), the firmware's
// expander at gpiochip1.
Layout pi4Layout();
// A Raspberry Pi 5 on a current kernel: pinctrl-rp1 at gpiochip0 (54 lines) beside gpiochip10
// to 13 of the SoC and the power manager.
Layout pi5Layout();
// A machine without a header chip (a PC with a USB GPIO expander).
Layout noHeaderLayout();

// The system files of a Raspberry Pi OS install on the given board (model and device tree
// compatible list, NUL-separated) with SPI on: config.txt with dtparam=spi=on, spi0.0 bound to
// spidev, the groups gpio (997), spi (999) and input (105) with the user in the first two.
SystemView raspberryPiSystem(const std::string& model, const std::string& compatible);
// The kernel's SPI driver holding its chip selects GPIO 8 and 7 on the header's chip, as it does
// on a Pi whose SPI0 is on.
void holdSpiChipSelects(Layout& layout);

// Replaces the layout and forgets every node, request and recorded call. The default is
// pi4Layout. Descriptors the program still holds are closed, so their numbers may be handed out
// again: close the board (bcm2835_close) first.
void install(const Layout& layout);

// One interposed call that reached the stand-in.
enum class CallKind : uint8_t {
    Open,
    Close,
    ListDevices,  // getdents64 on /dev
    ChipInfo,
    LineInfo,
    LineRequest,
    LineConfig,
    LineGet,      // a = first offset asked for
    LineSet,      // a = first offset set, b = its value
    SpiSetting,   // a = the request's number (SPI_IOC_WR_MODE, ...), b = the value
    SpiMessage,   // a = bytes sent, b = data/command level (GPIO 25) while sent
    Sleep,        // a = whole milliseconds, b = the nanoseconds beyond them
    Poll,         // on line requests: a = timeout in ms as passed, b = result
    LineRead,     // events read from a line request: a = how many
    Uinput,       // an ioctl on /dev/uinput: a = the request
    UinputWrite,  // a = bytes written
};
struct Call {
    CallKind kind;
    uint32_t a = 0;
    uint32_t b = 0;
    int result = 0;  // 0 or the errno given
    friend bool operator==(const Call&, const Call&) = default;
};
const std::vector<Call>& calls();
void clearCalls();

// How the kernel sees a line of a chip now: its consumer ("" when free) and whether it was ever
// given a bias flag by anyone.
struct LineView {
    std::string consumer;
    bool output = false;
    bool biasTouched = false;
    bool risingEdges = false;  // edge detection asked for
    bool fallingEdges = false;
    uint32_t debounceUs = 0;
};
LineView line(unsigned chip, unsigned offset);

// Descriptors of the stand-in still open (nodes and line requests).
unsigned openDescriptors();

// An input device made through the stand-in's /dev/uinput, as the kernel's input core would
// show it: what it was set up with and the events written to it.
struct InputEventWritten {
    uint16_t type;
    uint16_t code;
    int32_t value;
    uint64_t ns;  // the machine's time when written
    friend bool operator==(const InputEventWritten&, const InputEventWritten&) = default;
};
struct UinputDevice {
    bool opened = false;
    std::vector<uint16_t> eventTypes;  // UI_SET_EVBIT
    std::vector<uint16_t> keys;        // UI_SET_KEYBIT
    std::string name;                  // UI_DEV_SETUP
    uint16_t bustype = 0;
    bool created = false;  // UI_DEV_CREATE, until UI_DEV_DESTROY or the close
    bool destroyed = false;
    bool closed = false;
    std::vector<InputEventWritten> events;
};
const UinputDevice& uinput();

}  // namespace kerneldoor
