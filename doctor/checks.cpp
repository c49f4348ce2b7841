// SPDX-License-Identifier: MIT
#include "checks.h"

namespace doctor {

// Gathers the facts once and hands the same record to each check the build calls for, so all of
// them judge one state of the machine. The display build ends after its own checks; the other two
// go on to the shared ones.
void checkMachine(Build build, Report& report) {
    Facts facts;
    facts.build = build;
    readIdentity(facts.who);
    facts.root = facts.who.known && facts.who.uid == 0;
    facts.spidevPresent = nodeStatus("/dev/spidev0.0").exists;
    static TextFile modalias;
    readText("/sys/bus/spi/devices/spi0.0/modalias", modalias);
    facts.spiDevicePresent = modalias.ok;
    readLinkName("/sys/bus/spi/devices/spi0.0/driver", facts.spiDriver);
    static TextFile model;
    readText("/sys/firmware/devicetree/base/model", model);
    // The explicit length 2 keeps the NUL in the set; without it the literal would count as empty.
    facts.model = model.text().substr(0, model.text().find_first_of(std::string_view("\0\n", 2)));

    checkBoard(facts, report);
    if (build == Build::Display) {
        checkDisplay(facts, report);
        return;
    }
    if (build == Build::Kernel) {
        checkKernel(facts, report);
    }
    checkSpi(facts, report);
    checkGpio(facts, report);
    checkPinmux(facts, report);
    checkConfig(facts, report);
    if (build == Build::Register) {
        checkRegisterAccess(facts, report);
    }
}

}  // namespace doctor
