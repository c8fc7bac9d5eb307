#pragma once

#include <windows.h>

#include <string>

#include "AcqcoreApi.h"

// Finding and loading the libraries that sit beside acqcore (its plug-ins,
// and the stimulus side's LED driver).
namespace acqcore_detail {

// acqcore's own folder with a trailing backslash, found through the module
// that holds this code (whatever its file is called), at any path length.
ACQCORE_API std::wstring AcqcoreFolder();

// A full path the loader accepts at any length: past MAX_PATH it takes the
// \\?\ form (\\?\UNC\ for a share).
std::wstring LoaderPath(const std::wstring& path);

// Loads folder + file by its full path, with that folder searched first for
// what the library imports (its vendor libraries beside it); null when it
// cannot be loaded.
ACQCORE_API HMODULE LoadModuleFrom(const std::wstring& folder, const std::wstring& file);

} // namespace acqcore_detail
