#pragma once
// Reports a failed Windows call of the GDI graphics: the system's own text
// for the code, where it happened, and the call, thrown as a standard
// exception (not a pictor_error) so the gateway shows it as is.
#include <windows.h>

#include <string>

// "pictor/" followed by the base name of a source file without extension.
std::string PictorSourcePath(const char* file);

[[noreturn]] void ReportWin32Failure(const char* sourcePath, int line, const char* call, DWORD code);

#define PICTOR_WIN32_FAILURE(call, code) \
  ReportWin32Failure(PictorSourcePath(__FILE__).c_str(), __LINE__, (call), (code))
