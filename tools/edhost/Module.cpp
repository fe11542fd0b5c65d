// Loading the module and creating its driver object, naming what is missing.
#include "tools/edhost/Module.h"

#include <filesystem>
#include <type_traits>
#include <vector>

#include "tools/edhost/Report.h"

namespace edhost {
namespace {

// A bare file name is the file in the current folder, as a user means it; the
// loader would search the system's library folders for it instead.
std::string loadablePath(const std::string& path) {
  return std::filesystem::path(path).has_parent_path() ? path : "./" + path;
}

}  // namespace

Module::Module(const std::string& path) : loader_(loadablePath(path)) {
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
