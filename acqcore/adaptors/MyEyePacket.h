#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

// One packet of a user-defined tracker: text of comma-separated numbers,
// taken up to its first zero byte and never past the bytes received. Every
// "," cuts a field, empty ones included, so that positions stay fixed:
// "1.5,,3" has the fields 1.5, empty and 3.
class MyEyePacket
{
public:
    MyEyePacket(const char* bytes, size_t length)
    {
        std::string text(bytes, length);
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        size_t start = 0;
        for (;;) {
            const size_t comma = text.find(',', start);
            fields_.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }

    // Field k as the C library reads a decimal number (leading white space
    // skipped, the number ends where it cannot go on: "3\r\n" reads 3),
    // narrowed to float. False for a missing field, one without a number,
    // or one out of the conversion's range.
    bool field(size_t k, float& value) const
    {
        if (k >= fields_.size())
            return false;
        const char* start = fields_[k].c_str();
        char* end = nullptr;
        errno = 0;
        const double read = std::strtod(start, &end);
        if (end == start || errno == ERANGE)
            return false;
        value = static_cast<float>(read);
        return true;
    }

    size_t fields() const { return fields_.size(); }

private:
    std::vector<std::string> fields_;
};
