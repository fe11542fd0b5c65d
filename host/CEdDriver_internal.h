// Helpers shared by the base class's source files only: bounded copies into
// the caller's buffers and item reads from untyped pointers.
#pragma once

#include <cstdint>

#include "host/EdTypes.h"

namespace host_internal {

// Copies text and its NUL when it fits size (16-bit units, NUL included);
// otherwise writes nothing and reports ED_RESULT_BUFFER_TOO_SMALL.
uint32_t copyTextOut(const u16char* text, u16char* out, uint32_t size);

// Writes an item into an untyped buffer of size bytes, under the same rule.
uint32_t copyItemOut(const TdaAT_Item& item, void* out, uint32_t size);

// Reads an item from an untyped pointer that may be unaligned.
TdaAT_Item readItem(const void* in);

}  // namespace host_internal
