// SPDX-License-Identifier: MIT
#include "KEY_Events.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "DEV_Config.h"
#include "LCD_Driver.h"
#include "board_choice.h"
#include "board_interface.h"
#include "key_debounce.h"
#include "scan_way_arrows.h"

namespace {

using namespace keyevents;

constexpr std::array<std::string_view, KEY_INPUT_COUNT> kNames = {"UP",    "DOWN", "LEFT", "RIGHT",
                                                                  "PRESS", "K1",   "K2",   "K3"};
// The inputs of the board's wiring, in its order (the key panel's polling order).
constexpr std::array<uint16_t, KEY_INPUT_COUNT> inputPins() {
    std::array<uint16_t, KEY_INPUT_COUNT> pins{};
    for (std::size_t i = 0; i < pins.size(); ++i) {
        pins[i] = lcdboard::kBoardWiring[lcdboard::kFirstInputLine + i].gpio;
    }
    return pins;
}
constexpr std::array<uint16_t, KEY_INPUT_COUNT> kPins = inputPins();
static_assert(lcdboard::kInputLineCount == KEY_INPUT_COUNT);
constexpr uint64_t kNsPerMs = 1'000'000;
constexpr uint64_t kNever = UINT64_MAX;

struct InputState {
    PolledDebounce polled;
    bool held = false;
    KeyInput reportedAs = KeyInput::Up;  // what its press was given as (the scan way then)
    uint64_t nextRepeatNs = kNever;
};

// Events taken and not yet handed out, oldest first.
class EventQueue {
  public:
    bool full() const { return count_ == events_.size(); }
    void clear() { head_ = count_ = 0; }
    // A full queue keeps what it has and drops the new event. The slot wraps round: with head_ 30
    // and count_ 3 the event goes to (30 + 3) % 32 = 1.
    void push(const KeyEvent& event) {
        if (!full()) {
            events_[(head_ + count_++) % events_.size()] = event;
        }
    }
    bool pop(KeyEvent& event) {
        if (count_ == 0) {
            return false;
        }
        event = events_[head_];
        head_ = (head_ + 1) % events_.size();
        --count_;
        return true;
    }
    std::size_t room() const { return events_.size() - count_; }

  private:
    // A kernel's batch of edges plus a repeat for each input fits.
    std::array<KeyEvent, 32> events_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

struct Watch {
    bool started = false;
    KeyEventSettings settings;
    lcdboard::Board* board = nullptr;  // the board watched
    bool edges = false;                // it gives the kernel's edges (else its inputs are read)
    // With edges: the time up to which every edge has been taken, so that no repeat is given
    // for a time whose edges are still unread (a release may be among them).
    uint64_t edgesTakenUntilNs = 0;
    std::array<InputState, KEY_INPUT_COUNT> inputs{};
    EventQueue queue;
};
Watch watch;

// The board's clock: the one watched, or the one the device layer's calls go to.
uint64_t clockNs() {
    return watch.board != nullptr ? watch.board->nowNs() : lcdboard::activeBoard().nowNs();
}

bool repeats() {
    return watch.settings.repeatDelayMs != 0 && watch.settings.repeatPerSecond != 0;
}

// Divides by repeatPerSecond, so it may be called only when a repeat is planned, which take does
// only if repeats() holds. 10 a second gives 100000000 ns.
uint64_t repeatPeriodNs() {
    return 1'000'000'000u / watch.settings.repeatPerSecond;
}

// The repeats due by now, one per input: a reader that comes late gets no burst, and the next
// repeat keeps the rate's beat. Each is stamped with the time it was due.
void takeDueRepeats(uint64_t now) {
    for (InputState& state : watch.inputs) {
        if (state.nextRepeatNs > now || watch.queue.full()) {
            continue;
        }
        watch.queue.push({state.reportedAs, true, true, state.nextRepeatNs});
        const uint64_t period = repeatPeriodNs();
        state.nextRepeatNs += period;
        if (state.nextRepeatNs <= now) {
            // Skips the beats already missed. With a repeat due at 500 ms, a period of 100 ms and
            // now at 730 ms, the event says 500, the next time becomes 600, and 130 / 100 * 100 +
            // 100 = 200 more makes it 800, the first beat after now.
            state.nextRepeatNs += (now - state.nextRepeatNs) / period * period + period;
        }
    }
}

// The repeats due before a change at ns (one due at that very moment is not given: the change
// comes first), then the input held or let go at ns.
void take(std::size_t input, bool held, uint64_t ns) {
    takeDueRepeats(ns - 1);
    InputState& state = watch.inputs[input];
    if (held == state.held) {
        return;
    }
    state.held = held;
    if (held) {
        const auto board = static_cast<KeyInput>(input);
        state.reportedAs =
            watch.settings.followScanWay ? arrowInScanWay(board, sLCD_DIS.pictureWay) : board;
        state.nextRepeatNs = repeats() ? ns + watch.settings.repeatDelayMs * kNsPerMs : kNever;
    } else {
        state.nextRepeatNs = kNever;
    }
    watch.queue.push({state.reportedAs, held, false, ns});
}

uint64_t nextRepeatNs() {
    uint64_t next = kNever;
    for (const InputState& state : watch.inputs) {
        next = std::min(next, state.nextRepeatNs);
    }
    return next;
}

// Where the inputs are read, the signals are held back while the board's time passes and looked
// for between readings, so that one the program catches ends the wait as it would end a wait in
// the kernel, on any board's clock (a simulated board's virtual time too). One it leaves to its
// default action takes its course at once (ends the process, stops it, or is nothing).
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &caller_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &caller_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    // Lets in the signals that came; true when the program caught one.
    bool caught() const {
        sigset_t pending;
        sigpending(&pending);
        bool came = false;
        bool handled = false;
        for (int signal = 1; signal < NSIG; ++signal) {
            if (sigismember(&pending, signal) != 1 || sigismember(&caller_, signal) == 1) {
                continue;
            }
            came = true;
            struct sigaction action {};
            sigaction(signal, nullptr, &action);
            handled = handled || (action.sa_flags & SA_SIGINFO) != 0 ||
                      (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
        }
        if (came) {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &caller_, nullptr);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
        }
        return handled;
    }

