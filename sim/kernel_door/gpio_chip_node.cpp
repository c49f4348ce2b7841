// SPDX-License-Identifier: MIT
// The GPIO character device of the kernel, uAPI v2, as far as a program uses it: chip and line
// information, a line request as a descriptor of its own, its configuration and values. Line
// requests on the header's chip act on the simulated machine's GPIO lines.
#include <linux/gpio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "door_state.h"
#include "machine_link.h"

namespace kerneldoor::detail {

namespace {

// Doubling the highest flag accepted and taking one off sets that bit and every bit below it: a
// highest flag of 8 would give 15. A flag above it makes validFlags refuse the line.
constexpr uint64_t kKnownFlags = (GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE << 1) - 1;
constexpr uint64_t kDirectionFlags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kBiasFlags = GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN |
                                GPIO_V2_LINE_FLAG_BIAS_DISABLED;
constexpr uint64_t kEdgeFlags = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;

template <typename T, std::size_t N>
bool allZero(const T (&values)[N]) {
    return std::all_of(values, values + N, [](T value) { return value == 0; });
}

// The copy stops one byte short of the array and the last byte stays zero from the memset, so a
// name that is too long is cut but still terminated.
void copyName(char (&to)[GPIO_MAX_NAME_SIZE], const std::string& from) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, from.c_str(), sizeof to - 1);
}

// The kernel's checks of one line's flags (gpio_v2_line_flags_validate).
bool validFlags(uint64_t flags) {
    if ((flags & ~kKnownFlags) != 0 || (flags & kDirectionFlags) == kDirectionFlags) {
        return false;
    }
    // Edge detection needs an explicit input.
    if ((flags & kEdgeFlags) != 0 && (flags & GPIO_V2_LINE_FLAG_INPUT) == 0) {
        return false;
    }
    // Bias needs an explicit direction; only one bias.
    if ((flags & kBiasFlags) != 0 && (flags & kDirectionFlags) == 0) {
        return false;
    }
    // Taking one off and masking clears the lowest set bit, so the result is zero for no bias or
    // one. Two flags such as 0b0110 leave 0b0100 and are refused.
    const uint64_t bias = flags & kBiasFlags;
    return (bias & (bias - 1)) == 0;
}

// The flags and output value of line i of a request under config.
struct LineSetting {
    uint64_t flags;
    bool high;
    uint32_t debounceUs;
};
// As the kernel reads them, the first attribute of each kind that covers the line counts.
LineSetting settingOf(const gpio_v2_line_config& config, unsigned i) {
    // What holds when no attribute covers the line: the flags common to the request, a low output
    // and no debounce.
    LineSetting setting{config.flags, false, 0};
    bool flagsFound = false;
    bool valueFound = false;
    bool debounceFound = false;
    for (unsigned a = 0; a < config.num_attrs; ++a) {
        const gpio_v2_line_config_attribute& attribute = config.attrs[a];
        if ((attribute.mask >> i & 1u) == 0) {
            continue;
        }
        if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS && !flagsFound) {
            // The attribute's flags replace the common ones entirely; nothing is merged, so a
            // direction set only in config.flags is lost for this line.
            setting.flags = attribute.attr.flags;
            flagsFound = true;
        } else if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && !valueFound) {
            setting.high = (attribute.attr.values >> i & 1u) != 0;
            valueFound = true;
        } else if (attribute.attr.id == GPIO_V2_LINE_ATTR_ID_DEBOUNCE && !debounceFound) {
            setting.debounceUs = attribute.attr.debounce_period_us;
            debounceFound = true;
        }
    }
    return setting;
}

// Gives 0 or an errno and changes nothing. The attribute count has to be checked first, because
// settingOf walks config.attrs up to that count. Each line is then judged by the flags that end up
// applying to it.
int validConfig(const gpio_v2_line_config& config, unsigned lines) {
    if (config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX || !allZero(config.padding)) {
        return EINVAL;
    }
    for (unsigned i = 0; i < lines; ++i) {
        if (!validFlags(settingOf(config, i).flags)) {
            return EINVAL;
        }
    }
    return 0;
}

