// Helpers shared by the base class's source files only: bounded copies into
// the caller's buffers, inline since every generic address operation goes
// through them.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/EdTypes.h"
#include "host/osUT.h"

namespace host_internal {

// Copies text and its NUL when it fits size (16-bit units, NUL included);
// otherwise writes nothing and reports ED_RESULT_BUFFER_TOO_SMALL.
inline uint32_t copyTextOut(const u16char* text, u16char* out, uint32_t size) {
  const std::size_t length = osUTustrlen(text);
  if (length + 1 > size) return ED_RESULT_BUFFER_TOO_SMALL;
  std::memcpy(out, text, (length + 1) * sizeof(u16char));
  return ED_RESULT_OK;
}

// Writes an item into an untyped buffer of size bytes, under the same rule.
inline uint32_t copyItemOut(const TdaAT_Item& item, void* out, uint32_t size) {
  if (size < sizeof(TdaAT_Item)) return ED_RESULT_BUFFER_TOO_SMALL;
  storeItem(item, out);
  return ED_RESULT_OK;
}

// The host's record itself where it is aligned for an item, else a copy of it
// in local: the hooks take TdaAT_Item*, and an unaligned record may not be
// used as one. An output given as local is written back with storeItem.
inline TdaAT_Item* itemAt(void* buffer, TdaAT_Item& local) {
  if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(TdaAT_Item) == 0) {
    return static_cast<TdaAT_Item*>(buffer);
  }
  local = loadItem(buffer);
  return &local;
}

// Writes back an output that itemAt gave as the local copy.
inline void writeBack(const TdaAT_Item* output, const TdaAT_Item& local, void* buffer) {
  if (output == &local) storeItem(local, buffer);
}

}  // namespace host_internal
