// SPDX-License-Identifier: MIT
#include "door_state.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "machine_link.h"

namespace kerneldoor {

namespace detail {

void load(State& s, const Layout& layout) {
    s.layout = layout;
    s.chips.clear();
    for (const Chip& chip : layout.chips) {
        s.chips.push_back({chip, std::vector<LineState>(chip.lines)});
    }
    // Lines are matched by chip number, not by position in the vector: on a Pi 5 layout, chip 10
    // is the second entry. A held line whose chip is absent or whose offset is past the chip's
    // last line is dropped silently.
    for (const HeldLine& held : layout.held) {
        for (ChipState& chip : s.chips) {
            if (chip.chip.number == held.chip && held.offset < chip.lines.size()) {
                chip.lines[held.offset].consumer = held.consumer;
            }
        }
    }
    s.spiStarted = false;
    s.spidevSpeedHz = 500'000;
    s.spidevMode = 0;
}

// KERNELDOOR_HELD=OFFSET=CONSUMER,...: lines of the header's chip that another program holds
// when a program run as a process starts (for tests of its refusal).
std::vector<HeldLine> heldFromEnvironment() {
    std::vector<HeldLine> held;
    const char* text = std::getenv("KERNELDOOR_HELD");
    std::string_view rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(','));
        // The extra one takes the comma, and min covers the last entry, which has none. With
        // "8=a,7=b" the first pass removes 4 of 7 characters, the second min(3, 4) = 3, which ends
        // the loop.
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        const std::size_t equals = entry.find('=');
        unsigned offset = 0;
        const auto [end, error] = std::from_chars(entry.data(), entry.data() + equals, offset);
        // The number must fill everything before the first equals sign: "8x=a" stops at the x and
        // is skipped, as are "=a" and an offset too large for unsigned.
        if (equals != std::string_view::npos && error == std::errc{} &&
            end == entry.data() + equals) {
            held.push_back({0, offset, std::string(entry.substr(equals + 1))});
        }
    }
    return held;
}

// Built on the first call from the environment; install later replaces the contents in place,
// including the held lines and uinput settings read here.
State& state() {
    // Lives to the end of the process: descriptors may still be closed after exit begins.
    static State* instance = [] {
        auto* fresh = new State;
        // Has to come before load, which marks the held lines from the layout.
        fresh->layout.held = heldFromEnvironment();
        // KERNELDOOR_UINPUT=absent, denied or gone: /dev/uinput missing, refused, or its device
        // removed once made (every write fails).
        const std::string_view uinput =
            std::getenv("KERNELDOOR_UINPUT") != nullptr ? std::getenv("KERNELDOOR_UINPUT") : "";
        fresh->layout.uinputPresent = uinput != "absent";
        fresh->layout.uinputDenied = uinput == "denied";
        fresh->layout.uinputGone = uinput == "gone";
        load(*fresh, fresh->layout);
        machine::watchOutsideLevels(onOutsideLevel);
        return fresh;
    }();
    return *instance;
}

// Takes a real descriptor number from the kernel, so that a simulated node never shares its number
// with a file the process has open.
int reserveDescriptor() {
    return __real_open("/dev/null", O_RDWR | O_CLOEXEC);
}

int openNode(Node node) {
    const int fd = reserveDescriptor();
    if (fd < 0) {
        return finish(CallKind::Open, errno);
    }
    // The node is filed under its descriptor before the call is recorded; finish returns 0 here,
    // so the descriptor is returned separately.
    state().nodes[fd] = std::move(node);
    finish(CallKind::Open, 0, static_cast<uint32_t>(fd));
    return fd;
}

// Records the call and turns its result, 0 or an errno value, into the 0 or -1 of a system call.
// errno is set after push_back, whose allocation could change it.
int finish(CallKind kind, int result, uint32_t a, uint32_t b) {
    state().calls.push_back({kind, a, b, result});
    if (result != 0) {
        errno = result;
        return -1;
    }
    return 0;
}

}  // namespace detail

namespace {

using namespace std::string_literals;

// Raspberry Pi OS's config.txt as installed, with SPI turned on.
constexpr const char* kConfigWithSpi =
    "# For more options and information see\n"
    "# http://rptl.io/configtxt\n"
    "# Some settings may impact device functionality. See link above for details\n"
    "\n"
    "# Uncomment some or all of these to enable the optional hardware interfaces\n"
    "#dtparam=i2c_arm=on\n"
    "#dtparam=i2s=on\n"
    "dtparam=spi=on\n"
    "\n"
    "# Enable audio (loads snd_bcm2835)\n"
    "dtparam=audio=on\n"
    "\n"
    "# Automatically load overlays for detected cameras\n"
    "camera_auto_detect=1\n"
    "\n"
    "# Enable DRM VC4 V3D driver\n"
    "dtoverlay=vc4-kms-v3d\n"
    "max_framebuffers=2\n"
    "\n"
    "[cm4]\n"
    "otg_mode=1\n"
    "\n"
    "[all]\n";

constexpr const char* kGroups =
    "root:x:0:\nadm:x:4:pi\ndialout:x:20:pi\nkmem:x:15:\nvideo:x:44:pi\ninput:x:105:pi\n"
    "gpio:x:997:pi\ni2c:x:998:pi\nspi:x:999:pi\npi:x:1000:\n";

constexpr const char* kUsers =
    "root:x:0:0:root:/root:/bin/bash\npi:x:1000:1000:,,,:/home/pi:/bin/bash\n";

constexpr const char* kSpi0 = "/sys/bus/spi/devices/spi0.0/";

}  // namespace

