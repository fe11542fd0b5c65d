// Reading a fuzz input as the arguments of one call: numbers and flags from
// the first bytes, then texts. An exhausted input reads as zeros, so every
// prefix of an input is a valid input too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/EdTypes.h"

// A broken contract is a finding: report the condition and stop, as a crash would.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }

  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
  int32_t i32() {
    const uint32_t bits = u32();
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // count raw bytes, zeros past the end of the input.
  void bytes(void* out, std::size_t count) {
    auto* target = static_cast<uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i) target[i] = byte();
  }

  TdaAT_Item item() {
    TdaAT_Item value;
    bytes(&value, sizeof value);
    return value;
  }

  // A 16-bit text up to the next zero byte or the end of the input (the zero
  // is consumed). Each byte is one character; the byte 0xFF takes the next
  // two bytes as one full 16-bit character, so texts reach beyond Latin-1.
  String16 text() {
    String16 out;
    text(out);
    return out;
  }

  // The same into out, replacing its text: a buffer kept from one text to
  // the next keeps its room, so that reading allocates only to grow it.
  void text(String16& out) {
    out.clear();
    while (position_ < size_) {
      const uint8_t b = data_[position_++];
      if (b == 0) break;
      if (b != 0xFF) {
        out += static_cast<u16char>(b);
        continue;
      }
      const auto unit = static_cast<u16char>(u16());
      if (unit == u'\0') break;
      out += unit;
    }
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace fuzz
