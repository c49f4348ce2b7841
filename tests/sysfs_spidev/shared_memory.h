// SPDX-License-Identifier: MIT
// Memory that a test process shares with the server processes it forks: the state of a
// stand-in lives here, so that the test sees what its server recorded and the server sees what
// the test configured. Only plain data belongs in it (no pointers into either heap).
#pragma once

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

// A mutex that works across processes. It is robust: a server that dies holding it (a crash
// in a callback) does not leave the test waiting for it forever.
class SharedMutex {
  public:
    SharedMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;
    ~SharedMutex() { pthread_mutex_destroy(&mutex_); }
    void lock() {
        if (pthread_mutex_lock(&mutex_) == EOWNERDEAD) {
            pthread_mutex_consistent(&mutex_);
        }
    }
    void unlock() { pthread_mutex_unlock(&mutex_); }

  private:
    pthread_mutex_t mutex_;
};

// One T in a shared anonymous mapping; processes forked later share it.
template <typename T>
class SharedBlock {
  public:
    SharedBlock() {
        void* memory =
            mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        value_ = new (memory) T();
    }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock() {
        value_->~T();
        munmap(value_, sizeof(T));
    }
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

  private:
    T* value_;
};

// Fixed-capacity bytes in shared memory; keeps as much as fits and the full length.
template <std::size_t Capacity>
struct SharedBytes {
    char data[Capacity];
    std::size_t length;

    void Assign(const void* bytes, std::size_t count) {
        length = count;
        if (count > 0) {
            std::memcpy(data, bytes, count < Capacity ? count : Capacity);
        }
    }
    void Assign(std::string_view text) { Assign(text.data(), text.size()); }
    std::string Text() const { return std::string(data, length < Capacity ? length : Capacity); }
};
