// UTF-8, the text of every program of ours, to and from the UTF-16 of
// Windows' own calls, and a Windows error code in words. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace wide_text {

// The UTF-16 form of a UTF-8 text; bytes that are no UTF-8 become U+FFFD.
inline std::wstring toWide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), units);
  return text;
}

// The UTF-8 form of a UTF-16 text; false (and `utf8` untouched) for a lone surrogate.
inline bool toUtf8(const std::wstring& text, std::string& utf8) {
  if (text.empty()) {
    utf8.clear();
    return true;
  }
  const int size = static_cast<int>(text.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr,
                                          0, nullptr, nullptr);
  if (bytes == 0) return false;
  std::string converted(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, converted.data(), bytes,
                        nullptr, nullptr);
  utf8 = std::move(converted);
  return true;
}

// The whole path of a file named relative to the current folder, '/' read as '\\'.
inline std::wstring fullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// "Access is denied. (error 5)": the system's own sentence for the code, and the code.
inline std::string systemMessage(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  std::string sentence;
  if (text.empty() || !toUtf8(text, sentence)) sentence = "Unknown error.";
  return sentence + " (error " + std::to_string(error) + ")";
}

}  // namespace wide_text
