// The targets of a link command: what an address text names on the wire, in
// its unit, checked by the driver and against the end of its area. Shared by
// read, write, tags read and serve's tag lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/edhost/Items.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/RunSettings.h"
#include "tools/edhost/Wire.h"

namespace edhost {

struct Target {
  std::string name;     // the tag's name, or the address text
  std::string text;     // the address text
  std::string subject;  // how messages name it: "TEXT", or "FILE:LINE: NAME (TEXT)"
  WireItem wire;
  std::string as;     // the tag's own form; "": the command's
  std::string order;  // the tag's own order (kOrderNames); "": the command's
};

// InputError for a unit a bit address cannot take: --bit names single bits.
void checkBitUnit(bool bit, const std::string& unit);
// The target an address text names in a unit ("": the area's own); Refusal when the
// driver refuses the text or the span runs past the area's end.
Target targetOf(Driver& driver, const AddressOptions& options, const std::string& text,
                const std::string& unitWord);

// The targets of one text of `read`: its address text; with count > 1, that many consecutive
// elements of the unit from it; or a range "FIRST..LAST" of one area, both ends included,
// stepping by the unit from FIRST (split before the driver reads either text; LAST must begin
// an element). InputError for a range with a count; Refusal for ends the driver refuses, ends
// of two areas, a LAST before FIRST or off the unit's step, and elements past the area's end.
std::vector<Target> targetsOf(Driver& driver, const AddressOptions& options,
                              const std::string& text, const std::string& unitWord, uint32_t count);

}  // namespace edhost
