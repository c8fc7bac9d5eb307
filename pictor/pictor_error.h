#pragma once
// The stimulus side's exceptions. Both carry only their message text, which
// is built printf-style into a 2048-byte buffer (at most 2047 characters),
// exactly as the script sees it.
#include <exception>
#include <string>

class pictor_error : public std::exception {
public:
  explicit pictor_error(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
  const char* what() const noexcept override { return message_.c_str(); }

protected:
  pictor_error() = default;
  std::string message_;
};

// A warning reaches MATLAB as a warning only through gateway index 11;
// everywhere else it is an error like any other.
class pictor_warning : public pictor_error {
public:
  explicit pictor_warning(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
};
