// SPDX-License-Identifier: MIT
// Linked into a demonstration built either way with DEV_ModuleInit wrapped: turns the simulated
// board's byte log on at the start and writes it, one byte per line ("<sent> <wire> <c|d>
// <reached 0|1>"), to the file LCD_BYTE_LOG names when the run ends.
#include <cstdio>
#include <cstdlib>

#include "board.h"

// DEV_ModuleInit, wrapped at link time (-Wl,--wrap on its symbol): the hook before the start.
extern "C" int __real__Z14DEV_ModuleInitv();

namespace {

class ByteLogDump : public boardsim::BoardObserver {
  public:
    void onRunEnd(uint64_t /*ns*/) override {
        const char* path = std::getenv("LCD_BYTE_LOG");
        std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (file == nullptr) {
            std::perror("LCD_BYTE_LOG");
            return;
        }
        for (const boardsim::ByteRecord& byte : boardsim::byteLog()) {
            std::fprintf(file, "%02X %02X %c %d\n", byte.sent, byte.wire, byte.data ? 'd' : 'c',
                         byte.reached ? 1 : 0);
        }
        std::fclose(file);
    }
};

ByteLogDump dump;

}  // namespace

extern "C" int __wrap__Z14DEV_ModuleInitv() {
    boardsim::setLogging(true);
    boardsim::addObserver(&dump);
    return __real__Z14DEV_ModuleInitv();
}
