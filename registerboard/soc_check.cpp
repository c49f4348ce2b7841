// SPDX-License-Identifier: MIT
// The register backend's check before bcm2835_init: the library maps the SoC's registers through
// /dev/mem, and on a board whose SoC it does not know it falls back to the first Pi's addresses,
// which may be RAM there. So it is reached only on a board it can drive.
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "compatible_file.h"
#include "register_backend.h"
#include "supported_soc.h"

namespace lcdboard {

namespace {

// The message as it is built, cut at its end.
class Text {
  public:
    void add(std::string_view text) {
        for (const char c : text) {
            if (length_ + 1 < sizeof text_) {
                text_[length_++] = c;
            }
        }
        text_[length_] = '\0';
    }
    [[gnu::format(printf, 2, 3)]] void addf(const char* format, ...) {
        char part[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(part, sizeof part, format, args);
        va_end(args);
        add(part);
    }
    const char* c_str() const { return text_; }

  private:
    char text_[BoardError::kCapacity] = {};
    std::size_t length_ = 0;
};

// The board's name as printable text: other bytes as \xNN.
void addName(Text& text, std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isprint(byte) != 0) {
            text.add(std::string_view(&c, 1));
        } else {
            text.addf("\\x%02x", byte);
        }
    }
}

// Why the SoC is not let through.
void addReason(Text& text, const socguard::CompatibleList& list) {
    using socguard::CompatibleStatus;
    switch (list.status) {
        case CompatibleStatus::Read: {
            const std::string_view name = socguard::boardName(list.text);
            if (name.empty()) {
                text.add("a board with an empty name");
            } else {
                addName(text, name);
            }
            text.add(": a SoC the bcm2835 library cannot drive");
            return;
        }
        case CompatibleStatus::Absent:
            text.add("no device tree: not a Raspberry Pi");
            return;
        case CompatibleStatus::NotRegular:
            text.addf("cannot tell the SoC: %s is not a regular file", socguard::kCompatiblePath);
            return;
        case CompatibleStatus::TooLong:
            text.addf("cannot tell the SoC: %s is longer than %zu bytes", socguard::kCompatiblePath,
                      socguard::kCompatibleLimit);
            return;
        case CompatibleStatus::Unreadable:
            text.addf("cannot tell the SoC: reading %s failed: %s", socguard::kCompatiblePath,
                      std::strerror(list.error));
            return;
    }
}

// The chips of kDrivenSocs as a list in words: "A, B and C".
void addChips(Text& text) {
    std::size_t left = 0;
    for (const socguard::DrivenSoc& soc : socguard::kDrivenSocs) {
        left += soc.chip.empty() ? 0 : 1;
    }
    for (const socguard::DrivenSoc& soc : socguard::kDrivenSocs) {
        if (soc.chip.empty()) {
            continue;
        }
        text.add(soc.chip);
        --left;
        text.add(left > 1 ? ", " : left == 1 ? " and " : "");
    }
}

}  // namespace

BoardError checkRegisterSoc() {
    socguard::CompatibleBuffer buffer;
    const socguard::CompatibleList list =
        socguard::readCompatibleFile(socguard::kCompatiblePath, buffer);
    if (list.status == socguard::CompatibleStatus::Read && socguard::namesDrivenSoc(list.text)) {
        return {};
    }
    static Text text;
    text = Text{};
    addReason(text, list);
    text.add("; nothing mapped (the register build drives the ");
    addChips(text);
    text.add(
        ": Pi 1 to Pi 4). Use a program linked with the kernel backend, for example "
        "lcd_demo_kernel, which reaches GPIO and SPI through the kernel's drivers on every Pi.");
    return BoardError::failure(ENODEV, "%s", text.c_str()).from("bcm2835_init");
}

}  // namespace lcdboard
