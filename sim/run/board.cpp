// SPDX-License-Identifier: MIT
#include "board.h"

namespace boardsim {

namespace {

// In this order: the run watches the machine from its start.
Machine machine;
// Objects in one source file are destroyed in reverse order too, so the machine outlives the run
// built on it.
SimulatedRun run(machine);

}  // namespace

Machine& theMachine() {
    return machine;
}
SimulatedRun& theRun() {
    return run;
}

// Goes through the run alone, so the run's reset has to cover the machine as well for the header's
// promise to hold.
void reset() {
    run.reset();
}
void configure(const Settings& settings) {
    run.configure(settings);
}
const Settings& settings() {
    return run.settings();
}
uint64_t nowNs() {
    return machine.nowNs();
}
void setLogging(bool on) {
    machine.setLogging(on);
}
void setSkippingIdlePolling(bool on) {
    machine.setSkippingIdlePolling(on);
}
// Hands out a reference without copying the records; copy whatever must outlast clearLogs().
const std::vector<ByteRecord>& byteLog() {
    return machine.byteLog();
}
const std::vector<CallRecord>& callLog() {
    return machine.callLog();
}
void clearLogs() {
    machine.clearLogs();
}
PanelController& panel() {
    return machine.panel();
}
bool backlightOn() {
    return machine.backlightOn();
}
GlassImage glass() {
    return machine.glass();
}
void setExternalLevel(uint8_t pin, bool high) {
    machine.setExternalLevel(pin, high);
}
// For the program's own thread; other threads use holdInputFromOutside().
void holdInput(std::size_t input, bool held) {
    machine.holdInput(input, held);
}
const std::vector<Snapshot>& snapshots() {
    return run.snapshots();
}
void setKeepingSnapshots(bool on) {
    run.setKeepingSnapshots(on);
}
void setEndHandler(std::function<void(int status)> handler) {
    // The handler arrives by value, so moving it on spares a second copy and leaves the caller's
    // own intact.
    run.setEndHandler(std::move(handler));
}
bool runEnded() {
    return run.runEnded();
}
void addObserver(BoardObserver* observer) {
    run.addObserver(observer);
}
void removeObserver(BoardObserver* observer) {
    run.removeObserver(observer);
}
void holdInputFromOutside(std::size_t input, bool held) {
    machine.holdInputFromOutside(input, held);
}
// Ending belongs to the run, whereas keys held from outside go straight to the machine.
void requestEnd() {
    run.requestEnd();
}
Statistics statistics() {
    return machine.statistics();
}
void markOutputFailed() {
    run.markOutputFailed();
}

}  // namespace boardsim
