// SPDX-License-Identifier: MIT
// Linked into the kernel build of the demonstration on the kernel door, with DEV_ModuleInit
// wrapped: what the kernel's spidev should see up to the key tester, for the test that runs the
// program against the real kernel in a virtual machine. LCD_PREDICTION_LAYOUT (pi4 or pi5) and
// LCD_PREDICTION_BUFSIZ choose the board; when the run ends, the file LCD_PREDICTION gets one
// line "messages N bytes B": the SPI messages sent and their bytes before the first read of a
// line (" refused R" follows when the stand-in refused messages).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "kernel_door.h"

// DEV_ModuleInit, wrapped at link time (-Wl,--wrap on its symbol): the hook before the start.
extern "C" int __real__Z14DEV_ModuleInitv();

namespace {

class SpiPrediction : public boardsim::BoardObserver {
  public:
    void onRunEnd(uint64_t /*ns*/) override {
        unsigned long messages = 0;
        unsigned long bytes = 0;
        unsigned long refused = 0;
        for (const kerneldoor::Call& call : kerneldoor::calls()) {
            if (call.kind == kerneldoor::CallKind::LineGet) {
                break;
            }
            if (call.kind == kerneldoor::CallKind::SpiMessage) {
                if (call.result == 0) {
                    ++messages;
                    bytes += call.a;
                } else {
                    ++refused;
                }
            }
        }
        const char* path = std::getenv("LCD_PREDICTION");
        std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (file == nullptr) {
            std::perror("LCD_PREDICTION");
            std::exit(2);
        }
        std::fprintf(file, "messages %lu bytes %lu", messages, bytes);
        if (refused != 0) {
            std::fprintf(file, " refused %lu", refused);
        }
        std::fputc('\n', file);
        std::fclose(file);
    }
};

SpiPrediction prediction;

}  // namespace

extern "C" int __wrap__Z14DEV_ModuleInitv() {
    const char* layout = std::getenv("LCD_PREDICTION_LAYOUT");
    const char* bufsiz = std::getenv("LCD_PREDICTION_BUFSIZ");
    kerneldoor::Layout board = layout != nullptr && std::strcmp(layout, "pi5") == 0
                                   ? kerneldoor::pi5Layout()
                                   : kerneldoor::pi4Layout();
    if (bufsiz != nullptr) {
        board.bufsiz = static_cast<unsigned>(std::strtoul(bufsiz, nullptr, 10));
    }
    kerneldoor::install(board);
    boardsim::addObserver(&prediction);
    return __real__Z14DEV_ModuleInitv();
}
