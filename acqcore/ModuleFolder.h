#pragma once

#include <string>

namespace acqcore_detail {

// acqcore's own folder with a trailing backslash, found through the module
// that holds this code (whatever its file is called), at any path length.
std::wstring AcqcoreFolder();

} // namespace acqcore_detail
