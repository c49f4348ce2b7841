// SPDX-License-Identifier: MIT
// The view on the controlling terminal: the glass in the alternate screen, keys read raw.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "terminal_keys.h"
#include "terminal_screen.h"
#include "view.h"
#include "view_guard.h"

namespace boardsim {

namespace {

// A terminal tells no key release: a key stroke holds its input this long, and the terminal's
// key repeat extends it while the key is held down.
constexpr std::chrono::milliseconds kHoldTime{500};
constexpr std::chrono::milliseconds kRefreshInterval{33};
// When the program's standard output goes to a terminal too, what it prints there is painted
// over this often.
constexpr std::chrono::seconds kFullRedrawInterval{1};

// Alternate screen, cursor hidden; and back.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

using Clock = std::chrono::steady_clock;

class TerminalView final : public LiveView {
  public:
    TerminalView(int fd, const termios& raw) : fd_(fd), raw_(raw) { send(std::string(kEnter)); }
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;
    ~TerminalView() override {
        viewguard::releaseTerminal();
        ::close(fd_);
    }

    std::chrono::milliseconds refreshInterval() const override { return kRefreshInterval; }

    ViewInput refresh(const GlassImage& glass, InputSet held) override {
        const Clock::time_point now = Clock::now();
        const bool retaken = retakeAfterContinue();
        readKeys(now);
        ViewInput input;
        input.closed = quit_;
        for (std::size_t at = 0; at < kInputLines.size(); ++at) {
            input.held[at] = now < heldUntil_[at];
        }

        winsize size{};
        if (::ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
            size.ws_col = kGlassWidth;
            size.ws_row = kTerminalViewRows;
        }
        const bool full =
            retaken || (healStrayOutput_ && now - lastFullRedraw_ >= kFullRedrawInterval);
        if (full) {
            lastFullRedraw_ = now;
        }
        send(screen_.draw(glass, status(held | input.held), size.ws_col, size.ws_row, full));
        return input;
    }

  private:
    bool inForeground() const { return ::tcgetpgrp(fd_) == ::getpgrp(); }

    // A stopped and continued process finds the terminal as its shell left it (cooked, the
    // alternate screen perhaps left): raw mode and the view's screen come back, drawn afresh.
    // Only in the foreground, where setting the terminal does not stop the process again; a
    // run continued in the background retakes it when brought to the foreground.
    bool retakeAfterContinue() {
        pendingRetake_ = viewguard::takeContinued() || pendingRetake_;
        if (!pendingRetake_ || !inForeground()) {
            return false;
        }
        pendingRetake_ = false;
        ::tcsetattr(fd_, TCSANOW, &raw_);
        send(std::string(kEnter));
        return true;
    }

    // Reads only what is there: whatever mode the terminal is in, no read waits for a key (in
    // cooked mode poll tells of a whole line only), and none is tried from the background,
    // where it would stop the process.
    void readKeys(Clock::time_point now) {
        if (!inForeground()) {
            return;
        }
        std::array<char, 256> bytes;
        ssize_t got = 0;
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 &&
               (got = ::read(fd_, bytes.data(), bytes.size())) > 0) {
            for (const TerminalKey& key :
                 keys_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)))) {
                if (key.quit) {
                    quit_ = true;
                } else {
                    heldUntil_[key.input] = now + kHoldTime;
                }
            }
        }
    }

    static std::string status(InputSet held) {
        std::string line = "arrows, Enter, 1 2 3: joystick and keys   q: quit   held:";
        for (std::size_t at = 0; at < kInputLines.size(); ++at) {
            if (held[at]) {
                line += " ";
                line += kInputLines[at].name;
            }
        }
        return line;
    }

    void send(const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t written = ::write(fd_, bytes.data() + at, bytes.size() - at);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;  // the terminal is gone; the run goes on unseen
            }
            at += static_cast<std::size_t>(written);
        }
    }

    int fd_;
    termios raw_;
    bool pendingRetake_ = false;
    TerminalKeyReader keys_;
    TerminalScreen screen_;
    std::array<Clock::time_point, kInputLines.size()> heldUntil_{};
    bool healStrayOutput_ = ::isatty(STDOUT_FILENO) == 1;
    Clock::time_point lastFullRedraw_ = Clock::now();
    bool quit_ = false;
};

}  // namespace

std::unique_ptr<LiveView> openTerminalView(std::string& error) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("BOARDSIM_VIEW=terminal needs a controlling terminal: /dev/tty: ") +
                std::strerror(errno);
        return nullptr;
    }
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        error = std::string("BOARDSIM_VIEW=terminal: /dev/tty is not a terminal: ") +
                std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | BRKINT | ISTRIP);
    raw.c_cc[VMIN] = 0;  // reads return at once with what is there
    raw.c_cc[VTIME] = 0;
    viewguard::keepTerminal(fd, saved, kLeave);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        error =
            std::string("BOARDSIM_VIEW=terminal: cannot set /dev/tty raw: ") + std::strerror(errno);
        viewguard::releaseTerminal();
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TerminalView>(fd, raw);
}

}  // namespace boardsim
