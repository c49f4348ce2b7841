// SPDX-License-Identifier: MIT
// Edge detection on the lines of a request, as the kernel's GPIO character device does it: a
// change of a watched line's level outside starts its debounce period (or gives its event at
// once without one); when the period ends with the line at a level other than the one last
// taken, an event with that level is queued on the request, timestamped then. poll and read on
// the request's descriptor wait in the machine's time.
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "door_state.h"
#include "machine_link.h"

extern "C" int __real_poll(pollfd* fds, nfds_t count, int timeout);

namespace kerneldoor::detail {

namespace {

constexpr uint64_t kNever = UINT64_MAX;
constexpr uint64_t kNsPerMs = 1'000'000;

ChipState* headerChip() {
    for (ChipState& chip : state().chips) {
        if (chip.chip.header) {
            return &chip;
        }
    }
    return nullptr;
}

Node* requestOf(const LineState& line) {
    const auto found = state().nodes.find(line.requestFd);
    return found != state().nodes.end() && found->second.kind == NodeKind::LineRequest
               ? &found->second
               : nullptr;
}

void queueEvent(unsigned offset, LineState& line, bool high, uint64_t ns) {
    Node* node = requestOf(line);
    if (node == nullptr || !(high ? line.edges.rising : line.edges.falling)) {
        return;
    }
    gpio_v2_line_event event{};
    event.timestamp_ns = ns;
    event.id = high ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
    event.offset = offset;
    event.line_seqno = ++line.edges.lineSeqno;
    event.seqno = node->offsets.size() == 1 ? event.line_seqno : ++node->seqno;
    if (node->events.size() >= node->eventBufferSize) {
        node->events.pop_front();  // the kernel drops the oldest when its buffer is full
    }
    node->events.push_back(event);
}

// The debounce periods that end by t, in the order they end.
void endPeriodsUpTo(uint64_t t) {
    ChipState* chip = headerChip();
    while (chip != nullptr) {
        LineState* first = nullptr;
        unsigned firstOffset = 0;
        for (unsigned offset = 0; offset < chip->lines.size(); ++offset) {
            LineState& line = chip->lines[offset];
            if (line.edges.timerArmed && line.edges.timerNs <= t &&
                (first == nullptr || line.edges.timerNs < first->edges.timerNs)) {
                first = &line;
                firstOffset = offset;
            }
        }
        if (first == nullptr) {
            return;
        }
        LineEdges& edges = first->edges;
        edges.timerArmed = false;
        if (edges.raw != edges.level) {
            edges.level = edges.raw;
            queueEvent(firstOffset, *first, edges.raw, edges.timerNs);
        }
    }
}

bool isLineRequest(int fd) {
    const auto found = state().nodes.find(fd);
    return found != state().nodes.end() && found->second.kind == NodeKind::LineRequest;
}

// Sets revents of each descriptor; the foreign ones as the real poll finds them at once.
int readyNow(pollfd* fds, nfds_t count) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd < 0) {
            continue;
        }
        if (isLineRequest(fds[i].fd)) {
            const bool events = !state().nodes[fds[i].fd].events.empty();
            fds[i].revents = static_cast<short>(events ? fds[i].events & (POLLIN | POLLRDNORM) : 0);
        } else if (state().nodes.count(fds[i].fd) != 0) {
            fds[i].revents = POLLNVAL;  // a node of the stand-in that cannot be polled
        } else {
            pollfd foreign = fds[i];
            if (__real_poll(&foreign, 1, 0) > 0) {
                fds[i].revents = foreign.revents;
            }
        }
        ready += fds[i].revents != 0 ? 1 : 0;
    }
    return ready;
}

// A signal came while the wait held them back (one the caller does not block itself).
bool signalCame(const sigset_t& callerMask) {
    sigset_t pending;
    sigpending(&pending);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&pending, signal) == 1 && sigismember(&callerMask, signal) == 0) {
            return true;
        }
    }
    return false;
}

