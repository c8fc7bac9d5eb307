#pragma once
// The stimulus library keeps its texts (file names among them) in UTF-8;
// Windows speaks UTF-16. Neither conversion throws: a sequence that is not
// valid becomes U+FFFD, so a bad name fails where it is used, with its own
// message.
#include <string>

namespace pictor_detail {

std::string Utf8(const wchar_t* text);  // null gives ""
std::wstring Wide(const std::string& text);

}  // namespace pictor_detail
