// The module's exports: the factory and the constant function written out
// here, every other export generated from its row in driver/exports.def.
#include "driver/exports.h"

#include <memory>
#include <type_traits>

#include "driver/CMOD_SIOM.h"

namespace {

// What an export answers when its work cannot complete: the answer it gives
// a null driver object (false, 0, 0xFFFFFFFF), but a result code says why.
template <typename Result>
constexpr Result onFailure(Result onNull) {
  if constexpr (std::is_same_v<Result, uint32_t>) {
    if (onNull == ED_RESULT_BAD_PARAM) return ED_RESULT_OUT_OF_MEMORY;
  }
  return onNull;
}

// The boundary: nothing thrown inside the module (an allocation's
// std::bad_alloc above all) reaches the host, written in C or in another
// C++ runtime. Free until something throws.
template <typename Result, typename Work>
Result guarded(Result failure, Work work) noexcept {
  try {
    return work();
  } catch (...) {
    return failure;
  }
}

// The one way an export reaches the driver object: a null driver object
// answers `onNull` and touches nothing; otherwise `call` runs, guarded. Each
// call is a virtual call, so the driver's overrides answer.
template <typename Result, typename Call>
Result forward(CEdDriver* driver, Result onNull, Call call) noexcept {
  if (driver == nullptr) return onNull;
  return guarded(onFailure(onNull), call);
}

}  // namespace

extern "C" {

// The object reaches the host only once it is initialised: a failure on the
// way stores nothing, frees what was made and returns ED_RESULT_OUT_OF_MEMORY.
uint32_t CreateDriver(CEdDriver** driver) {
  // A null location cannot receive the object: refuse before allocating.
  if (driver == nullptr) return ED_RESULT_BAD_PARAM;
  return guarded(ED_RESULT_OUT_OF_MEMORY, [&] {
    auto created = std::make_unique<CMOD_SIOM>();
    created->Initialize();
    *driver = created.release();
    return ED_RESULT_OK;
  });
}

// The object is deleted whatever Terminate does.
uint32_t ReleaseDriver(CEdDriver* driver) {
  return forward<uint32_t>(driver, 0xFFFFFFFF, [&] {
    const std::unique_ptr<CEdDriver> released(driver);
    released->Terminate();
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
