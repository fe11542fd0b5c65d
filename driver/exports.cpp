// The module's exports: the factory and the constant function written out
// here, every other export generated from its row in driver/exports.def.
#include "driver/exports.h"

#include "driver/CMOD_SIOM.h"

namespace {

// The one way an export reaches the driver object: a null driver object
// answers `onNull` and touches nothing; otherwise `call` runs. Each call is
// a virtual call, so the driver's overrides answer.
template <typename Result, typename Call>
Result forward(const CEdDriver* driver, Result onNull, Call call) {
  if (driver == nullptr) return onNull;
  return call();
}

}  // namespace

extern "C" {

uint32_t CreateDriver(CEdDriver** driver) {
  // A null location cannot receive the object: refuse before allocating.
  if (driver == nullptr) return ED_RESULT_BAD_PARAM;
  CEdDriver* created = new CMOD_SIOM();
  *driver = created;
  created->Initialize();
  return 0;
}

uint32_t ReleaseDriver(CEdDriver* driver) {
  return forward<uint32_t>(driver, 0xFFFFFFFF, [&] {
    driver->Terminate();
    delete driver;
    return uint32_t{0};
  });
}

uint32_t GetDeviceItemArraySize(CEdDriver*, uint16_t, void*, uint16_t, uint8_t) { return 0; }

#define MOD_SIOM_FORWARD(result, name, params, onNull, call)      \
  result name params {                                            \
    return forward<result>(driver, onNull, [&] { return call; }); \
  }
#define MOD_SIOM_OWN(result, name, params)
#include "driver/exports.def"
#undef MOD_SIOM_FORWARD
#undef MOD_SIOM_OWN

}  // extern "C"
