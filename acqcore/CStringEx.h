#pragma once

#include <string>
#include <vector>

#include "AcqcoreApi.h"

// The system's string: UTF-8 bytes in a std::string, with a UTF-16 view made
// on demand for the Windows calls. Copying one CStringEx to another keeps the
// text up to its first NUL only; a std::string hands over all of its bytes.
class ACQCORE_API CStringEx : public std::string
{
public:
    CStringEx();
    CStringEx(const CStringEx& other);
    CStringEx(const std::string& other);
    CStringEx(const char* text);
    CStringEx(const wchar_t* text);
    CStringEx(const std::wstring& text);
    virtual ~CStringEx();

    CStringEx& operator=(const CStringEx& other);
    CStringEx& operator=(const std::string& other);
    CStringEx& operator=(const char* text);
    CStringEx& operator=(const wchar_t* text);
    CStringEx& operator=(const std::wstring& text);

    // Valid until the next w_str call or the end of the object.
    const wchar_t* w_str();

    CStringEx& Upper();
    CStringEx& Lower();

    CStringEx Left(size_t n) const;
    CStringEx Mid(size_t pos, size_t n) const;
    CStringEx Right(size_t n) const;
    CStringEx LeftOfFirst(const std::string& s) const;
    CStringEx LeftOfLast(const std::string& s) const;
    CStringEx RightOfFirst(const std::string& s) const;
    CStringEx RightOfLast(const std::string& s) const;

    CStringEx& TrimLeft(const std::string& set);
    CStringEx& TrimRight(const std::string& set);
    CStringEx& Trim(const std::string& set);

    size_t Split(const std::string& sep, std::vector<CStringEx>& out, bool keepEmpty) const;

    // printf-style; at most 2047 characters are kept. Never pass outside text
    // as fmt: use "%s".
    int Format(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
    CStringEx& FormatEx(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));

private:
    std::wstring wide_;
};
