// Buffers placed flush against an inaccessible page (mmap + mprotect, or
// VirtualAlloc + VirtualProtect on Windows), so that a read or write one byte
// past the end faults at once, where the slack of a heap block would hide it.
// Used by the bounds tests and the fuzz targets.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/EdTypes.h"
#include "support/test_support.h"

namespace test_support {

class GuardedBuffer {
 public:
  // Room for capacityBytes before the guard page; reused by every place().
  explicit GuardedBuffer(std::size_t capacityBytes = 8192) {
    const std::size_t page = pageSize();
    usable_ = (capacityBytes + page - 1) / page * page;
    mapped_ = usable_ + page;
    base_ = mapGuarded(mapped_, usable_);
  }
  ~GuardedBuffer() { unmap(base_, mapped_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // count elements of T whose last byte is the last one before the guard
  // page, every byte kMarker. count 0 gives the guard page itself: any access
  // through it faults. Earlier placements are overwritten.
  template <typename T>
  T* place(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes > usable_) std::abort();
    uint8_t* start = base_ + usable_ - bytes;
    std::memset(start, kMarker, bytes);
    return reinterpret_cast<T*>(start);
  }

  // The first length units of text and a NUL, the NUL flush against the page.
  u16char* placeText(const u16char* text, std::size_t length) {
    u16char* out = place<u16char>(length + 1);
    std::memcpy(out, text, length * sizeof(u16char));
    out[length] = u'\0';
    return out;
  }

 private:
#ifdef _WIN32
  static std::size_t pageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
  }
  static uint8_t* mapGuarded(std::size_t bytes, std::size_t usable) {
    auto* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    if (base == nullptr ||
        !VirtualProtect(base + usable, bytes - usable, PAGE_NOACCESS, &previous)) {
      std::abort();
    }
    return base;
  }
  static void unmap(uint8_t* base, std::size_t) { VirtualFree(base, 0, MEM_RELEASE); }
#else
  static std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  static uint8_t* mapGuarded(std::size_t bytes, std::size_t usable) {
    void* mapping =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) std::abort();
    auto* base = static_cast<uint8_t*>(mapping);
    if (mprotect(base + usable, bytes - usable, PROT_NONE) != 0) std::abort();
    return base;
  }
  static void unmap(uint8_t* base, std::size_t bytes) { munmap(base, bytes); }
#endif

  uint8_t* base_ = nullptr;
  std::size_t usable_ = 0;
  std::size_t mapped_ = 0;
};

// True when all count bytes at p still hold kMarker: the first byte is the
// marker and every byte equals the one after it, one memcmp over the buffer
// in place of a comparison per byte.
inline bool isMarkerFilled(const void* p, std::size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  if (count == 0) return true;
  return bytes[0] == kMarker && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

}  // namespace test_support
