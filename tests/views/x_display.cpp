// SPDX-License-Identifier: MIT
#include "x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>

namespace viewstest {

namespace {

// Xlib's default handler ends the process on a protocol error, such as a request for a window that
// is already gone. With this one the call returns and its result can be tested instead.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The lowest set bit of a mask, to place a colour channel.
int shiftOf(unsigned long mask) {
    int shift = 0;
    // The test for zero ends the loop on an empty mask, which has no set bit to find. A mask of
    // 0xFF00 gives 8.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() {
    // The connection is closed while the server still runs, because Xlib exits the process when it
    // finds its connection broken. It is null if start() was not called or failed.
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    // Asked to end, Xvfb removes its lock file and socket.
    server_.signal(SIGTERM);
    server_.wait(std::chrono::seconds(5));
}

bool VirtualDisplay::start(std::string& error) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        error = "pipe failed";
        return false;
    }
    ChildOptions options;
    options.argv = {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                    "1280x1024x24", "-nolisten", "tcp",
                    // Only the abstract socket: no /tmp/.X11-unix/ left behind.
                    "-nolisten", "unix"};
    options.keepFd = pipeFds[1];
    const bool started = server_.start(options, error);
    ::close(pipeFds[1]);
    std::string number;
    if (started) {
        char c = 0;
        // Xvfb picks the display number and writes it to the pipe, ended by a newline. The
        // parent's write end is closed by now, so if Xvfb dies first the read returns 0 rather
        // than blocking for good.
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
    }
    ::close(pipeFds[0]);
    if (number.empty()) {
        error = started ? "Xvfb did not start" : error;
        return false;
    }
    name_ = ":" + number;
    XSetErrorHandler(ignoreErrors);
    eventually(std::chrono::seconds(10), [this] {
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    });
    if (display_ == nullptr) {
        error = "cannot connect to Xvfb on " + name_;
        return false;
    }
    return true;
}

unsigned long VirtualDisplay::findWindow(const std::string& text) {
    int status = 0;
    // The text goes between single quotes in a shell command, so it must not contain one.
    const std::string found = commandOutput(
        "DISPLAY=" + name_ + " xdotool search --name '" + text + "' 2>/dev/null", status);
    // With several matches the output has one id per line, and stoul stops at the first line's
    // end.
    return status == 0 && !found.empty() ? std::stoul(found) : 0;
}

bool VirtualDisplay::screenshot(unsigned long window, Screenshot& shot) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return false;
    }
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.assign(static_cast<std::size_t>(shot.width * shot.height), 0);
    // Each channel is moved down to bit 0 by its own mask and then packed as 0xRRGGBB, whatever
    // order the server uses. This counts on channels of eight bits, as in the 24-bit screen
    // start() asks for.
    const int red = shiftOf(image->red_mask);
    const int green = shiftOf(image->green_mask);
    const int blue = shiftOf(image->blue_mask);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels[static_cast<std::size_t>(y * shot.width + x)] = static_cast<uint32_t>(
                ((pixel & image->red_mask) >> red) << 16 |
                ((pixel & image->green_mask) >> green) << 8 | ((pixel & image->blue_mask) >> blue));
        }
    }
    XDestroyImage(image);
    return true;
}

void VirtualDisplay::askToClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // XSendEvent only queues the request, so without a flush it could stay in the buffer.
    XFlush(display_);
}

}  // namespace viewstest