// The edge detector of an input as the kernel sets it up: a new setting starts from the level
// the line has now (pin: the machine's line, none on another chip, where lines read low).
void setUpEdges(LineState& line, std::optional<uint8_t> pin, const LineSetting& setting) {
    const bool rising = (setting.flags & GPIO_V2_LINE_FLAG_EDGE_RISING) != 0;
    const bool falling = (setting.flags & GPIO_V2_LINE_FLAG_EDGE_FALLING) != 0;
    // Without edge detection a debounce period is dropped, so a plain input is later read straight
    // from the machine.
    const uint32_t debounceUs = rising || falling ? setting.debounceUs : 0;
    LineEdges& edges = line.edges;
    // Setting the same detection again must not disturb it: a running debounce period, the level
    // last taken and the numbering all go on.
    if (edges.rising == rising && edges.falling == falling && edges.debounceUs == debounceUs) {
        return;
    }
    if ((rising || falling) && pin) {
        logLine("watch " + std::to_string(*pin));
    }
    const bool level = (rising || falling) && pin && machine::level(*pin);
    // Raw and taken level start equal, so the level found at the start gives no event; only a
    // later change does. Any running period is dropped, while the line's sequence number carries
    // on across a new configuration.
    edges = {rising, falling, debounceUs, level, level, false, 0, edges.lineSeqno};
}

// The bias of a line's flags; none asked for leaves the pull as it was at boot.
Bias biasOf(uint64_t flags) {
    return (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) != 0     ? Bias::PullUp
           : (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) != 0 ? Bias::PullDown
           : (flags & GPIO_V2_LINE_FLAG_BIAS_DISABLED) != 0  ? Bias::Disabled
                                                             : Bias::AsAtBoot;
}

// The level a free line of the header sits at: its bias, or the SoC's pull at boot (up for GPIO
// 0 to 8, down above; the board's own pull-ups on the key lines stay with the machine).
bool pullLevel(unsigned offset, Bias bias) {
    switch (bias) {
        case Bias::PullUp:
            return true;
        case Bias::PullDown:
        case Bias::Disabled:
            return false;
        case Bias::AsAtBoot:
            break;
    }
    return offset <= 8;
}

