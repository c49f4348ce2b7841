// SPDX-License-Identifier: MIT
// lcd-doctor: checks everything the board needs before anything is driven, says what it found
// with the remedy, and with --test drives the board itself.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "board_choice.h"
#include "board_test.h"
#include "checks.h"
#include "machine_setup.h"
#include "program_output.h"
#include "report.h"

namespace {

// Turns the command line into one Options value, checks the machine into one Report and prints it
// as lines of text or as a single JSON object. With --test and no fault found, the board test adds
// its results to the same Report, so the summary and the exit status cover both. The order in main
// matters: the standard streams are held first, options are parsed before the machine is set up,
// and the output check comes straight after the last print. A refused option ends the program with
// 2 before any check runs.
constexpr const char* kUsage =
    "usage: lcd-doctor [--board kernel|register|auto] [--mode display] [--json]\n"
    "                  [--test [--key-timeout SECONDS]]\n"
    "  checks the board, SPI, the GPIO lines, access and config.txt for the kernel backend\n"
    "  (lcd-demo-kernel; the default), or with --board register (or --register) for the\n"
    "  register backend (lcd-demo); auto: the backend a program would choose on this machine;\n"
    "  --mode display checks the board as the kernel's own display and keyboard (the modules,\n"
    "  the firmware file, the overlay lines, panel-mipi-dbi on spi0.0, gpio-keys' device);\n"
    "  --json writes the checks as JSON; --test then drives the board when no check failed:\n"
    "  a test pattern, the backlight, and each of the eight inputs (SECONDS each, default 10)\n"
    "  status: 0 all ok, 1 a fault, 3 warnings only, 2 a bad option\n";

// The defaults are what a plain run uses. --register, --board and --mode all write build, so the
// last of them given wins.
struct Options {
    doctor::Build build = doctor::Build::Kernel;
    bool json = false;
    bool test = false;
    unsigned keyTimeoutSeconds = 10;
};

// Fills options from left to right and returns false once it has printed why an argument is
// refused. Options read before that stay set, so the caller must not use them after false.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        lcdboard::BoardChoice choice{};
        if (option == "--register") {
            options.build = doctor::Build::Register;
        } else if (option == "--board" && i + 1 < argc) {
            // ++i consumes the value, so the loop does not read it as an option. The i + 1 < argc
            // guard above keeps this inside argv; a final --board without a value ends in the
            // unknown option branch.
            if (!lcdboard::parseBoardChoice(argv[++i], choice)) {
                std::fprintf(stderr, "lcd-doctor: --board takes kernel, register or auto\n");
                return false;
            }
            // Auto is replaced by a concrete choice before the next test, so a machine for which
            // auto picks the simulated board is refused just like an explicit request for it.
            if (choice == lcdboard::BoardChoice::Auto) {
                choice = lcdboard::chooseBoard(lcdboard::readMachineState());
            }
            if (choice == lcdboard::BoardChoice::Sim) {
                // The simulated board needs none of the checks: they are the Pi's.
                std::fprintf(stderr,
                             "lcd-doctor: the simulated board needs no checks; it runs on any "
                             "machine (--board kernel or register checks a Pi)\n");
                return false;
            }
            options.build = choice == lcdboard::BoardChoice::Register ? doctor::Build::Register
                                                                      : doctor::Build::Kernel;
        } else if (option == "--mode" && i + 1 < argc) {
            const std::string_view mode = argv[++i];
            if (mode == "display") {
                options.build = doctor::Build::Display;
            } else if (mode == "kernel" || mode == "register") {
                options.build = mode == "kernel" ? doctor::Build::Kernel : doctor::Build::Register;
            } else {
                std::fprintf(stderr, "lcd-doctor: --mode takes kernel, register or display\n");
                return false;
            }
        } else if (option == "--json") {
            options.json = true;
        } else if (option == "--test") {
            options.test = true;
        } else if (option == "--key-timeout" && i + 1 == argc) {
            // This case has to come before the next branch, which reads argv[++i] without a bounds
            // check of its own.
            std::fprintf(stderr, "lcd-doctor: --key-timeout needs a value: 1 to %u seconds\n",
                         doctor::kMaxKeyTimeoutSeconds);
            return false;
        } else if (option == "--key-timeout") {
            const std::string_view value = argv[++i];
            unsigned seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The whole value must be one number in range: "10s" stops from_chars at the s, "-5"
            // and "" give an error, as does a number too large for unsigned, and "0" is refused by
            // itself.
            if (error != std::errc{} || end != value.data() + value.size() || seconds == 0 ||
                seconds > doctor::kMaxKeyTimeoutSeconds) {
                std::fprintf(stderr, "lcd-doctor: --key-timeout takes 1 to %u seconds\n",
                             doctor::kMaxKeyTimeoutSeconds);
                return false;
            }
            options.keyTimeoutSeconds = seconds;
        } else if (option == "--help") {
            std::fputs(kUsage, stdout);
            // Leaves at once, so options after --help are not looked at, while a bad one before it
            // has already been refused.
            std::exit(doctor::standardOutputWritten() ? 0 : 2);
        } else {
            std::fprintf(stderr, "lcd-doctor: unknown option %s\n%s", argv[i], kUsage);
            return false;
        }
    }
    // Checked after the loop, once build is final, so --test may stand before or after the option
    // that sets the build.
    if (options.test && options.build == doctor::Build::Display) {
        std::fprintf(stderr,
                     "lcd-doctor: --test drives the board through the kernel build, which cannot "
                     "run beside the display mode's drivers; leave out --mode display\n");
        return false;
    }
    if (options.test && options.build == doctor::Build::Register) {
        std::fprintf(stderr,
                     "lcd-doctor: --test drives the board through the kernel build; "
                     "leave out --register\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    doctor::holdStandardStreams();
    Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    // Prompts and findings show as they are made, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    doctor::setUpMachine();
    static doctor::Report report;
    doctor::checkMachine(options.build, report);
    if (!options.json) {
        doctor::printChecks(report, 0, stdout);
    }
    // Warnings do not hold the test back; only faults do, including those the full report had no
    // room to keep.
    if (options.test && report.count(doctor::Verdict::Fault) == 0) {
        // Index of the first check the test will add, so that the later print does not repeat the
        // ones already shown.
        const std::size_t before = report.size();
        doctor::BoardTestSettings settings;
        settings.keyTimeoutMs = options.keyTimeoutSeconds * 1000;
        // With --json the prompts go to standard error, so that standard output stays one parsable
        // object.
        settings.prompts = options.json ? stderr : stdout;
        settings.runEnded = doctor::machineRunEnded;
        // The board starts quietly: standard output holds the report alone.
        doctor::testBoard(settings, report);
        if (!options.json) {
            doctor::printChecks(report, before, stdout);
        }
    } else if (options.test) {
        std::fputs(options.json ? "" : "test: not run: mend the faults first\n", stdout);
    }
    // JSON is written only here, after the test, because its one object must hold the test's
    // checks too.
    if (options.json) {
        doctor::printJson(report, stdout);
    } else {
        doctor::printSummary(report, stdout);
    }
    // Output that could not be written gives status 1 even when the report has no fault, so a
    // caller does not take a cut-off report for a good one.
    return doctor::standardOutputWritten() ? report.exitStatus() : 1;
}
