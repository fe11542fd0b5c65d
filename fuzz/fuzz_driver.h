// The driver object the targets start from, made and initialized once per
// process and released at exit. The targets that call only the hooks that
// change nothing (the device map) use it as it is; the others copy it for each
// input, which gives the state Initialize leaves without registering the
// identity entries again each time.
#pragma once

#include "driver/CMOD_SIOM.h"

namespace fuzz {

inline CMOD_SIOM& initializedDriver() {
  static CMOD_SIOM driver = [] {
    CMOD_SIOM made;
    made.Initialize();
    return made;
  }();
  return driver;
}

}  // namespace fuzz