// Directions as the configuration asks; a line without a direction flag stays as it is.
void applyConfig(ChipState& chip, const std::vector<unsigned>& offsets,
                 const gpio_v2_line_config& config) {
    for (unsigned i = 0; i < offsets.size(); ++i) {
        const LineSetting setting = settingOf(config, i);
        LineState& line = chip.lines[offsets[i]];
        line.biasTouched = line.biasTouched || (setting.flags & kBiasFlags) != 0;
        if ((setting.flags & kDirectionFlags) != 0) {
            line.bias = biasOf(setting.flags);
        }
        const auto pin = static_cast<uint8_t>(offsets[i]);
        if ((setting.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) {
            line.output = true;
            line.edges = {.lineSeqno = line.edges.lineSeqno};
            if (chip.chip.header) {
                machine::setOutput(pin, setting.high);
            }
        } else if ((setting.flags & GPIO_V2_LINE_FLAG_INPUT) != 0) {
            line.output = false;
            if (chip.chip.header) {
                machine::setInput(pin);
            }
            setUpEdges(line, chip.chip.header ? std::optional(pin) : std::nullopt, setting);
        }
    }
}

int lineInfo(ChipState& chip, gpio_v2_line_info& info) {
    if (!allZero(info.padding) || info.offset >= chip.lines.size()) {
        return EINVAL;
    }
    // Kept aside because the structure, which carries the offset in, is wiped before it is filled
    // with the answer.
    const unsigned offset = info.offset;
    const LineState& line = chip.lines[offset];
    info = {};
    info.offset = offset;
    char name[GPIO_MAX_NAME_SIZE];
    std::snprintf(name, sizeof name, "GPIO%u", offset);
    copyName(info.name, name);
    copyName(info.consumer, line.consumer);
    info.flags = line.output ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
    if (!line.consumer.empty()) {
        info.flags |= GPIO_V2_LINE_FLAG_USED;
    }
    return 0;
}

// Gives 0 or an errno. Every check, and the reserving of the descriptor, comes before the first
// change to a line, so a refused request leaves the lines as they were and needs no undoing.
int requestLines(std::size_t chipIndex, gpio_v2_line_request& request) {
    ChipState& chip = state().chips[chipIndex];
    if (request.num_lines == 0 || request.num_lines > GPIO_V2_LINES_MAX ||
        !allZero(request.padding)) {
        return EINVAL;
    }
    std::vector<unsigned> offsets(request.offsets, request.offsets + request.num_lines);
    if (std::any_of(offsets.begin(), offsets.end(),
                    [&chip](unsigned offset) { return offset >= chip.lines.size(); })) {
        return EINVAL;
    }
    if (const int invalid = validConfig(request.config, request.num_lines)) {
        return invalid;
    }
    // Comes after the argument checks, so a malformed request still gets EINVAL while this fault
    // is on, but before the busy check.
    if (chip.chip.header && machine::startFaults().failedStart) {
        machine::noteFailedStart();
        return EIO;
    }
    for (unsigned i = 0; i < offsets.size(); ++i) {
        // Searches only the positions before i. For {17, 17} the second entry is found at position
        // 0 and the request gets EBUSY, as if the first entry already held the line.
        const bool repeated =
            std::find(offsets.begin(), offsets.begin() + i, offsets[i]) != offsets.begin() + i;
        if (repeated || !chip.lines[offsets[i]].consumer.empty()) {
            return EBUSY;
        }
    }
    const int fd = reserveDescriptor();
    if (fd < 0) {
        return errno;
    }
    // An empty consumer marks a line as free, so a request without a name needs a placeholder to
    // count as holding its lines. The length is bounded because the caller's array may lack a
    // terminator.
    const std::string consumer =
        request.consumer[0] == '\0'
            ? "?"
            : std::string(request.consumer, strnlen(request.consumer, GPIO_MAX_NAME_SIZE));
    for (unsigned offset : offsets) {
        chip.lines[offset].consumer = consumer;
        chip.lines[offset].requestFd = fd;
        // A new request numbers its events from 1 again and inherits no detection from an earlier
        // holder.
        chip.lines[offset].edges = {};
    }
    // The node first: setting up edge detection may already queue events on it.
    Node& node = state().nodes[fd] = {NodeKind::LineRequest, chipIndex, offsets};
    // A size of 0 means 16 events a line, so two lines get 32. Larger wishes are capped at 16
    // times the most lines a request may have.
    node.eventBufferSize = std::min<std::size_t>(
        request.event_buffer_size != 0 ? request.event_buffer_size : 16 * request.num_lines,
        16 * GPIO_V2_LINES_MAX);
    applyConfig(chip, offsets, request.config);
    request.fd = fd;
    return 0;
}

}  // namespace

int chipIoctl(Node& node, unsigned long request, void* argument) {
    ChipState& chip = state().chips[node.chip];
    switch (request) {
        case GPIO_GET_CHIPINFO_IOCTL: {
            auto& info = *static_cast<gpiochip_info*>(argument);
            char name[GPIO_MAX_NAME_SIZE];
            std::snprintf(name, sizeof name, "gpiochip%u", chip.chip.number);
            copyName(info.name, name);
            copyName(info.label, chip.chip.label);
            info.lines = chip.chip.lines;
            return finish(CallKind::ChipInfo, 0, chip.chip.number);
        }
        case GPIO_V2_GET_LINEINFO_IOCTL: {
            auto& info = *static_cast<gpio_v2_line_info*>(argument);
            // The offset is the same whether it is read before or after lineInfo runs: a refusal
            // leaves the structure alone, and success puts the offset back.
            return finish(CallKind::LineInfo, lineInfo(chip, info), info.offset);
        }
        case GPIO_V2_GET_LINE_IOCTL: {
            auto& lines = *static_cast<gpio_v2_line_request*>(argument);
            return finish(CallKind::LineRequest, requestLines(node.chip, lines), lines.num_lines);
        }
        default:
            return finish(CallKind::ChipInfo, ENOTTY, static_cast<uint32_t>(request));
    }
}

