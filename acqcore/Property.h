#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "CStringEx.h"

// A named value: a numeric matrix, a text or a cell of texts (kinds 3 and 4
// encode structures and lists in texts for the adaptors' information lists).
// Header-inline: every module that uses it compiles its own.
//
// The text-with-kind constructor takes a Kind, not a plain number, so that
// Property("Rate", 5) stays a named number and never turns into a text.
class Property
{
public:
    enum Kind : uint32_t {
        Numeric = 0,
        Text = 1,
        TextCell = 2,
        StructTexts = 3,
        ListTexts = 4,
    };

    CStringEx name;
    uint32_t type = 0;
    size_t rows = 0;
    size_t cols = 0;
    bool updated = true;
    std::vector<double> numbers;
    std::vector<CStringEx> strings;

    Property() {}
    Property(double value) : rows(1), cols(1), numbers{value} {}
    Property(int value) : rows(1), cols(1), numbers{static_cast<double>(value)} {}

    Property(const CStringEx& n, double value) : name(n), rows(1), cols(1), numbers{value} {}
    Property(const CStringEx& n, bool value) : name(n), rows(1), cols(1), numbers{value ? 1.0 : 0.0} {}
    Property(const CStringEx& n, int32_t value) : name(n), rows(1), cols(1), numbers{static_cast<double>(value)} {}
    Property(const CStringEx& n, uint16_t value) : name(n), rows(1), cols(1), numbers{static_cast<double>(value)} {}
    Property(const CStringEx& n, uint32_t value) : name(n), rows(1), cols(1), numbers{static_cast<double>(value)} {}

    Property(const CStringEx& text) : type(1), rows(1), cols(1), strings{text} {}
    Property(const char* text, Kind kind) : type(kind), rows(1), cols(1), strings{CStringEx(text)} {}
    Property(const CStringEx& n, const CStringEx& text, uint32_t kind = 1)
        : name(n), type(kind), rows(1), cols(1), strings{text} {}
    Property(const CStringEx& n, const char* text, uint32_t kind = 1)
        : name(n), type(kind), rows(1), cols(1), strings{CStringEx(text)} {}

    // rows and cols both 0 mean a row vector of all the values.
    Property(const std::vector<double>& values, size_t r = 0, size_t c = 0)
        : rows(r), cols(c), numbers(values)
    {
        if (rows == 0 && cols == 0) {
            rows = 1;
            cols = values.size();
        }
    }
    Property(const std::vector<CStringEx>& texts, size_t r) : type(2), rows(r), cols(1), strings(texts) {}
    Property(const CStringEx& n, const std::vector<double>& values, size_t r, size_t c)
        : name(n), rows(r), cols(c), numbers(values) {}
    Property(const CStringEx& n, const std::vector<CStringEx>& texts, size_t r, size_t c, uint32_t kind = 2)
        : name(n), type(kind), rows(r), cols(c), strings(texts) {}

    Property(const Property&) = default;
    Property& operator=(const Property&) = default;

    // The value alone: name and updated are not compared, and a NaN is
    // never equal to anything, so a setter always sees a NaN as new.
    bool operator==(const Property& other) const
    {
        return type == other.type && rows == other.rows && cols == other.cols &&
               numbers == other.numbers && stringsEqual(other);
    }
    bool operator!=(const Property& other) const { return !(*this == other); }

    double scalar() const
    {
        return numbers.empty() ? std::numeric_limits<double>::quiet_NaN() : numbers.front();
    }

    CStringEx text() const
    {
        return strings.empty() ? CStringEx() : CStringEx(strings.front().c_str());
    }

private:
    bool stringsEqual(const Property& other) const
    {
        if (strings.size() != other.strings.size())
            return false;
        for (size_t i = 0; i < strings.size(); ++i) {
            if (static_cast<const std::string&>(strings[i]) != static_cast<const std::string&>(other.strings[i]))
                return false;
        }
        return true;
    }
};
