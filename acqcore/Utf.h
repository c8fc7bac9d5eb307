#pragma once

#include <string>

// acqcore-internal: strict UTF-8 <-> UTF-16 conversion. An invalid sequence
// (bad lead or continuation byte, overlong form, encoded surrogate, a code
// point above U+10FFFF, an unpaired surrogate) throws std::range_error
// "bad conversion".
namespace acqcore_detail {

std::wstring Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const wchar_t* text, size_t length);

} // namespace acqcore_detail