int lineRequestIoctl(Node& node, unsigned long request, void* argument) {
    ChipState& chip = state().chips[node.chip];
    const auto count = static_cast<unsigned>(node.offsets.size());
    // One bit for each line of the request: three lines give 0b111. Shifting a 64-bit value by 64
    // is undefined, so a full request is handled apart.
    const uint64_t all = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    switch (request) {
        case GPIO_V2_LINE_SET_CONFIG_IOCTL: {
            auto& config = *static_cast<gpio_v2_line_config*>(argument);
            // The whole configuration is checked before any line is touched, so a bad one leaves
            // the request working as before.
            const int invalid = validConfig(config, count);
            if (invalid == 0) {
                applyConfig(chip, node.offsets, config);
            }
            return finish(CallKind::LineConfig, invalid);
        }
        case GPIO_V2_LINE_GET_VALUES_IOCTL: {
            // Debounce periods that have ended by now must be settled first, or a debounced line
            // would still show its old level.
            passEdgeTime();
            auto& values = *static_cast<gpio_v2_line_values*>(argument);
            if ((values.mask & all) == 0) {
                return finish(CallKind::LineGet, EINVAL);
            }
            uint32_t first = 0;
            values.bits = 0;
            // Runs downwards so that first ends as the lowest position asked for: mask 0b110 on
            // offsets {5, 17, 25} visits 25, then 17, and records 17. Positions outside the mask
            // read as 0.
            for (unsigned i = count; i-- > 0;) {
                if ((values.mask >> i & 1u) != 0) {
                    first = node.offsets[i];
                    const LineState& line = chip.lines[node.offsets[i]];
                    // A debounced line reads the level last taken, as the kernel gives it.
                    const bool high =
                        line.edges.debounceUs != 0
                            ? line.edges.level
                            : chip.chip.header &&
                                  machine::level(static_cast<uint8_t>(node.offsets[i]));
                    values.bits |= uint64_t{high} << i;
                }
            }
            return finish(CallKind::LineGet, 0, first);
        }
        case GPIO_V2_LINE_SET_VALUES_IOCTL: {
            auto& values = *static_cast<gpio_v2_line_values*>(argument);
            if ((values.mask & all) == 0) {
                return finish(CallKind::LineSet, EINVAL);
            }
            // A pass of its own before anything is set: one input among the chosen lines refuses
            // the call with EPERM, and no output has changed.
            for (unsigned i = 0; i < count; ++i) {
                if ((values.mask >> i & 1u) != 0 && !chip.lines[node.offsets[i]].output) {
                    return finish(CallKind::LineSet, EPERM, node.offsets[i]);
                }
            }
            uint32_t first = 0;
            uint32_t firstValue = 0;
            // Downwards again, so the call is recorded with the lowest chosen position and its
            // value. On a chip other than the header's the call succeeds but no level is kept.
            for (unsigned i = count; i-- > 0;) {
                if ((values.mask >> i & 1u) != 0) {
                    const bool high = (values.bits >> i & 1u) != 0;
                    first = node.offsets[i];
                    firstValue = high;
                    if (chip.chip.header) {
                        machine::setLevel(static_cast<uint8_t>(node.offsets[i]), high);
                    }
                }
            }
            return finish(CallKind::LineSet, 0, first, firstValue);
        }
        default:
            return finish(CallKind::LineConfig, ENOTTY, static_cast<uint32_t>(request));
    }
}

// As pinctrl-bcm2835 frees a GPIO (and gpio-sim a line): an output becomes an input, which falls
// to its pull.
void releaseLines(int fd, const Node& node) {
    ChipState& chip = state().chips[node.chip];
    for (unsigned offset : node.offsets) {
        LineState& line = chip.lines[offset];
        if (line.requestFd == fd) {
            line.consumer.clear();
            line.requestFd = -1;
            line.edges = {};
            if (line.output) {
                line.output = false;
                if (chip.chip.header) {
                    machine::holdAtPull(static_cast<uint8_t>(offset), pullLevel(offset, line.bias));
                }
            }
        }
    }
}

}  // namespace kerneldoor::detail
