/*
 * Finds a two-character option anywhere in the argument text by plain substring search, and
 * optionally reads the word that follows it.
 */
#include "CommandLine.h"
#include <algorithm>

namespace {
constexpr size_t kFieldCharacters = 80;
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool FindOption(const std::string& arguments, const char* option, std::string* value) {
  const size_t at = arguments.find(option);
  if (at == std::string::npos) return false;
  if (value) {
    // Skips the two option characters, then any blanks; for "-p  5000 -c" the value is "5000".
    size_t p = at + 2;
    while (p < arguments.size() && IsBlank(arguments[p])) ++p;
    size_t end = p;
    while (end < arguments.size() && !IsBlank(arguments[end])) ++end;
    *value = arguments.substr(p, std::min(end - p, kFieldCharacters));
  }
  return true;
}
