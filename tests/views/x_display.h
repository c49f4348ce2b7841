// SPDX-License-Identifier: MIT
// A virtual X display (Xvfb) for the window tests, and what they do with a window on it:
// take a screenshot and ask it to close as a window manager would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"

struct _XDisplay;

namespace viewstest {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class VirtualDisplay {
  public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay();

    // Starts Xvfb on a free display and connects to it.
    bool start(std::string& error);
    const std::string& name() const { return name_; }  // e.g. ":5"

    // The first window whose title contains text, or 0.
    unsigned long findWindow(const std::string& text);
    bool screenshot(unsigned long window, Screenshot& shot);
    // Sends the window manager's request to close (WM_DELETE_WINDOW).
    void askToClose(unsigned long window);

  private:
    Child server_;
    std::string name_;
    _XDisplay* display_ = nullptr;
};

}  // namespace viewstest
