// SPDX-License-Identifier: MIT
// The one way into what the machine models. Every entry of the machine reaches its state through
// the gate, and passing it ends the polling round under way: so no entry, old or new, can change
// the machine and leave the round trusted. A read of a line alone goes on with the round.
#pragma once

#include "polling_round.h"

namespace boardsim {

template <typename State>
class EntryGate {
  public:
    // Anything but a read: what was read so far says nothing about what comes next.
    State& enter() {
        round_.interrupt();
        return state_;
    }
    // A read of a line: the round goes on, and the read is told to it.
    State& continueRound() { return state_; }
    PollingRound& round() { return round_; }
    const PollingRound& round() const { return round_; }

    // For looking only.
    const State& view() const { return state_; }

  private:
    State state_;
    PollingRound round_;
};

}  // namespace boardsim
