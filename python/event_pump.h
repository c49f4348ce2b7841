// SPDX-License-Identifier: MIT
// Key events for a program that waits on a file descriptor (a selector, an asyncio loop): a
// thread takes the events from the board and queues them, and the descriptor is readable while
// the queue holds one or the taking has ended.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "KEY_Events.h"

namespace pyboard {

class EventPump {
  public:
    // What take gives: 1 with an event, 0 when none came in its short wait, -1 when no more
    // will come (the board closed, its run ended, waiting failed). It locks the board itself.
    using Take = std::function<int(KeyEvent&)>;

    // Throws BoardError when the descriptor cannot be made.
    explicit EventPump(Take take);
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    int fd() const { return fd_; }
    // The oldest event queued; the descriptor is no longer readable once the queue is empty
    // (unless the taking has ended).
    std::optional<KeyEvent> pop();
    // Whether the taking has ended (and the queue is empty or not).
    bool ended() const { return ended_.load(); }

  private:
    void run();
    void signal();

    Take take_;
    int fd_ = -1;
    std::mutex mutex_;
    std::deque<KeyEvent> queue_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace pyboard
