// Starting the tracker application (or any program) from its home folder.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Relay.h"
#include "Texts.h"

using namespace gzx;

extern "C" int GZX_LaunchApp(const char* program, const char* arguments) {
  if (!program) program = "";
  if (!arguments) arguments = "";
  char path[512];
  // A colon marks a full path. Otherwise the program is joined to the home folder with "/", so
  // p.exe becomes HOME/p.exe.
  if (std::strchr(program, ':')) {
    std::snprintf(path, sizeof path, "%s", program);
  } else {
    char home[sizeof Shared().homeFolder];
    GZX_GetOculantHomeFolder(home);
    std::snprintf(path, sizeof path, "%s/%s", home, program);
  }
  char commandLine[512];
  // The "$" token fills the place where a program reads its own name, so the arguments follow it.
  std::snprintf(commandLine, sizeof commandLine, "$ %s", arguments);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // With the path given explicitly, no search path is used, and no handles are inherited.
  const BOOL created = CreateProcessA(path, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                                      nullptr, nullptr, &startup, &info);
  if (created) {
    // Both handles are closed at once because the started program is neither waited for nor
    // tracked.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  // The box shows on failure, or on success when debugFlag is set.
  if (!created || Shared().debugFlag) {
    // Room for either heading, both texts and the joint between them.
    char message[std::max(sizeof text::kLaunchFailed, sizeof text::kLaunchVerbose) + sizeof path +
                 sizeof commandLine + 2];
    std::snprintf(message, sizeof message, "%s%s\n %s", created ? text::kLaunchVerbose : text::kLaunchFailed, path,
                  commandLine);
    ShowBox(GetFocus(), message, text::kLaunchCaption, MB_SYSTEMMODAL);
  }
  return created ? 1 : 0;
}

extern "C" int GZX_LaunchOculant(void) {
  // The launch result is ignored, so this always returns 1.
  GZX_LaunchApp(text::kOculantProgram, "");
  return 1;
}
