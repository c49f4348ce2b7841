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
    static constexpr std::size_t kCapacity = 64;

    // Adds a check: the finding from a printf format, the remedy as given (dropped for ok).
    __attribute__((format(printf, 5, 6))) Check& add(Verdict verdict, const char* name,
                                                     const char* remedy, const char* format, ...);
    std::size_t size() const { return count_; }
    const Check& operator[](std::size_t i) const { return checks_[i]; }
    std::size_t count(Verdict verdict) const;
    // 0 all ok, 1 a fault, 3 warnings only.
    int exitStatus() const;

  private:
    std::array<Check, kCapacity> checks_{};
    std::size_t count_ = 0;
};

// One line per check from index first on.
void printChecks(const Report& report, std::size_t first, std::FILE* out);
// The line that ends the text: how many of each verdict, and what that means.
void printSummary(const Report& report, std::FILE* out);
// {"checks": [{"check", "verdict", "finding", "remedy"}...], "ok": N, "warnings": N,
// "faults": N, "status": S}
void printJson(const Report& report, std::FILE* out);

std::string_view verdictName(Verdict verdict);

}  // namespace doctor