SystemView raspberryPiSystem(const std::string& model, const std::string& compatible) {
    SystemView system;
    // Device tree strings end in a NUL, which is added to the model here; compatible must arrive
    // with its own.
    system.files = {
        {"/sys/firmware/devicetree/base/model", model + '\0'},
        {"/sys/firmware/devicetree/base/compatible", compatible},
        {"/proc/sys/kernel/osrelease", "6.6.51+rpt-rpi-v8\n"},
        {"/boot/firmware/config.txt", kConfigWithSpi},
        {"/etc/group", kGroups},
        {"/etc/passwd", kUsers},
        {kSpi0 + "driver_override"s, "\n"},
        {kSpi0 + "modalias"s, "spi:spidev\n"},
    };
    system.links = {{kSpi0 + "driver"s, "../../../../../../bus/spi/drivers/spidev"}};
    system.nodes = {{"/dev/mem", {0, 15, 0640}}};
    // These numbers have to agree with kGroups and kUsers: 1000 is pi, 997 gpio, 999 spi. Group
    // 15, kmem, which /dev/mem carries above, is not among them.
    system.identity = {1000, 1000, {4, 20, 44, 105, 997, 999, 1000}};
    return system;
}

// Only edits the layout, so it has no effect until that layout is installed. GPIO 8 and 7 are the
// chip selects of SPI0 on the header.
void holdSpiChipSelects(Layout& layout) {
    for (const Chip& chip : layout.chips) {
        if (chip.header) {
            layout.held.push_back({chip.number, 8, "spi0 CS0"});
            layout.held.push_back({chip.number, 7, "spi0 CS1"});
        }
    }
}

Layout pi4Layout() {
    Layout layout{.chips = {{0, "pinctrl-bcm2711", 58, true}, {1, "raspberrypi-exp-gpio", 8}}};
    // The s suffix on the compatible list keeps its inner NULs; as a plain literal it would end
    // after "raspberrypi,4-model-b".
    layout.system = raspberryPiSystem("Raspberry Pi 4 Model B Rev 1.4",
                                      "raspberrypi,4-model-b\0brcm,bcm2711\0"s);
    return layout;
}

Layout pi5Layout() {
    Layout layout{.chips = {{0, "pinctrl-rp1", 54, true},
                            {10, "gpio-brcmstb@107d508500", 32},
                            {11, "gpio-brcmstb@107d508520", 4},
                            {12, "gpio-brcmstb@107d517c00", 17},
                            {13, "gpio-brcmstb@107d517c20", 6}}};
    layout.system = raspberryPiSystem("Raspberry Pi 5 Model B Rev 1.0",
                                      "raspberrypi,5-model-b\0brcm,bcm2712\0"s);
    // Replaces the kernel release that raspberryPiSystem filled in, so it must follow that
    // assignment.
    layout.system.files["/proc/sys/kernel/osrelease"] = "6.6.51+rpt-rpi-2712\n";
    return layout;
}

// A PC: no device tree, no config.txt; its one GPIO chip is a USB adapter's.
Layout noHeaderLayout() {
    Layout layout{.chips = {{0, "usb-serial-gpio", 4}}};
    layout.system.files = {{"/proc/sys/kernel/osrelease", "6.1.0-28-amd64\n"},
                           {"/etc/group", kGroups},
                           {"/etc/passwd", kUsers}};
    return layout;
}

// Starts afresh: descriptors still open are really closed and forgotten, so a program must not go
// on using one from before.
void install(const Layout& layout) {
    detail::State& s = detail::state();
    for (const auto& [fd, node] : s.nodes) {
        __real_close(fd);
    }
    s.nodes.clear();
    s.calls.clear();
    detail::load(s, layout);
}

// A reference to the live record: later calls append to it and may move its elements, and
// clearCalls or install empties it.
const std::vector<Call>& calls() {
    return detail::state().calls;
}

void clearCalls() {
    detail::state().calls.clear();
}

LineView line(unsigned chip, unsigned offset) {
    for (const detail::ChipState& state : detail::state().chips) {
        if (state.chip.number == chip && offset < state.lines.size()) {
            const detail::LineState& line = state.lines[offset];
            return {line.consumer,     line.output,        line.biasTouched,
                    line.edges.rising, line.edges.falling, line.edges.debounceUs};
        }
    }
    // An unknown chip or offset gives a default view, not an error.
    return {};
}

// Counts the simulated nodes, not every descriptor the process has.
unsigned openDescriptors() {
    return static_cast<unsigned>(detail::state().nodes.size());
}

}  // namespace kerneldoor
