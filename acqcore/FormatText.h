#pragma once

#include <cstdarg>
#include <string>

// acqcore-internal: printf-style formatting into a 2048-byte heap buffer,
// keeping at most 2047 characters whatever the formatter reports.
namespace acqcore_detail {

constexpr size_t kFormatBufferSize = 2048;

std::string FormatText(const char* fmt, va_list args);

} // namespace acqcore_detail
