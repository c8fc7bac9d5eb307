/*
 * Implements a std::string subclass that holds narrow text. Wide input is converted with
 * Utf16ToUtf8 on construction and assignment, and w_str converts back into a member buffer. Null C
 * strings become empty text. Left, Mid and Right take pieces by position. The Of helpers cut at a
 * found separator and return the whole text when it is absent. Trim and Split work against sets
 * and separators the caller gives. Format and FormatEx replace the text with printf-style output.
 */
#include "CStringEx.h"

#include <cctype>
#include <cstdarg>
#include <cwchar>
#include <stdexcept>

#include "FormatText.h"
#include "Utf.h"

using acqcore_detail::FormatText;
using acqcore_detail::Utf16ToUtf8;
using acqcore_detail::Utf8ToUtf16;

CStringEx::CStringEx() = default;

// A copy takes the text as a C string, so it ends at the first NUL.
CStringEx::CStringEx(const CStringEx& other) : std::string(other.c_str()) {}

CStringEx::CStringEx(const std::string& other) : std::string(other) {}

CStringEx::CStringEx(const char* text) : std::string(text ? text : "") {}

// wcslen gives the length, so conversion stops at the first NUL; a null pointer gives empty text.
CStringEx::CStringEx(const wchar_t* text)
    : std::string(text ? Utf16ToUtf8(text, wcslen(text)) : std::string())
{
}

// The wstring's own size is passed, so NULs inside it reach the converter.
CStringEx::CStringEx(const std::wstring& text) : std::string(Utf16ToUtf8(text.data(), text.size())) {}

CStringEx::~CStringEx() = default;

CStringEx& CStringEx::operator=(const CStringEx& other)
{
    // Self-assignment is skipped; any other copy ends at the first NUL, as the copy constructor
    // does.
    if (this != &other)
        std::string::operator=(other.c_str());
    return *this;
}

CStringEx& CStringEx::operator=(const std::string& other)
{
    std::string::operator=(other);
    return *this;
}

CStringEx& CStringEx::operator=(const char* text)
{
    std::string::operator=(text ? text : "");
    return *this;
}

CStringEx& CStringEx::operator=(const wchar_t* text)
{
    std::string::operator=(text ? Utf16ToUtf8(text, wcslen(text)) : std::string());
    return *this;
}

CStringEx& CStringEx::operator=(const std::wstring& text)
{
    std::string::operator=(Utf16ToUtf8(text.data(), text.size()));
    return *this;
}

const wchar_t* CStringEx::w_str()
{
    // The text is converted afresh on each call into wide_, so the next call may invalidate a
    // pointer returned earlier.
    wide_ = Utf8ToUtf16(*this);
    return wide_.c_str();
}

CStringEx& CStringEx::Upper()
{
    // Casting through unsigned char keeps bytes above 0x7F from reaching toupper as negative
    // values; each byte is mapped on its own.
    for (char& c : *this)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return *this;
}

CStringEx& CStringEx::Lower()
{
    for (char& c : *this)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return *this;
}

CStringEx CStringEx::Left(size_t n) const
{
    // substr clamps n to what remains, so Left(100) of "abc" gives "abc".
    return CStringEx(substr(0, n));
}

CStringEx CStringEx::Mid(size_t pos, size_t n) const
{
    // Scripts and adaptors match this text, so it is thrown here rather than
    // left to the library's own wording.
    if (pos > size())
        throw std::out_of_range("invalid string position");
    // pos equal to size() passes the check above and yields empty text.
    return CStringEx(substr(pos, n));
}

CStringEx CStringEx::Right(size_t n) const
{
    // When n is at or past the length, the whole text is copied, so size() - n below cannot wrap.
    // Right(2) of "abcde" gives "de".
    if (n >= size())
        return CStringEx(static_cast<const std::string&>(*this));
    return CStringEx(substr(size() - n));
}

CStringEx CStringEx::LeftOfFirst(const std::string& s) const
{
    // Example: for "a.b.c" with ".", LeftOfFirst gives "a" and LeftOfLast gives "a.b".
    size_t pos = find(s);
    return pos == npos ? CStringEx(static_cast<const std::string&>(*this)) : CStringEx(substr(0, pos));
}

CStringEx CStringEx::LeftOfLast(const std::string& s) const
{
    size_t pos = rfind(s);
    return pos == npos ? CStringEx(static_cast<const std::string&>(*this)) : CStringEx(substr(0, pos));
}

CStringEx CStringEx::RightOfFirst(const std::string& s) const
{
    // The separator's own length is skipped, so "a.b.c" gives "b.c" here and "c" from RightOfLast.
    size_t pos = find(s);
    return pos == npos ? CStringEx(static_cast<const std::string&>(*this)) : CStringEx(substr(pos + s.size()));
}

CStringEx CStringEx::RightOfLast(const std::string& s) const
{
    size_t pos = rfind(s);
    return pos == npos ? CStringEx(static_cast<const std::string&>(*this)) : CStringEx(substr(pos + s.size()));
}

CStringEx& CStringEx::TrimLeft(const std::string& set)
{
    // find_first_not_of gives npos when every character is in the set; clamping to size() then
    // erases all of it.
    erase(0, std::min(find_first_not_of(set), size()));
    return *this;
}

CStringEx& CStringEx::TrimRight(const std::string& set)
{
    size_t last = find_last_not_of(set);
    // npos means every character is in the set, so erase(0) empties the text. For " ab " with " ",
    // last is 2 and erase(3) drops only the trailing space.
    erase(last == npos ? 0 : last + 1);
    return *this;
}

CStringEx& CStringEx::Trim(const std::string& set)
{
    // An empty set removes nothing, since then no character is in it.
    return TrimRight(set).TrimLeft(set);
}

size_t CStringEx::Split(const std::string& sep, std::vector<CStringEx>& out, bool keepEmpty) const
{
    // An empty separator never advances the search: the whole text is the
    // one piece.
    size_t first = sep.empty() ? npos : find(sep);
    // The result counts separators found, not pieces, so this case returns 0. The whole text is
    // appended even when it is empty and keepEmpty is false.
    if (first == npos) {
        out.push_back(CStringEx(static_cast<const std::string&>(*this)));
        return 0;
    }
    std::vector<size_t> positions;
    // Each search restarts after the previous match, so matches never overlap: "aaa" split on "aa"
    // finds only position 0.
    for (size_t pos = first; pos != npos; pos = find(sep, pos + sep.size()))
        positions.push_back(pos);

    // Pieces are appended to out without clearing it first.
    auto append = [&](size_t from, size_t to) {
        if (keepEmpty || to > from)
            out.push_back(CStringEx(substr(from, to - from)));
    };
    // Example: "a,,b" on "," finds positions 1 and 2. With keepEmpty this gives "a", "" and "b";
    // without it, "a" and "b". Either way 2 is returned.
    append(0, positions.front());
    for (size_t k = 1; k < positions.size(); ++k)
        append(positions[k - 1] + sep.size(), positions[k]);
    append(positions.back() + sep.size(), size());
    return positions.size();
}

int CStringEx::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = FormatText(fmt, args);
    va_end(args);
    // The formatted text replaces the whole string, and its length in chars is returned as an int.
    std::string::operator=(std::move(text));
    return static_cast<int>(size());
}

CStringEx& CStringEx::FormatEx(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = FormatText(fmt, args);
    va_end(args);
    // Same as Format, but returns the string itself so calls can be chained.
    std::string::operator=(std::move(text));
    return *this;
}
