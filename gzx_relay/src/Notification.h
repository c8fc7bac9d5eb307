// Notification by "GZX_message": the shared layered-application list, this
// process's message targets, its buffering thread and its callbacks.
#pragma once

#include <windows.h>

namespace gzx {

void RegisterWindowClasses();
void UnregisterWindowClasses();

}  // namespace gzx
