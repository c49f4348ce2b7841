// SPDX-License-Identifier: MIT
// The stand-in's kernel state: the chips with their lines, the open nodes by descriptor, and the
// record of calls.
#pragma once

#include <linux/gpio.h>
#include <poll.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kernel_door.h"

// The real calls behind the interposed ones (the linker's --wrap names).
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
}

namespace kerneldoor::detail {

// What an interposed call gives back for a path or descriptor that is not the stand-in's.
inline constexpr int kNotOurs = -2;

// A line's edge detection, as the kernel's debouncer keeps it.
struct LineEdges {
    bool rising = false;
    bool falling = false;
    uint32_t debounceUs = 0;
    bool raw = false;         // the level on the line now
    bool level = false;       // the level last taken (after the debounce)
    bool timerArmed = false;  // a debounce period runs, started by the last change
    uint64_t timerNs = 0;     // when it ends
    uint32_t lineSeqno = 0;
    bool watching() const { return rising || falling; }
};

// The bias a line was last given: its pull once it is free again.
enum class Bias : uint8_t { AsAtBoot, PullUp, PullDown, Disabled };

struct LineState {
    std::string consumer;  // "" when free
    int requestFd = -1;    // the request holding it, -1 for another consumer or none
    bool output = false;
    bool biasTouched = false;
    Bias bias = Bias::AsAtBoot;
    LineEdges edges{};
};

struct ChipState {
    Chip chip;
    std::vector<LineState> lines;
};

// Path: a device node opened with O_PATH, which only fstat reads; Folder: a folder of the
// system view, which getdents64 lists.
enum class NodeKind : uint8_t { Devices, Chip, LineRequest, Spidev, Path, Folder, Uinput };

struct Node {
    NodeKind kind;
    std::size_t chip = 0;             // Chip, LineRequest: index into State::chips
    std::vector<unsigned> offsets{};  // LineRequest
    bool listed = false;              // Devices: the entries have been given
    // LineRequest: the edge events not read yet, at most eventBufferSize (the oldest dropped).
    std::deque<gpio_v2_line_event> events{};
    std::size_t eventBufferSize = 0;
    uint32_t seqno = 0;
    NodeOwner owner{};                 // Path
    std::vector<std::string> names{};  // Folder: its entries
};

struct State {
    Layout layout = pi4Layout();
    UinputDevice uinput;  // the last device made through /dev/uinput
    std::vector<ChipState> chips;
    std::map<int, Node> nodes;
    std::vector<Call> calls;
    bool spiStarted = false;
    // What spidev keeps of its settings, which the SPI_IOC_RD_ requests give back: the speed
    // as last written (the driver keeps the rate asked for; its controller divides at or below
    // it) and the mode.
    uint32_t spidevSpeedHz = 500'000;
    uint8_t spidevMode = 0;
};

State& state();
// Puts the layout's chips and held lines in place of the old ones.
void load(State& s, const Layout& layout);

// A fresh real descriptor (of /dev/null) to stand for a node, so that numbers never collide.
int reserveDescriptor();
// A new descriptor standing for the node, the open recorded; -1 with errno set when none can be
// had.
int openNode(Node node);
// A memory file holding text, positioned at its start, as sysfs and /proc give their files; -1
// with errno set when it cannot be made.
int textFile(const std::string& text);

// The system view (see SystemView): an open of one of its paths, kNotOurs for a path that is
// not the stand-in's; the target of one of its links into buffer, kNotOurs likewise.
int openSystemPath(const std::string& path, int flags);
long readSystemLink(const std::string& path, char* buffer, std::size_t size);
// stat of a path: a file of the system view is a regular file of its text's size (size set,
// 0 returned); ENOENT for another of its paths; kNotOurs for a path not the stand-in's.
int statSystemFile(const std::string& path, std::size_t& size);
// Records the call; result 0 gives 0, an errno gives -1 with errno set.
int finish(CallKind kind, int result, uint32_t a = 0, uint32_t b = 0);

// The ioctls of a chip node, of a line request and of the spidev node.
int chipIoctl(Node& node, unsigned long request, void* argument);
int lineRequestIoctl(Node& node, unsigned long request, void* argument);
int spidevIoctl(unsigned long request, void* argument);
// A line request closed: its lines are free again.
void releaseLines(int fd, const Node& node);

// A line's level changed outside (the machine tells): edge detection begins its work.
void onOutsideLevel(uint8_t pin, bool high);
// Edge detection in time: the debounce periods that have ended by now give their events.
void passEdgeTime();
// When the next debounce period ends; UINT64_MAX when none runs.
uint64_t nextEdgeTimerNs();
// poll on descriptors among which are line requests; kNotOurs when there are none.
int pollLines(pollfd* fds, nfds_t count, int timeoutMs);
// /dev/uinput: opening it, its ioctls, the events written, its close.
int openUinput();
int uinputIoctl(unsigned long request, void* argument);
ssize_t writeUinput(const void* buffer, std::size_t length);
void closeUinput();
// A line of the door's log (KERNELDOOR_LOG), for tests of programs run as processes.
void logLine(const std::string& text);

// read on a line request: whole events, waiting for one when there are none.
ssize_t readEvents(Node& node, int fd, void* buffer, std::size_t length);

}  // namespace kerneldoor::detail
