// Notification by "GZX_message": the shared layered-application list, this
// process's message targets, its buffering thread and its callbacks.
#pragma once

#include <windows.h>

#include "Locks.h"

namespace gzx {

// Guards the shared layered-application list across processes; the one-time
// set-up of the shared section, which clears that list, runs under it too.
const NamedMutex& LayeredListMutex();

void RegisterWindowClasses();
void UnregisterWindowClasses();

}  // namespace gzx
