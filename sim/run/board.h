// SPDX-License-Identifier: MIT
// The simulated board seen from outside the program: the API for tests, tools and the run's
// watchers, over the process's one machine and its run. The program itself reaches the board
// only through a front door (the bcm2835 functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "glass.h"
#include "machine.h"
#include "message.h"
#include "panel_controller.h"
#include "settings.h"
#include "simulated_run.h"

namespace boardsim {

// Power-on state of everything: clock 0, GPIO, SPI0, panel, logs, snapshots, settings to their
// defaults without reading the environment (and no output folder, so nothing is written);
// logging on, snapshots kept; the run end only records itself (see setEndHandler). Observers
// are dropped.
void reset();
// Replaces the settings; bcm2835_init uses them instead of reading the environment.
void configure(const Settings& settings);
const Settings& settings();

uint64_t nowNs();

// Logs grow without bound while logging is on; a long program run keeps it off.
void setLogging(bool on);
// Whether idle polling may pass round by round at once (see Machine::setSkippingIdlePolling);
// on by default, for tests that compare a run with and without it.
void setSkippingIdlePolling(bool on);
const std::vector<ByteRecord>& byteLog();
const std::vector<CallRecord>& callLog();
void clearLogs();

PanelController& panel();
bool backlightOn();
GlassImage glass();

// The level a line sees from outside the SoC (what an input reads).
void setExternalLevel(uint8_t pin, bool high);
// Holds (line low) or releases an input, by its index in kInputLines.
void holdInput(std::size_t input, bool held);

// The snapshots taken so far, when they are kept (see SimulatedRun::snapshots): after reset()
// they are, until setKeepingSnapshots(false).
const std::vector<Snapshot>& snapshots();
void setKeepingSnapshots(bool on);
// Called with the exit status when the run ends by its script or by request. The program's
// default is std::exit; after reset() it does nothing, and a test may throw from it to leave a
// loop that never returns.
void setEndHandler(std::function<void(int status)> handler);
bool runEnded();

void addObserver(BoardObserver* observer);
void removeObserver(BoardObserver* observer);

// From any thread: hold or release an input (a view's keys), and end the run as Ctrl-C would.
// They take effect in the program's thread at its next register access or tick.
void holdInputFromOutside(std::size_t input, bool held);
void requestEnd();

Statistics statistics();

// An output of the run could not be written: the run ends with status 1.
void markOutputFailed();

}  // namespace boardsim
