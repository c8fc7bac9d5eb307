/*
 * Moves texts between MATLAB char arrays and UTF-8: reading goes through MATLAB's UTF-8 reader,
 * and writing converts to UTF-16 and copies the units into a new char array.
 */
#include "MexText.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace stimgate {

CStringEx text_of(const mxArray* array) {
  if (!array || !mxIsChar(array)) return CStringEx();
  char* text = mxArrayToUTF8String(array);
  if (!text) return CStringEx();
  CStringEx out{std::string(text)};
  mxFree(text);
  return out;
}

MxArray text_array(const std::string& utf8) {
  std::wstring units;
  if (!utf8.empty()) {
    // A first call only counts the UTF-16 units; a count of 0 leaves the text empty, so the array
    // is 0 x 0.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    units.resize(size_t(n > 0 ? n : 0));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), units.data(), n);
  }
  const mwSize dims[2] = {units.empty() ? 0u : 1u, units.size()};
  MxArray a(mxCreateCharArray(2, dims));
  if (!a) throw std::bad_alloc();
  static_assert(sizeof(mxChar) == sizeof(wchar_t), "mxChar is one UTF-16 code unit");
  if (!units.empty()) std::memcpy(mxGetChars(a.get()), units.data(), units.size() * sizeof(mxChar));
  return a;
}

}  // namespace stimgate
