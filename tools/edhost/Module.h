// The driver module as edhost sees it: loaded by file name, its exports found
// by name, and one driver object created and released through them.
#pragma once

#include <string>

#include "driver/exports.h"
#include "tools/ModuleLoader.h"

namespace edhost {

// Every export of the module, from its list; each command may use any of them.
struct Exports {
#define MOD_SIOM_FORWARD(result, name, params, onNull, call) decltype(&::name) name = nullptr;
#define MOD_SIOM_OWN(result, name, params) decltype(&::name) name = nullptr;
#include "driver/exports.def"
#undef MOD_SIOM_FORWARD
#undef MOD_SIOM_OWN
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
