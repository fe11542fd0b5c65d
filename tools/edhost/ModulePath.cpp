// The module edhost loads by default, found from the running executable's
// own path: argv[0] may be a bare name found on the PATH, or a link.
#include "tools/edhost/ModulePath.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tools/edhost/Text.h"

namespace edhost {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleFile = "MOD_SIOM.w32";

// The executable's path, empty when the system does not tell it.
fs::path executablePath() {
#ifdef _WIN32
  // Windows paths reach 32767 units; a truncated answer fills the buffer.
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::wstring buffer(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return fs::path(buffer.substr(0, length));
  }
  return {};
#else
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : path;
#endif
}

}  // namespace

std::string defaultModulePath() {
  try {
    const fs::path folder = executablePath().parent_path();
    const fs::path beside = folder / kModuleFile;
#ifdef EDHOST_INSTALLED_MODULE
    // The build names the installed place relative to the installed
    // executable, so it holds under any prefix the tree is installed to.
    const fs::path installed = (folder / EDHOST_INSTALLED_MODULE).lexically_normal();
    std::error_code error;
    if (!fs::exists(beside, error) && fs::exists(installed, error)) return pathText(installed);
#endif
    // UTF-8, as the loader takes it: string() would give Windows' code page.
    return pathText(beside);
  } catch (const std::exception&) {
    // A path the narrow text cannot hold: the module in the current folder,
    // which the loader then names in its message when it is not there.
    return kModuleFile;
  }
}

}  // namespace edhost
