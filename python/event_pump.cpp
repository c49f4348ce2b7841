// SPDX-License-Identifier: MIT
#include "event_pump.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "board_session.h"

namespace pyboard {

// Bridges a source that must be waited on and a consumer that polls: one thread calls take_ over
// and over, queues what comes and raises an eventfd, and pop() empties the queue and lowers it.
// The mutex covers queue and counter together, so the two agree. The destructor joins the thread
// before closing the descriptor it writes to.
EventPump::EventPump(Take take) : take_(std::move(take)) {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) {
        throw BoardError(errno,
                         std::string("no descriptor for the key events: ") + std::strerror(errno));
    }
    thread_ = std::thread([this] { run(); });
}

EventPump::~EventPump() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(fd_);
}

void EventPump::signal() {
    const uint64_t one = 1;
    // The counter only needs to be above zero; a full counter is readable already.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void EventPump::run() {
    while (!stop_) {
        KeyEvent event{};
        int got = -1;
        try {
            got = take_(event);
        } catch (...) {
            got = -1;
        }
        if (got < 0) {
            std::lock_guard lock(mutex_);
            ended_ = true;
            signal();
            return;
        }
        if (got == 1) {
            std::lock_guard lock(mutex_);
            queue_.push_back(event);
            signal();
        }
    }
}

std::optional<KeyEvent> EventPump::pop() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return std::nullopt;
    }
    const KeyEvent event = queue_.front();
    queue_.pop_front();
    // Three events queued make the counter 3: two pops leave it, the third reads it back to 0.
    // After the end it stays raised.
    if (queue_.empty() && !ended_) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
    }
    return event;
}

}  // namespace pyboard
