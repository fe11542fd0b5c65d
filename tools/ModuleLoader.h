// Loads a driver module by file name and finds its exports by name, the way
// the editor does. Used by the host programs and tests, never by the module.
// The one place that knows how each platform loads a library.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "tools/WideText.h"
#else
#include <dlfcn.h>
#endif

class ModuleLoader {
 public:
  explicit ModuleLoader(const std::string& path) {
#if defined(_WIN32)
    // The path is UTF-8, as every text of ours; Windows takes it in UTF-16, and
    // whole: a relative one would be looked for along the library search path.
    handle_ = ::LoadLibraryW(wide_text::fullPath(wide_text::toWide(path)).c_str());
    if (handle_ == nullptr) error_ = wide_text::systemMessage(::GetLastError());
#else
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = ::dlerror();
#endif
  }
  ~ModuleLoader() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    ::FreeLibrary(handle_);
#else
    ::dlclose(handle_);
#endif
  }
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The export of that name as a pointer to F, or null when the module lacks it.
  template <typename F>
  F* function(const char* name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(::GetProcAddress(handle_, name)));
#else
    return reinterpret_cast<F*>(::dlsym(handle_, name));
#endif
  }

 private:
#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};
