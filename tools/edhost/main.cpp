// edhost: loads the driver module by file name, as the editor does, and shows
// what the editor would learn from it.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/exports.h"
#include "host/ModuleLoader.h"

namespace {

std::string toUtf8(const u16char* text) {
  std::string out;
  for (; *text != u'\0'; ++text) {
    const char32_t c = *text;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string moduleBeside(const char* argv0) {
  std::string path(argv0);
  const auto slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/MOD_SIOM.w32";
}

int info(const std::string& modulePath) {
  ModuleLoader module(modulePath);
  if (!module.loaded()) {
    std::fprintf(stderr, "edhost: %s\n", module.error().c_str());
    return 3;
  }
  auto create = module.function<decltype(CreateDriver)>("CreateDriver");
  auto release = module.function<decltype(ReleaseDriver)>("ReleaseDriver");
  auto getProperty = module.function<decltype(GetProperty)>("GetProperty");
  if (create == nullptr || release == nullptr || getProperty == nullptr) {
    std::fprintf(stderr, "edhost: %s lacks an export\n", modulePath.c_str());
    return 3;
  }
  CEdDriver* driver = nullptr;
  create(&driver);
  static const char16_t* const keys[] = {u"name",           u"dllname",        u"id",
                                         u"makername",      u"vendername",     u"version",
                                         u"runtimeversion", u"attestationkey", u"stringmode",
                                         u"deviceitemsize", u"systemdeviceinfo"};
  for (const char16_t* key : keys) {
    char16_t value[256];
    const uint32_t result = getProperty(driver, key, value, 256);
    std::printf("%-17s %s\n", toUtf8(key).c_str(), result == 0 ? toUtf8(value).c_str() : "(none)");
  }
  release(driver);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "tour";
  if (command != "tour" && command != "info") {
    std::fprintf(stderr, "usage: edhost [tour|info]\n");
    return 2;
  }
  return info(moduleBeside(argv[0]));
}
