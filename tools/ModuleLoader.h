// Loads a driver module by file name and finds its exports by name, the way
// the editor does. Used by the host programs and tests, never by the module.
// The one place that knows how each platform loads a library.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

class ModuleLoader {
 public:
  explicit ModuleLoader(const std::string& path) {
#if defined(_WIN32)
    handle_ = ::LoadLibraryA(path.c_str());
    if (handle_ == nullptr)
      error_ = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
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
