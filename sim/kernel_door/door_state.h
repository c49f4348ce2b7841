// The stand-in's kernel state: the chips with their lines, the open nodes by descriptor, and the
// record of calls.
#pragma once

#include <cerrno>
#include <cstddef>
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

struct LineState {
    std::string consumer;  // "" when free
    int requestFd = -1;    // the request holding it, -1 for another consumer or none
    bool output = false;
    bool biasTouched = false;
};

struct ChipState {
    Chip chip;
    std::vector<LineState> lines;
};

enum class NodeKind : uint8_t { Devices, Chip, LineRequest, Spidev };

struct Node {
    NodeKind kind;
    std::size_t chip = 0;             // Chip, LineRequest: index into State::chips
    std::vector<unsigned> offsets{};  // LineRequest
    bool listed = false;              // Devices: the entries have been given
};

struct State {
    Layout layout = pi4Layout();
    std::vector<ChipState> chips;
    std::map<int, Node> nodes;
    std::vector<Call> calls;
    bool spiStarted = false;
};

State& state();
// Puts the layout's chips and held lines in place of the old ones.
void load(State& s, const Layout& layout);

// A fresh real descriptor (of /dev/null) to stand for a node, so that numbers never collide.
int reserveDescriptor();
// Records the call; result 0 gives 0, an errno gives -1 with errno set.
int finish(CallKind kind, int result, uint32_t a = 0, uint32_t b = 0);

// The ioctls of a chip node, of a line request and of the spidev node.
int chipIoctl(Node& node, unsigned long request, void* argument);
int lineRequestIoctl(Node& node, unsigned long request, void* argument);
int spidevIoctl(unsigned long request, void* argument);
// A line request closed: its lines are free again.
void releaseLines(int fd, const Node& node);

}  // namespace kerneldoor::detail
