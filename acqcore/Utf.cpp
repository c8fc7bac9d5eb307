/*
 * Converts between UTF-8 and UTF-16 one code point at a time: each sequence is decoded to a 32-bit
 * value, checked, then re-encoded. Any invalid input throws from BadConversion, so a caller never
 * receives a partial string.
 */
#include "Utf.h"

#include <stdexcept>

namespace acqcore_detail {

namespace {

[[noreturn]] void BadConversion()
{
    throw std::range_error("bad conversion");
}

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

std::wstring Utf8ToUtf16(const std::string& text)
{
    std::wstring out;
    // No code point takes more UTF-16 units than UTF-8 bytes (a 4-byte form gives 2 units), so the
    // output never outgrows this reservation.
    out.reserve(text.size());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        char32_t c;
        size_t extra;
        char32_t least;
        // The lead byte fixes the number of continuation bytes and the least code point that
        // length may carry; a stray continuation byte or a lead of 0xF8 or above throws.
        if (lead < 0x80) { c = lead; extra = 0; least = 0; }
        else if ((lead & 0xE0) == 0xC0) { c = lead & 0x1F; extra = 1; least = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { c = lead & 0x0F; extra = 2; least = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { c = lead & 0x07; extra = 3; least = 0x10000; }
        else BadConversion();
        // i < size keeps size - i - 1 from wrapping; a 2-byte lead as the last byte gives 0 < 1
        // and throws.
        if (size - i - 1 < extra)
            BadConversion();
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                BadConversion();
            c = (c << 6) | (next & 0x3F);
        }
        // c < least rejects overlong forms: C0 80 decodes to 0, below 0x80.
        if (c < least || c > 0x10FFFF || IsSurrogate(c))
            BadConversion();
        i += extra + 1;
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600, giving high unit 0xD83D and low unit 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const wchar_t* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // Going through char16_t reads each wchar_t as an unsigned 16-bit unit.
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length)
                BadConversion();
            char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF)
                BadConversion();
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // A low surrogate with no high surrogate before it is unpaired.
            BadConversion();
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace acqcore_detail