  private:
    sigset_t caller_;
};

// The board the device layer uses, when it is open.
lcdboard::Board* openBoardNow() {
    lcdboard::Board* board = lcdboard::currentBoard();
    return board != nullptr && board->isOpen() ? board : nullptr;
}

int inputOfPin(uint8_t pin) {
    const auto* found = std::find(kPins.begin(), kPins.end(), pin);
    return found == kPins.end() ? -1 : static_cast<int>(found - kPins.begin());
}

// The kernel's edges until wake (kNever: no limit); false when waiting failed.
bool waitForEdges(uint64_t now, uint64_t wake) {
    int timeoutMs = -1;
    if (wake != kNever) {
        const uint64_t ms = wake > now ? (wake - now + kNsPerMs - 1) / kNsPerMs : 0;
        timeoutMs = static_cast<int>(std::min<uint64_t>(ms, INT32_MAX));
    }
    std::array<lcdboard::Edge, 16> edges{};
    const std::size_t max = std::min(edges.size(), watch.queue.room() / 2);
    std::size_t count = 0;
    if (const lcdboard::BoardError error =
            watch.board->waitEdges(edges.data(), max, timeoutMs, count)) {
        errno = error.code();
        return false;
    }
    // Fewer than asked for: the kernel had no more until the wait ended.
    watch.edgesTakenUntilNs = count < max || count == 0 ? clockNs() : edges[count - 1].ns;
    for (std::size_t i = 0; i < count; ++i) {
        const int input = inputOfPin(edges[i].gpio);
        if (input >= 0) {
            take(static_cast<std::size_t>(input), !edges[i].high, edges[i].ns);
        }
    }
    return true;
}

// One reading of the eight inputs; then, when it found no change and the wake is still ahead, a
// sleep of one period.
void pollInputs(uint64_t wake) {
    std::array<bool, KEY_INPUT_COUNT> held{};
    for (std::size_t input = 0; input < held.size(); ++input) {
        held[input] = DEV_Digital_Read(kPins[input]) == 0;  // the board pulls the lines up
    }
    const uint64_t ns = clockNs();
    const uint64_t debounceNs = uint64_t{watch.settings.debounceMs} * kNsPerMs;
    bool changed = false;
    for (std::size_t input = 0; input < held.size(); ++input) {
        if (watch.inputs[input].polled.sample(held[input], ns, debounceNs)) {
            take(input, watch.inputs[input].polled.taken(), ns);
            changed = true;
        }
    }
    if (!changed && ns < wake) {
        DEV_Delay_ms(KEY_POLL_PERIOD_MS);
    }
}

}  // namespace

