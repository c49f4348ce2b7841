// SPDX-License-Identifier: MIT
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
bool simulated = false;

// Standard error taken aside while the simulated board starts: what it says of a failed start
// becomes the exception's message (on success it is passed on).
class CapturedErrors {
  public:
    CapturedErrors() {
        std::fflush(stderr);
        sink_ = ::memfd_create("lcdboard-start", MFD_CLOEXEC);
        if (sink_ >= 0) {
            saved_ = ::dup(STDERR_FILENO);
            ::dup2(sink_, STDERR_FILENO);
        }
    }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    ~CapturedErrors() { restore(); }

    // What went to standard error meanwhile; the stream is given back.
    std::string restore() {
        if (sink_ < 0) {
            return {};
        }
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        for (off_t at = 0; (got = ::pread(sink_, buffer, sizeof buffer, at)) > 0; at += got) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(sink_);
        sink_ = -1;
        return text;
    }

  private:
    int sink_ = -1;
    int saved_ = -1;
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

// A fresh run with the settings of the environment, ending through the module (never the
// process's exit) and keeping nothing in memory that grows with the run.
void prepareSimulatedRun() {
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
}

}  // namespace

OpenedBoard openBoard(const OpenRequest& request) {
    if (opened) {
        throw BoardError(EBUSY,
                         "a board is open already in this process: close it first "
                         "(one board at a time)");
    }
    const lcdboard::BoardChoice choice = request.board == lcdboard::BoardChoice::Auto
                                             ? lcdboard::chooseBoard(lcdboard::readMachineState())
                                             : request.board;
    simulated = choice == lcdboard::BoardChoice::Sim;
    if (simulated) {
        prepareSimulatedRun();
    }
    CapturedErrors captured;
    const lcdboard::BoardError error = lcdboard::openBoard(choice);
    const std::string told = captured.restore();
    if (error) {
        lcdboard::closeBoard();
        const std::string reason = reasonOf(told);
        throw BoardError(error.code(), error.toldByLibrary() && !reason.empty()
                                           ? reason
                                           : std::string(error.message()));
    }
    writeToStandardError(told);
    opened = true;
    DEV_ClearError();
    // The board starts at 1953125 Hz (or the nearest rate below it).
    constexpr uint32_t kStartHz = 1'953'125;
    const uint32_t clock = DEV_SPI_SetClockHz(request.clockHz != 0 ? request.clockHz : kStartHz);
    LCD_Init(request.scanWay);
    const lcdboard::Board* board = lcdboard::currentBoard();
    try {
        throwLastError();
    } catch (...) {
        closeBoard();
        throw;
    }
    return {board != nullptr ? board->name() : "?", clock};
}

void throwLastError() {
    if (const lcdboard::BoardError* error = DEV_LastError()) {
        const BoardError failure(error->code(), error->message());
        DEV_ClearError();
        throw failure;
    }
}

void closeBoard() {
    if (!opened) {
        return;
    }
    opened = false;
    lcdboard::closeBoard();
    DEV_ClearError();
}

bool boardOpen() {
    return opened;
}

uint64_t bytesSent() {
    if (!simulated) {
        throw BoardError(ENOTSUP, "only the simulated board counts the bytes it is sent");
    }
    return boardsim::statistics().bytesSent;
}

uint64_t nowNs() {
    return lcdboard::activeBoard().nowNs();
}

}  // namespace pyboard
