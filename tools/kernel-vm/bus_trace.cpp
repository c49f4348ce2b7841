// SPDX-License-Identifier: MIT
#include "bus_trace.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kernelvm {
namespace {

// Carriage return counts as a blank so that lines ending in CR LF parse like plain ones. The line
// feed is absent because decodeBusTrace splits on it first.
constexpr std::string_view kBlanks = " \t\r";

// The next word of rest, taken off its front; empty at the end.
std::string_view nextWord(std::string_view& rest) {
    // The searches return npos when nothing is found, and clamping to the size keeps substr and
    // remove_prefix in range. With only blanks left, start and end both equal the size, so the
    // word is empty and rest is used up.
    const std::size_t start = std::min(rest.find_first_not_of(kBlanks), rest.size());
    const std::size_t end = std::min(rest.find_first_of(kBlanks, start), rest.size());
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t start = std::min(text.find_first_not_of(kBlanks), text.size());
    const std::size_t last = text.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view()
                                          : text.substr(start, last + 1 - start);
}

// Accepts text only if the whole of it is a number that fits T: trailing characters, overflow and
// an empty string all give nullopt. from_chars takes no "0x" prefix itself, so it is removed first
// for base 16.
template <typename T>
std::optional<T> number(std::string_view text, int base = 10) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
    }
    T value{};
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (fault != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// "12.345678:" as microseconds.
std::optional<uint64_t> timestamp(std::string_view word) {
    if (!word.ends_with(':')) {
        return std::nullopt;
    }
    word.remove_suffix(1);
    const std::size_t dot = word.find('.');
    // Exactly six decimals are required because the fraction is read as a whole count of
    // microseconds: "12.345678:" gives 12 * 1000000 + 345678 = 12345678, whereas "12.5:" would
    // otherwise count as 5 microseconds.
    if (dot == std::string_view::npos || word.size() - dot - 1 != 6) {
        return std::nullopt;
    }
    const auto seconds = number<uint64_t>(word.substr(0, dot));
    const auto micros = number<uint64_t>(word.substr(dot + 1));
    if (!seconds || !micros) {
        return std::nullopt;
    }
    return *seconds * 1'000'000 + *micros;
}

// The value of "NAME=VALUE" among the words of rest.
std::optional<std::string_view> field(std::string_view rest, std::string_view name) {
    // rest is a copy, so the caller can search the same payload again for another field. The '='
    // must follow the name directly, and the first match wins.
    for (std::string_view word = nextWord(rest); !word.empty(); word = nextWord(rest)) {
        if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
            return word.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// State carried from one event line to the next. It writes straight into the caller's trace, so
// whatever was decoded before a failing line stays there.
struct Decoder {
    BusLines lines;
    BusTrace& trace;
    int dc = -1;  // unknown until first driven
    bool resetLow = false;

    // Takes global GPIO numbers and ignores lines other than D/C and reset. A pulse is recorded
    // only on the change from low to high, so the levels 1, 0, 0, 1 on the reset line make one
    // pulse.
    void drive(unsigned gpio, int value) {
        if (gpio == lines.dc()) {
            dc = value != 0 ? 1 : 0;
        } else if (gpio == lines.reset()) {
            const bool low = value == 0;
            if (resetLow && !low) {
                ++trace.resetPulses;
                trace.items.push_back({BusItem::Kind::Reset, 0});
            }
            resetLow = low;
        }
    }

    // One event line's time and payload; empty return is success.
    std::string event(uint64_t time, std::string_view name, std::string_view payload) {
        if (name == "tracing_mark_write") {
            std::string_view rest = trimmed(payload);
            if (nextWord(rest) != "cut") {
                return {};  // a mark of someone else's
            }
            // The name is everything after "cut", inner blanks included.
            const std::string_view cut = trimmed(rest);
            if (cut.empty()) {
                return "a cut mark without a name";
            }
            // Both counts are taken as they stand, so a reset that ends after the mark stays out
            // of it, even if no byte comes between. cutAtBytes differs here: it takes such resets
            // in.
            trace.marks.push_back({std::string(cut), trace.items.size(), trace.byteTimes.size()});
            return {};
        }
        if (name == "gpio_value") {
            std::string_view rest = payload;
            const auto gpio = number<unsigned>(nextWord(rest));
            const std::string_view how = nextWord(rest);
            const auto value = number<int>(nextWord(rest));
            if (!gpio || (how != "set" && how != "get") || !value) {
                return "a gpio_value event that does not read \"GPIO set|get VALUE\"";
            }
            // A "get" only reads the line; it has to parse but changes no state.
            if (how == "set") {
                drive(*gpio, *value);
            }
            return {};
        }
        // From here on events are told apart by their fields, not their names, so any event with
        // an offset= field is taken as an output request.
        if (const auto offset = field(payload, "offset")) {
            const auto line = number<unsigned>(*offset);
            const auto value = field(payload, "value");
            const auto level = value ? number<int>(*value) : std::nullopt;
            if (!line || !level) {
                return "an output request without a readable offset=N and value=V";
            }
            // The offset counts within the chip, while drive compares global numbers, hence the
            // base.
            drive(lines.base + *line, *level);
            return {};
        }
        // The kprobe's event: its name is the test's own, its fields word= and bits=.
        const auto word = field(payload, "word");
        const auto bits = field(payload, "bits");
        // With neither field the event is a foreign one and is skipped; with just one of them it
        // falls through to the error below.
        if (!word && !bits) {
            return {};
        }
        const auto wordValue = word ? number<uint32_t>(*word, 16) : std::nullopt;
        const auto bitsValue = bits ? number<unsigned>(*bits) : std::nullopt;
        if (!wordValue || !bitsValue) {
            return "a word event without a readable word=0x.. and bits=N";
        }
        if (*bitsValue == 0 || *bitsValue % 8 != 0 || *bitsValue > 32) {
            return "a word of " + std::to_string(*bitsValue) + " bits; the panel takes bytes";
        }
        // The test for less than 32 must come first, since shifting a 32-bit value by 32 is
        // undefined. For example word=0x12a with bits=8 leaves 1 after the shift and is refused.
        if (*bitsValue < 32 && *wordValue >> *bitsValue != 0) {
            return "a word above its " + std::to_string(*bitsValue) + " bits";
        }
        if (dc < 0) {
            return "a byte before the D/C line was driven";
        }
        // Shifted out most significant bit first: the high byte goes first.
        for (int shift = static_cast<int>(*bitsValue) - 8; shift >= 0; shift -= 8) {
            // The cast keeps the low eight bits: word=0x1234 with bits=16 gives 0x12 at shift 8,
            // then 0x34 at shift 0.
            trace.items.push_back({dc == 0 ? BusItem::Kind::Command : BusItem::Kind::Data,
                                   static_cast<uint8_t>(*wordValue >> shift)});
            // One entry per byte and none for resets, so byteTimes is indexed by byte number, not
            // by item. Bytes of one word share the event's time.
            trace.byteTimes.push_back(time);
        }
        return {};
    }
};

}  // namespace

// Clears trace, then feeds the lines to one Decoder in order and stops at the first error. Skipped
// lines count too, so the reported number matches the text.
bool decodeBusTrace(std::string_view text, BusLines lines, BusTrace& trace, std::string& error) {
    trace = BusTrace{};
    Decoder decoder{lines, trace};
    unsigned number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (trimmed(line).empty() || trimmed(line).starts_with('#')) {
            continue;
        }
        // "TASK-PID [CPU] FLAGS SECONDS.MICROS: EVENT: PAYLOAD"; the task's name may hold
        // anything, so the line is read from its CPU field on.
        const std::size_t cpu = line.find("] ");
        const std::size_t open = line.rfind('[', cpu);
        if (cpu == std::string_view::npos || open == std::string_view::npos) {
            error = "line " + std::to_string(number) + ": not an event line";
            return false;
        }
        std::string_view rest = line.substr(cpu + 2);
        nextWord(rest);  // the flags
        const auto time = timestamp(nextWord(rest));
        std::string_view name = nextWord(rest);
        if (!time || !name.ends_with(':')) {
            error = "line " + std::to_string(number) + ": no time stamp and event name";
            return false;
        }
        name.remove_suffix(1);
        const std::string why = decoder.event(*time, name, rest);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // A low level still pending at the end is reported here and not counted as a pulse.
    trace.resetHeldLow = decoder.resetLow;
    return true;
}

// Stops in front of the byte that follows the cut, which is why resets before it are included. For
// reset, byte, byte, reset, byte and a cut at 2, items is 4. If the trace has fewer bytes, the cut
// covers all of it and holds the real count.
BusCut cutAtBytes(const BusTrace& trace, std::string name, std::size_t bytes) {
    BusCut cut{std::move(name), 0, 0};
    while (cut.items < trace.items.size()) {
        const bool isByte = trace.items[cut.items].kind != BusItem::Kind::Reset;
        if (isByte && cut.bytes == bytes) {
            break;
        }
        cut.bytes += isByte ? 1 : 0;
        ++cut.items;
    }
    return cut;
}

// A count beyond the trace is cut to its size. Command 2A, data 00 and 0F, then a reset give the
// lines "c 2A", "d 00 0F" and "reset".
std::string replayStream(const BusTrace& trace, std::size_t items) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // A data line holds at most this many bytes.
    constexpr unsigned kPerLine = 32;
    std::string out;
    unsigned onLine = 0;
    for (std::size_t i = 0; i < items && i < trace.items.size(); ++i) {
        const BusItem& item = trace.items[i];
        // onLine is the number of bytes on the open data line, 0 when none is open. A command, a
        // reset or a full line closes it first, so 33 data bytes in a row become lines of 32 and
        // 1.
        const bool continues = item.kind == BusItem::Kind::Data && onLine > 0 && onLine < kPerLine;
        if (onLine > 0 && !continues) {
            out += '\n';
            onLine = 0;
        }
        switch (item.kind) {
            case BusItem::Kind::Reset:
                out += "reset\n";
                continue;
            case BusItem::Kind::Command:
                out += "c ";
                out += kHex[item.byte >> 4];
                out += kHex[item.byte & 0xf];
                out += '\n';
                continue;
            case BusItem::Kind::Data:
                out += onLine == 0 ? "d " : " ";
                out += kHex[item.byte >> 4];
                out += kHex[item.byte & 0xf];
                ++onLine;
                continue;
        }
    }
    // Data lines are otherwise ended only by the item after them, so one still open here needs its
    // line feed.
    if (onLine > 0) {
        out += '\n';
    }
    return out;
}

}  // namespace kernelvm