int KEY_InputsOpen() {
    const lcdboard::BoardError error =
        lcdboard::openBoard(lcdboard::linkedDefaultChoice(), lcdboard::BoardLines::InputsOnly);
    if (error) {
        // The documented way of this call; lcdboard::openBoard says nothing.
        if (error.code() != ENOTSUP) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.message());
        }
        errno = error.code();
        return -1;
    }
    return 0;
}

void KEY_InputsClose() {
    KEY_EventsStop();
    lcdboard::closeBoard();
}

int KEY_EventsStart(const KeyEventSettings* settings) {
    const KeyEventSettings asked = settings != nullptr ? *settings : KeyEventSettings{};
    if (asked.debounceMs > KEY_DEBOUNCE_MAX_MS || asked.repeatDelayMs > KEY_REPEAT_DELAY_MAX_MS ||
        asked.repeatPerSecond > KEY_REPEAT_RATE_MAX) {
        errno = EINVAL;
        return -1;
    }
    KEY_EventsStop();
    if (openBoardNow() == nullptr) {
        errno = ENODEV;
        return -1;
    }
    watch.settings = asked;
    watch.board = openBoardNow();
    watch.edges = watch.board->hasEdges();
    if (watch.edges) {
        const uint32_t debounceUs =
            std::min<uint32_t>(watch.settings.debounceMs, UINT32_MAX / 1000);
        if (const lcdboard::BoardError error =
                watch.board->watchEdges(kPins.data(), kPins.size(), debounceUs * 1000)) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.message());
            errno = error.code();
            watch.board = nullptr;
            return -1;
        }
    }
    const uint64_t now = clockNs();
    for (std::size_t input = 0; input < KEY_INPUT_COUNT; ++input) {
        InputState& state = watch.inputs[input];
        state.held = DEV_Digital_Read(kPins[input]) == 0;
        state.polled.start(state.held, now);
        state.reportedAs = static_cast<KeyInput>(input);
        state.nextRepeatNs = kNever;
    }
    watch.queue.clear();
    watch.edgesTakenUntilNs = now;
    watch.started = true;
    return 0;
}

int KEY_WaitEvent(KeyEvent* event, int32_t timeoutMs) {
    if (!watch.started || event == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (!watch.board->isOpen()) {
        KEY_EventsStop();
        errno = ENODEV;
        return -1;
    }
    const uint64_t start = clockNs();
    std::optional<HeldSignals> held;
    if (!watch.edges) {
        held.emplace();
    }
    const uint64_t deadline = timeoutMs < 0 ? kNever : start + uint64_t(timeoutMs) * kNsPerMs;
    // The inputs are looked at once at least, also with a timeout of 0.
    for (bool looked = false;; looked = true) {
        const uint64_t now = clockNs();
        takeDueRepeats(watch.edges ? std::min(now, watch.edgesTakenUntilNs) : now);
        if (watch.queue.pop(*event)) {
            return 1;
        }
        if (looked && now >= deadline) {
            return 0;
        }
        const uint64_t wake = std::min(deadline, nextRepeatNs());
        if (watch.edges) {
            if (!waitForEdges(now, wake)) {
                return -1;
            }
        } else {
            if (held->caught()) {
                errno = EINTR;
                return -1;
            }
            pollInputs(wake);
        }
    }
}

void KEY_EventsStop() {
    if (watch.started && watch.edges && watch.board != nullptr) {
        watch.board->unwatchEdges();
    }
    watch.started = false;
    watch.board = nullptr;
    watch.edges = false;
}

std::string_view KEY_InputName(KeyInput input) {
    const auto at = static_cast<std::size_t>(input);
    return at < kNames.size() ? kNames[at] : std::string_view{};
}

bool KEY_InputByName(std::string_view name, KeyInput* input) {
    const auto* found = std::find(kNames.begin(), kNames.end(), name);
    if (found == kNames.end()) {
        return false;
    }
    *input = static_cast<KeyInput>(found - kNames.begin());
    return true;
}

uint16_t KEY_InputPin(KeyInput input) {
    const auto at = static_cast<std::size_t>(input);
    return at < kPins.size() ? kPins[at] : 0;
}
