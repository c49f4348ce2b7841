// SPDX-License-Identifier: MIT
// This build links the simulated board: board="sim" (and "auto") run it with its settings from
// the environment; the other choices are refused with the reason.
#include "board_session.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "DEV_Config.h"
#include "board.h"
#include "settings.h"

namespace pyboard {

namespace {

bool opened = false;

// Standard output and standard error taken aside while the library starts: the device layer
// prints its start lines for the demonstration, which are no part of a Python program's output,
// and the simulated board's reason for a failed start becomes the exception's message.
class CapturedOutput {
  public:
    CapturedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        sink_ = ::memfd_create("lcdboard-start", MFD_CLOEXEC);
        if (sink_ < 0) {
            return;
        }
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        ::dup2(sink_, STDOUT_FILENO);
        errSink_ = ::memfd_create("lcdboard-start-errors", MFD_CLOEXEC);
        ::dup2(errSink_ >= 0 ? errSink_ : sink_, STDERR_FILENO);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() { restore(); }

    // What went to standard error meanwhile; the streams are given back.
    std::string restore() {
        if (sink_ < 0) {
            return {};
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        std::string errors;
        if (errSink_ >= 0) {
            char buffer[4096];
            ssize_t got = 0;
            for (off_t at = 0; (got = ::pread(errSink_, buffer, sizeof buffer, at)) > 0;
                 at += got) {
                errors.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(errSink_);
        }
        ::close(sink_);
        sink_ = -1;
        return errors;
    }

  private:
    int sink_ = -1;
    int errSink_ = -1;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// The simulated board's messages, without their prefix and final newline.
std::string reasonOf(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    constexpr std::string_view kPrefix = "boardsim: ";
    if (text.starts_with(kPrefix)) {
        text.erase(0, kPrefix.size());
    }
    return text;
}

void writeToStandardError(const std::string& text) {
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

}  // namespace

OpenedBoard openBoard(const OpenRequest& request) {
    if (opened) {
        throw BoardError(EBUSY,
                         "a board is open already in this process: close it first "
                         "(one board at a time)");
    }
    if (request.board == BoardChoice::Kernel || request.board == BoardChoice::Register) {
        throw BoardError(ENODEV,
                         std::string("board=\"") +
                             (request.board == BoardChoice::Kernel ? "kernel" : "register") +
                             "\": this build of the module holds the simulated board "
                             "only; use board=\"sim\" or \"auto\"");
    }
    // A fresh run each time, with the settings of the environment, ending through the module
    // (never the process's exit) and keeping nothing in memory that grows with the run.
    boardsim::Settings settings;
    std::string error;
    if (!boardsim::readSettings([](const char* name) { return std::getenv(name); }, settings,
                                error)) {
        throw BoardError(EINVAL, error);
    }
    boardsim::reset();
    boardsim::setLogging(false);
    boardsim::setKeepingSnapshots(false);
    boardsim::configure(settings);
    boardsim::setEndHandler([](int status) { throw RunEnded{status}; });

    CapturedOutput captured;
    const int failed = DEV_ModuleInit();
    const std::string errors = captured.restore();
    if (failed != 0) {
        DEV_ModuleExit();
        if (!settings.root) {
            throw BoardError(EACCES,
                             "SPI cannot be used without root rights (BOARDSIM_ROOT=0): "
                             "run as root, or use the kernel backend");
        }
        const std::string reason = reasonOf(errors);
        throw BoardError(EIO, reason.empty() ? "the board could not be started" : reason);
    }
    writeToStandardError(errors);
    opened = true;
    const uint32_t clock =
        request.clockHz != 0 ? DEV_SPI_SetClockHz(request.clockHz) : DEV_SPI_CoreClockHz() / 128;
    LCD_Init(request.scanWay);
    return {"sim", clock};
}

void closeBoard() {
    if (!opened) {
        return;
    }
    opened = false;
    DEV_ModuleExit();
}

bool boardOpen() {
    return opened;
}

uint64_t bytesSent() {
    return boardsim::statistics().bytesSent;
}

}  // namespace pyboard
