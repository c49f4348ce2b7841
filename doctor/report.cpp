// SPDX-License-Identifier: MIT
#include "report.h"

#include <cstdarg>
#include <cstring>

#include "utf8.h"

namespace doctor {

namespace {

// Text from the system (consumer names, overlay lines) may hold control characters or bytes
// that are not UTF-8; each control (C0, DEL, C1) and each byte that does not begin a
// well-formed character is shown as '?', so that nothing it says can drive the terminal, and
// what is kept is whole UTF-8 characters.
void cleanCopy(char* to, std::size_t size, const char* from) {
    const std::string_view text = from;
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t point = media::nextCodePoint(text, at);
        const std::string_view character = text.substr(start, at - start);
        // A genuine U+FFFD in the text decodes to the same value as a decoding error, so the bytes
        // themselves tell the two apart.
        const bool malformed = point == media::kReplacement && character != "\xEF\xBF\xBD";
        // Tested on the decoded character, not on bytes: values 0x80 to 0x9F are controls as
        // characters, but as bytes they also occur inside ordinary UTF-8 characters.
        const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
        const std::string_view shown = malformed || control ? "?" : character;
        // Keeps one byte for the terminator and never splits a character: with size 8 and 6 bytes
        // written, a two-byte character is left out and the text ends there.
        if (written + shown.size() >= size) {
            break;
        }
        written += shown.copy(to + written, shown.size());
    }
    to[written] = '\0';
}

// Text that cleanCopy made: UTF-8 as it is, with the quote, the backslash and any control
// escaped.
void jsonString(std::FILE* out, const char* text) {
    std::fputc('"', out);
    for (const char* at = text; *at != '\0'; ++at) {
        // Without the cast, a byte of 0x80 or more would be negative where char is signed, and
        // would be taken for a control below.
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\') {
            std::fprintf(out, "\\%c", c);
        } else if (c < 0x20 || c == 0x7F) {
            std::fprintf(out, "\\u%04x", c);
        } else {
            std::fputc(c, out);
        }
    }
    std::fputc('"', out);
}

}  // namespace

std::string_view verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return "ok";
        case Verdict::Warning:
            return "warning";
        case Verdict::Fault:
            return "fault";
    }
    // Reached only by a value outside the enumerators, which is then named as the most severe
    // verdict.
    return "fault";
}

// Formats and cleans one check into the next free slot. All texts are copied, so a caller may pass
// local buffers, as checkAccess does with its remedy.
void Report::add(Verdict verdict, const char* name, const char* remedy, const char* format, ...) {
    // A full report drops the text but still counts the verdict, so a late fault still sets the
    // exit status.
    if (count_ == kCapacity) {
        ++dropped_[static_cast<std::size_t>(verdict)];
        return;
    }
    Check& check = checks_[count_++];
    check.verdict = verdict;
    cleanCopy(check.name, sizeof check.name, name);
    char finding[sizeof check.finding];
    va_list args;
    va_start(args, format);
    // Formatted into a local buffer first, so that cleaning also covers the inserted arguments.
    // Text that is too long is cut here, and cleanCopy then deals with a character the cut has
    // split.
    std::vsnprintf(finding, sizeof finding, format, args);
    va_end(args);
    cleanCopy(check.finding, sizeof check.finding, finding);
    // An Ok check has its remedy blanked whatever was passed, and printChecks leaves out the
    // remedy part when it is empty.
    cleanCopy(check.remedy, sizeof check.remedy, verdict == Verdict::Ok ? "" : remedy);
}

// Starts from the dropped checks of that verdict, so the result can be larger than the number of
// stored ones.
std::size_t Report::count(Verdict verdict) const {
    std::size_t found = dropped_[static_cast<std::size_t>(verdict)];
    for (std::size_t i = 0; i < count_; ++i) {
        found += checks_[i].verdict == verdict ? 1 : 0;
    }
    return found;
}

// One fault outweighs any number of warnings: 2 warnings and 1 fault give 1, 2 warnings alone give
// 3.
int Report::exitStatus() const {
    if (count(Verdict::Fault) > 0) {
        return 1;
    }
    return count(Verdict::Warning) > 0 ? 3 : 0;
}

// Prints the stored checks from index first on; main passes 0 for the machine's checks, then the
// earlier size for those the test added.
void printChecks(const Report& report, std::size_t first, std::FILE* out) {
    for (std::size_t i = first; i < report.size(); ++i) {
        const Check& check = report[i];
        const std::string_view verdict = verdictName(check.verdict);
        // The verdict is padded to 7 columns, the length of "warning", so that the names line up.
        std::fprintf(out, "%-7.*s %s: %s", static_cast<int>(verdict.size()), verdict.data(),
                     check.name, check.finding);
        if (check.remedy[0] != '\0') {
            std::fprintf(out, "; remedy: %s", check.remedy);
        }
        std::fputc('\n', out);
    }
}

void printSummary(const Report& report, std::FILE* out) {
    const std::size_t faults = report.count(Verdict::Fault);
    const std::size_t warnings = report.count(Verdict::Warning);
    if (report.dropped() > 0) {
        std::fprintf(out, "...     %zu more checks not shown\n", report.dropped());
    }
    // The total adds the dropped checks because the counts by verdict include them.
    std::fprintf(out, "summary: %zu checks, %zu ok, %zu warning%s, %zu fault%s: %s\n",
                 report.size() + report.dropped(), report.count(Verdict::Ok), warnings,
                 warnings == 1 ? "" : "s", faults, faults == 1 ? "" : "s",
                 faults > 0     ? "the board cannot work until each fault is mended"
                 : warnings > 0 ? "the board should work; see the warnings"
                                : "the board is ready");
}

void printJson(const Report& report, std::FILE* out) {
    std::fputs("{\"checks\": [", out);
    for (std::size_t i = 0; i < report.size(); ++i) {
        const Check& check = report[i];
        // The comma goes before each entry except the first, so none trails the last one.
        std::fputs(i == 0 ? "\n  {\"check\": " : ",\n  {\"check\": ", out);
        jsonString(out, check.name);
        // data() can be printed with %s only because verdictName returns views of whole string
        // literals, which end in a null.
        std::fprintf(out,
                     ", \"verdict\": \"%s\", \"finding\": ", verdictName(check.verdict).data());
        jsonString(out, check.finding);
        std::fputs(", \"remedy\": ", out);
        jsonString(out, check.remedy);
        std::fputc('}', out);
    }
    std::fputs("\n], ", out);
    if (report.dropped() > 0) {
        std::fprintf(out, "\"not shown\": %zu, ", report.dropped());
    }
    // These counts include dropped checks, so they can add up to more than the entries in the
    // array; "not shown" gives the difference.
    std::fprintf(out, "\"ok\": %zu, \"warnings\": %zu, \"faults\": %zu, \"status\": %d}\n",
                 report.count(Verdict::Ok), report.count(Verdict::Warning),
                 report.count(Verdict::Fault), report.exitStatus());
}

}  // namespace doctor
