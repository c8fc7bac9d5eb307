/*
 * Converts between UTF-16 and UTF-8 with the Win32 code-page calls, each in two passes: one
 * measures the output, one fills it.
 */
#include "Utf8.h"

#include <windows.h>

#include <cwchar>

namespace pictor_detail {

std::string Utf8(const wchar_t* text) {
  if (!text || !*text) return std::string();
  // The explicit length keeps the terminating null out of the count, so the result has no trailing
  // '\0'.
  const int length = static_cast<int>(std::wcslen(text));
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  // A failed measuring pass gives an empty string, not an error.
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &out[0], n);
  return out;
}

}  // namespace pictor_detail
