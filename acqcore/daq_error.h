#pragma once

#include <exception>
#include <string>

#include "AcqcoreApi.h"

// The exceptions of the acquisition side. They carry only their message:
// the gateway turns daq_error into a MATLAB error and daq_warning into a
// MATLAB warning. The printf-style constructors keep at most 2047
// characters; outside text goes in through "%s" or the std::string form.
class ACQCORE_API daq_error : public std::exception
{
public:
    explicit daq_error(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
    explicit daq_error(std::string message);
    daq_error(const daq_error& other);
    daq_error& operator=(const daq_error& other);
    ~daq_error() override;
    const char* what() const noexcept override;

private:
    std::string message_;
};

class ACQCORE_API daq_warning : public std::exception
{
public:
    explicit daq_warning(const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
    explicit daq_warning(std::string message);
    daq_warning(const daq_warning& other);
    daq_warning& operator=(const daq_warning& other);
    ~daq_warning() override;
    const char* what() const noexcept override;

private:
    std::string message_;
};
