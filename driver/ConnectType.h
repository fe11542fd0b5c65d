// The driver's one rule for connect types, answered by the identity hook and
// checked first by every settings hook.
#pragma once

#include <cstdint>

#include "host/EdTypes.h"

// ED_RESULT_OK for the served serial connect type, ED_RESULT_UNSUPPORTED for
// the host's other connect types (2 to 5), ED_RESULT_BAD_PARAM for the rest.
inline constexpr uint32_t connectTypeResult(uint16_t connectType) {
  if (connectType == ED_CONNECT_SERIAL) return ED_RESULT_OK;
  return connectType >= 2 && connectType <= 5 ? ED_RESULT_UNSUPPORTED : ED_RESULT_BAD_PARAM;
}
