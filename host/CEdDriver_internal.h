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
  writeItem(item, out);
  return ED_RESULT_OK;
}

}  // namespace host_internal
