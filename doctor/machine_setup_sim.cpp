// SPDX-License-Identifier: MIT
// The simulated board: a Raspberry Pi 4 with SPI on, as the kernel door shows it, its SPI driver
// holding the chip selects; the snapshots named after the test's stages unless
// BOARDSIM_STAGES names them. The run's end does not end the process: the test sees it and
// reports what it did not reach.
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "board.h"
#include "board_test.h"
#include "kernel_door.h"
#include "machine_setup.h"

namespace doctor {

namespace {

std::atomic<bool> runOver{false};

// The user outside the groups gpio and spi, as the kernel door plays it without root
// (BOARDSIM_ROOT=0): the session has neither, and /etc/group does not list the user in them.
void withoutTheGroups(kerneldoor::Layout& layout) {
    constexpr std::pair<unsigned, std::string_view> kGroups[] = {{997, "gpio:x:997:pi\n"},
                                                                 {999, "spi:x:999:pi\n"}};
    std::string& groups = layout.system.files["/etc/group"];
    for (const auto& [gid, line] : kGroups) {
        std::erase(layout.system.identity.groups, gid);
        const std::size_t at = groups.find(line);
        if (at != std::string::npos) {
            groups.erase(at + line.size() - 3, 2);  // the member "pi"
        }
    }
}

}  // namespace

void setUpMachine() {
    ::setenv("BOARDSIM_STAGES", "test-pattern,backlight-off,backlight-on,key-check", 0);
    // Without an end of its own the run would end shortly after the key script's last release,
    // cutting short a test that waits for an input the script leaves out; the test's end ends
    // the run instead (a view, which ends when closed, keeps its own way).
    if (std::getenv("BOARDSIM_VIEW") == nullptr) {
        ::setenv("BOARDSIM_END", std::to_string(kLongestTestMs).c_str(), 0);
    }
    kerneldoor::Layout layout = kerneldoor::pi4Layout();
    kerneldoor::holdSpiChipSelects(layout);
    if (!boardsim::theRun().fixSettings().root) {
        withoutTheGroups(layout);
    }
    kerneldoor::install(layout);
    boardsim::setEndHandler([](int) { runOver = true; });
}

bool machineRunEnded() {
    return runOver;
}

}  // namespace doctor
