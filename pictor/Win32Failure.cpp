/*
 * Turns a failed Windows call into a thrown std::runtime_error whose text joins a short source
 * tag, the line, the call and the system's message for its code.
 */
#include "Win32Failure.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

// Example: "C:\src\Foo.cpp" is cut after its last slash, then at its last dot, giving
// "pictor/Foo"; a null file gives "pictor/".
std::string PictorSourcePath(const char* file) {
  std::string name = file ? file : "";
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return "pictor/" + name;
}

void ReportWin32Failure(const char* sourcePath, int line, const char* call, DWORD code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                 reinterpret_cast<char*>(&text), 0, nullptr);
  // Frees the system's message buffer even though the throw below leaves the function.
  std::unique_ptr<char, decltype(&LocalFree)> owned(text, &LocalFree);
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, "%s, Line %d, %s: %s (code: 0x%x)", sourcePath, line, call,
                text ? text : "", static_cast<unsigned>(code));
  throw std::runtime_error(buffer);
}
