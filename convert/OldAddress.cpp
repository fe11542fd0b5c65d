// Old node-numbered address texts: node index and current address text.
#include "convert/ConvertMode.h"
#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"

namespace {

constexpr u16char kNodeSeparator = u'_';

// The node number before the separator, counted from 1; node numbers are
// 8-bit, so the arithmetic wraps at 256 and the characters are not checked
// to be digits.
uint8_t nodeNumber(const u16char* first, const u16char* separator) {
  uint8_t number = 0;
  for (const u16char* c = first; c != separator; ++c) {
    number = static_cast<uint8_t>(number * 10 + (*c & 0xFF) - u'0');
  }
  return number;
}

}  // namespace

// With bit 0 of convertMode set, a text without "_" gives false and nothing
// is written.
bool CMOD_SIOM::CVT_OldStringToNewString(u16char* oldText, uint16_t convertMode, uint8_t* nodeIndex,
                                         u16char* newText, bool) {
  if (oldText == nullptr || nodeIndex == nullptr || newText == nullptr) return false;
  if (!convert_mode::isValid(convertMode)) return false;
  if (!convert_mode::isNodeNumbered(convertMode)) {
    *nodeIndex = 0;
    osUTustrcpy(newText, oldText);
    return true;
  }
  const u16char* separator = osUTustrchr(oldText, kNodeSeparator);
  if (separator == nullptr) return false;
  *nodeIndex = static_cast<uint8_t>(nodeNumber(oldText, separator) - 1);
  osUTustrcpy(newText, separator + 1);
  return true;
}
