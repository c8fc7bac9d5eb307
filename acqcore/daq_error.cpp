/*
 * Implements the two exception classes: the printf-style constructors format their arguments
 * through FormatText into the stored message, the string constructors keep the text as given, and
 * what() hands out that message's buffer.
 */
#include "daq_error.h"

#include <cstdarg>

#include "FormatText.h"

using acqcore_detail::FormatText;

daq_error::daq_error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The argument list is consumed once here, between va_start and va_end.
    message_ = FormatText(fmt, args);
    va_end(args);
}

daq_error::daq_error(std::string message) : message_(std::move(message)) {}
daq_error::daq_error(const daq_error& other) = default;
daq_error& daq_error::operator=(const daq_error& other) = default;
daq_error::~daq_error() = default;

const char* daq_error::what() const noexcept
{
    // The pointer stays valid only while this object lives unchanged.
    return message_.c_str();
}

daq_warning::daq_warning(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    message_ = FormatText(fmt, args);
    va_end(args);
}

daq_warning::daq_warning(std::string message) : message_(std::move(message)) {}
daq_warning::daq_warning(const daq_warning& other) = default;
daq_warning& daq_warning::operator=(const daq_warning& other) = default;
daq_warning::~daq_warning() = default;

const char* daq_warning::what() const noexcept
{
    return message_.c_str();
}
