// SPDX-License-Identifier: MIT
// The doctor's findings: one check per line, each with its verdict and, for a warning or a
// fault, its remedy; fixed storage, so the checks take nothing from the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace doctor {

enum class Verdict : unsigned char { Ok, Warning, Fault };

struct Check {
    char name[32];  // what was checked, e.g. "spidev" or "gpio 25"
    Verdict verdict;
    char finding[320];  // what was found
    char remedy[320];   // what to do; empty for ok
};

class Report {
  public:
    // Far above the checks of any machine; only config.txt could hold more findings (one per
    // overlay line). Those beyond it are counted, not kept.
    static constexpr std::size_t kCapacity = 96;

    // Adds a check: the finding from a printf format, the remedy as given (dropped for ok).
    __attribute__((format(printf, 5, 6))) void add(Verdict verdict, const char* name,
                                                   const char* remedy, const char* format, ...);
    std::size_t size() const { return count_; }
    const Check& operator[](std::size_t i) const { return checks_[i]; }
    // Of every check added, kept or not.
    std::size_t count(Verdict verdict) const;
    std::size_t dropped() const { return dropped_[0] + dropped_[1] + dropped_[2]; }
    // 0 all ok, 1 a fault, 3 warnings only.
    int exitStatus() const;

  private:
    std::array<Check, kCapacity> checks_{};
    std::size_t count_ = 0;
    std::array<std::size_t, 3> dropped_{};  // by verdict
};

// One line per check from index first on.
void printChecks(const Report& report, std::size_t first, std::FILE* out);
// The line that ends the text: how many of each verdict, and what that means.
void printSummary(const Report& report, std::FILE* out);
// {"checks": [{"check", "verdict", "finding", "remedy"}...], "ok": N, "warnings": N,
// "faults": N, "status": S}, with "not shown": N before the counts when checks were dropped.
void printJson(const Report& report, std::FILE* out);

std::string_view verdictName(Verdict verdict);

}  // namespace doctor
