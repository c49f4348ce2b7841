// SPDX-License-Identifier: MIT
// A stand-in for a spidev device node: a FUSE file in a private directory whose ioctl handler
// serves the spidev requests. It records each request with its argument bytes, answers the
// read-back requests, loops transfers back and fails any request on demand.
//
// FUSE hands a regular filesystem's ioctls over in restricted mode: the kernel copies only the
// argument that the request number describes (for SPI_IOC_MESSAGE the transfer records, not
// the buffers they point to). The server therefore copies the transmit bytes from, and the
// received bytes into, the calling process's memory at the addresses in the records
// (process_vm_readv and process_vm_writev with the caller's pid from the request), as the
// driver copies from and to user memory. The module under test stays unchanged: no wrapped
// ioctl, no test seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fuse_server.h"
#include "shared_memory.h"

class SpidevStandIn {
  public:
    struct Request {
        uint32_t number;
        std::vector<uint8_t> argument;  // handed in (writes, messages) or answered (reads)
        std::vector<uint8_t> sent;      // messages: the bytes that went out
        int error = 0;                  // errno the request was answered with, 0 on success

        bool operator==(const Request&) const = default;
    };

    SpidevStandIn();
    SpidevStandIn(const SpidevStandIn&) = delete;
    SpidevStandIn& operator=(const SpidevStandIn&) = delete;
    ~SpidevStandIn();

    // Creates the node in a new directory below /tmp, mounted in the private mount namespace,
    // and checks that its requests arrive. Returns "" on success, otherwise why not.
    std::string Mount();
    // Ends the server and removes the node's directory (also done on destruction).
    void Unmount();
    const std::string& NodePath() const { return nodePath_; }
    bool Serving() { return server_.Serving(); }

    // The rate the driver reports back; 0 (the start) reports the rate last asked for.
    void ConfirmSpeed(uint32_t hz);
    // The word size the driver reports back; 0 (the start) reports the size last asked for.
    void AnswerBitsPerWord(uint8_t bits);
    // Mode writes with any of these flags are refused with EINVAL, as a controller refuses
    // what it cannot do.
    void RejectModeFlags(uint8_t flags);
    // Requests with this number fail with the errno from now on (0: no longer).
    void FailRequest(uint32_t number, int error);
    // Closing a descriptor of the node reports the errno (0: closing succeeds).
    void FailClose(int error);
    // Received bytes are the complements of the bytes sent instead of the same bytes.
    void AnswerInverted(bool inverted);
    // Back to the start: no faults, plain answers.
    void ClearFaults();

    std::vector<Request> Requests() const;
    std::vector<int> OpenFlags() const;  // access mode and the flags that matter, per open
    void ClearRequests();

  private:
    struct State;

    static State& Shared();
    static int GetAttr(const char* path, struct stat* st, fuse_file_info* fi);
    static int OpenNode(const char* path, fuse_file_info* fi);
    static int FlushNode(const char* path, fuse_file_info* fi);
    static int Ioctl(const char* path, unsigned int number, void* arg, fuse_file_info* fi,
                     unsigned int flags, void* data);

    SharedBlock<State> state_;
    std::string directory_;
    std::string nodePath_;
    FuseServer server_;
};

std::ostream& operator<<(std::ostream& out, const SpidevStandIn::Request& request);
