// The driver module as edhost sees it: loaded by file name, its exports found
// by name, and one driver object created and released through them.
#pragma once

#include <string>

#include "driver/exports.h"
#include "host/ModuleLoader.h"

namespace edhost {

// Every export edhost calls; each command may use any of them.
#define EDHOST_EXPORTS(X)                                                                       \
  X(CreateDriver)                                                                               \
  X(ReleaseDriver)                                                                              \
  X(GetProperty)                                                                                \
  X(SetProperty)                                                                                \
  X(EnumConnectTypeCount)                                                                       \
  X(EnumConnectType) X(MaxPortConfigSize) X(MaxPlcConfigSize) X(StringToDeviceItem)             \
      X(DeviceItemToString) X(GetFirstAddress) X(GetLastAddress) X(GetDeviceItemFromOffset)     \
          X(CompareDeviceItem) X(GetDeviceMapHeader) X(DeviceMapToDeviceItem) X(CVT_Initialize) \
              X(CVT_Shutdown) X(CVT_GetPortSetting) X(CVT_GetNumOfNodes) X(CVT_GetNodeSetting)  \
                  X(CVT_OldStringToNewString) X(CVT_GetNumOfWarnings) X(CVT_GetWarningMessages)

struct Exports {
#define EDHOST_EXPORT_MEMBER(name) decltype(&::name) name = nullptr;
  EDHOST_EXPORTS(EDHOST_EXPORT_MEMBER)
#undef EDHOST_EXPORT_MEMBER
};

// A loaded module with all of edhost's exports resolved; ModuleError otherwise.
class Module {
 public:
  explicit Module(const std::string& path);
  const Exports& exports() const { return exports_; }

 private:
  ModuleLoader loader_;
  Exports exports_;
};

// One driver object, from CreateDriver to ReleaseDriver. `call` reaches the
// exports; `object` is also called directly for the hooks and display
// operations the editor reaches as virtual operations.
class Driver {
 public:
  explicit Driver(const Module& module);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  const Exports& call;
  CEdDriver* object = nullptr;
};

}  // namespace edhost
