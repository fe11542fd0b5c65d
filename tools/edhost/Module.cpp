// Loading the module and creating its driver object, naming what is missing.
#include "tools/edhost/Module.h"

#include <filesystem>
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
  const auto resolve = [&]<typename F>(F*& function, const char* name) {
    function = loader_.function<F>(name);
    if (function == nullptr) missing.push_back(name);
  };
#define MOD_SIOM_FORWARD(result, name, params, onNull, call) resolve(exports_.name, #name);
#define MOD_SIOM_OWN(result, name, params) resolve(exports_.name, #name);
#include "driver/exports.def"
#undef MOD_SIOM_FORWARD
#undef MOD_SIOM_OWN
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
