/*
 * Lets tests and views reach the simulated board through free functions that pass each call on to
 * the one object theBoard() returns, so all callers share its state. Messages take another path:
 * they go to standard error at once, or wait in a queue while output is held. That queue lives
 * here behind its own mutex, so reset() does not itself release or empty it.
 */
#include "board.h"

#include <cstdio>
#include <mutex>

#include "simulated_board.h"

namespace boardsim {

namespace {

struct Messages {
    std::mutex lock;
    bool held = false;
    std::vector<std::string> waiting;
};

Messages& messages() {
    // Built on first use, which the language makes thread-safe, so a message may come from any
    // thread or during static initialisation.
    static Messages instance;
    return instance;
}

void print(std::string_view text) {
    // The precision bounds the output, as a string_view need not end in a null character.
    std::fprintf(stderr, "boardsim: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

void reset() {
    theBoard().reset();
}
void configure(const Settings& settings) {
    theBoard().configure(settings);
}
const Settings& settings() {
    return theBoard().settings();
}
uint64_t nowNs() {
    return theBoard().nowNs();
}
void setLogging(bool on) {
    theBoard().setLogging(on);
}
const std::vector<ByteRecord>& byteLog() {
    return theBoard().byteLog();
}
const std::vector<CallRecord>& callLog() {
    return theBoard().callLog();
}
void clearLogs() {
    theBoard().clearLogs();
}
PanelController& panel() {
    return theBoard().panel();
}
bool backlightOn() {
    return theBoard().backlightOn();
}
GlassImage glass() {
    return theBoard().glass();
}
void setExternalLevel(uint8_t pin, bool high) {
    theBoard().setExternalLevel(pin, high);
}
void holdInput(std::size_t input, bool held) {
    theBoard().holdInput(input, held);
}
const std::vector<Snapshot>& snapshots() {
    return theBoard().snapshots();
}
void setEndHandler(std::function<void(int status)> handler) {
    theBoard().setEndHandler(std::move(handler));
}
bool runEnded() {
    return theBoard().runEnded();
}
void addObserver(BoardObserver* observer) {
    theBoard().addObserver(observer);
}
void removeObserver(BoardObserver* observer) {
    theBoard().removeObserver(observer);
}
void holdInputFromOutside(std::size_t input, bool held) {
    theBoard().holdInputFromOutside(input, held);
}
void requestEnd() {
    theBoard().requestEnd();
}
Statistics statistics() {
    return theBoard().statistics();
}

void message(std::string_view text) {
    Messages& all = messages();
    const std::lock_guard guard(all.lock);
    if (all.held) {
        // Stored as a copy, because the caller's text may be gone by the time it is printed.
        all.waiting.emplace_back(text);
    } else {
        print(text);
    }
}

void markOutputFailed() {
    theBoard().markOutputFailed();
}

void holdMessages(bool hold) {
    Messages& all = messages();
    // The lock is kept while the queue is printed, so a message from another thread cannot
    // overtake older ones.
    const std::lock_guard guard(all.lock);
    all.held = hold;
    if (!hold) {
        for (const std::string& text : all.waiting) {
            print(text);
        }
        all.waiting.clear();
    }
}

}  // namespace boardsim
