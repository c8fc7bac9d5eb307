#pragma once

#include <string>

namespace acqcore_detail {

// acqcore's own folder with a trailing backslash, found through the module
// that holds this code (whatever its file is called), at any path length.
std::wstring AcqcoreFolder();

// A full path the loader accepts at any length: past MAX_PATH it takes the
// \\?\ form (\\?\UNC\ for a share).
std::wstring LoaderPath(const std::wstring& path);

} // namespace acqcore_detail
