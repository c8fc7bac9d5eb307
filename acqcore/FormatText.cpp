#include "FormatText.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace acqcore_detail {

std::string FormatText(const char* fmt, va_list args)
{
    if (!fmt)
        return std::string();
    std::vector<char> buffer(kFormatBufferSize, '\0');
    int written = vsnprintf(buffer.data(), buffer.size(), fmt, args);
    // The C99 formatter reports the length it wanted, not what it stored, and
    // a failed conversion reports -1: only trust what is really in the buffer.
    size_t length;
    if (written < 0)
        length = strnlen(buffer.data(), kFormatBufferSize - 1);
    else
        length = std::min<size_t>(static_cast<size_t>(written), kFormatBufferSize - 1);
    return std::string(buffer.data(), length);
}

} // namespace acqcore_detail
