// A module that has CreateDriver and no other export: edhost must name what it lacks.
#include <cstdint>

#include "host/platform.h"

class CEdDriver;

extern "C" ED_EXPORT uint32_t CreateDriver(CEdDriver** driver) {
  if (driver != nullptr) *driver = nullptr;
  return 0;
}
