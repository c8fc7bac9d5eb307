/*
 * Builds the message text of pictor_error and pictor_warning: each constructor passes its
 * printf-style format and arguments to one shared formatter.
 */
#include "pictor_error.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string FormatMessageText(const char* format, va_list args) {
  char buffer[2048];
  // A null format formats as empty, output past 2047 characters is cut off, and a formatting
  // failure leaves the message empty.
  int n = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  if (n < 0) return std::string();
  return std::string(buffer);
}

}  // namespace

pictor_error::pictor_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message_ = FormatMessageText(format, args);
  va_end(args);
}

pictor_warning::pictor_warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message_ = FormatMessageText(format, args);
  va_end(args);
}
