// Loading the module and creating its driver object, naming what is missing.
#include "tools/edhost/Module.h"

#include <type_traits>
#include <vector>

#include "tools/edhost/Report.h"

namespace edhost {

Module::Module(const std::string& path) : loader_(path) {
  if (!loader_.loaded()) {
    throw ModuleError("cannot load the module " + path + ": " + loader_.error());
  }
  std::vector<std::string> missing;
#define EDHOST_RESOLVE(name)                                                               \
  exports_.name = loader_.function<std::remove_pointer_t<decltype(exports_.name)>>(#name); \
  if (exports_.name == nullptr) missing.push_back(#name);
  EDHOST_EXPORTS(EDHOST_RESOLVE)
#undef EDHOST_RESOLVE
  if (missing.empty()) return;
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  throw ModuleError("the module " + path + " lacks the export" + (missing.size() > 1 ? "s " : " ") +
                    names);
}

Driver::Driver(const Module& module) : call(module.exports()) {
  if (call.CreateDriver(&object) != 0 || object == nullptr) {
    throw ModuleError("the module's CreateDriver gave no driver object");
  }
}

Driver::~Driver() { call.ReleaseDriver(object); }

}  // namespace edhost