// Signals are held back while the machine's time passes, and looked for between its steps: a
// signal ends the wait as it would end the kernel's.
int waitForLines(pollfd* fds, nfds_t count, int timeoutMs) {
    sigset_t all;
    sigset_t callerMask;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &callerMask);
    const uint64_t start = machine::nowNs();
    const uint64_t deadline = timeoutMs < 0 ? kNever : start + uint64_t(timeoutMs) * kNsPerMs;
    int result = 0;
    for (;;) {
        const uint64_t now = machine::nowNs();
        endPeriodsUpTo(now);
        result = readyNow(fds, count);
        if (result > 0 || now >= deadline) {
            break;
        }
        if (signalCame(callerMask)) {
            result = -1;
            break;
        }
        const uint64_t next = std::min({deadline, nextEdgeTimerNs(), machine::nextWakeNs()});
        if (next == kNever) {
            // Nothing in the simulation can change a line any more: the process sleeps as the
            // kernel would let it, until a signal.
            std::vector<pollfd> foreign;
            for (nfds_t i = 0; i < count; ++i) {
                if (!isLineRequest(fds[i].fd)) {
                    foreign.push_back(fds[i]);
                }
            }
            if (::ppoll(foreign.data(), foreign.size(), nullptr, &callerMask) >= 0) {
                continue;
            }
            result = -1;
            break;
        }
        // Paced to the wall clock, a signal is looked for at every tick.
        machine::waitNs(machine::paced() ? std::min(next - now, machine::kTickNs) : next - now);
    }
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    if (result < 0) {
        errno = EINTR;
    }
    return result;
}

}  // namespace

void onOutsideLevel(uint8_t pin, bool high) {
    ChipState* chip = headerChip();
    if (chip == nullptr || pin >= chip->lines.size()) {
        return;
    }
    LineState& line = chip->lines[pin];
    if (!line.edges.watching() || line.output || line.edges.raw == high) {
        return;
    }
    const uint64_t now = machine::nowNs();
    endPeriodsUpTo(now);
    line.edges.raw = high;
    if (line.edges.debounceUs == 0) {
        line.edges.level = high;
        queueEvent(pin, line, high, now);
    } else {
        line.edges.timerArmed = true;  // each change starts the period again
        line.edges.timerNs = now + uint64_t{line.edges.debounceUs} * 1000;
    }
}

void passEdgeTime() {
    endPeriodsUpTo(machine::nowNs());
}

uint64_t nextEdgeTimerNs() {
    uint64_t next = kNever;
    if (const ChipState* chip = headerChip()) {
        for (const LineState& line : chip->lines) {
            if (line.edges.timerArmed) {
                next = std::min(next, line.edges.timerNs);
            }
        }
    }
    return next;
}

int pollLines(pollfd* fds, nfds_t count, int timeoutMs) {
    const bool ours =
        std::any_of(fds, fds + count, [](const pollfd& p) { return isLineRequest(p.fd); });
    if (!ours) {
        return kNotOurs;
    }
    const int result = waitForLines(fds, count, timeoutMs);
    const int error = errno;
    finish(CallKind::Poll, 0, static_cast<uint32_t>(timeoutMs), static_cast<uint32_t>(result));
    errno = error;
    return result;
}

ssize_t readEvents(Node& node, int fd, void* buffer, std::size_t length) {
    constexpr std::size_t size = sizeof(gpio_v2_line_event);
    if (length < size) {
        return finish(CallKind::LineRead, EINVAL);
    }
    passEdgeTime();
    if (node.events.empty()) {
        pollfd self{fd, POLLIN, 0};
        if (waitForLines(&self, 1, -1) < 0) {
            return finish(CallKind::LineRead, EINTR);
        }
    }
    Node& request = state().nodes[fd];
    const std::size_t count = std::min(length / size, request.events.size());
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(bytes + i * size, &request.events.front(), size);
        request.events.pop_front();
    }
    finish(CallKind::LineRead, 0, static_cast<uint32_t>(count));
    return static_cast<ssize_t>(count * size);
}

}  // namespace kerneldoor::detail
