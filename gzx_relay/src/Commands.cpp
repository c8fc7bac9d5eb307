// The command channel to the command target window, and the status items.
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Locks.h"
#include "Relay.h"
#include "Texts.h"

using namespace gzx;

namespace {

// The message kind travels in the high 16 bits of wParam and the low 16 bits stay zero, the same
// packing the status broadcast uses.
constexpr WPARAM kCommandWParam = GZX_MSG_Command << 16;
constexpr DWORD kSendTimeoutMs = 5000;
// A holder keeps the command lock for at most one delivery (5 s).
constexpr DWORD kCommandLockWaitMs = kSendTimeoutMs + 1000;

// Named, so every process that loads the library shares it: it serializes writes to the one shared
// command buffer across processes.
NamedMutex g_commandMutex(text::kCommandMutex);
// Zero until the first send with a target registers the message name. Two threads racing here both
// get the same id, because registering the same name returns the same value.
std::atomic<UINT> g_senderMessageId{0};
// Limits the "no target" box to one until a send finds a target again and clears the flag.
std::atomic<bool> g_errorShown{false};

// Truncates to the buffer size minus one and always terminates it. A null command leaves an empty
// string, and memmove tolerates a source that overlaps the buffer.
void CopyCommand(const char* command) {
  char* buffer = Shared().command;
  // A caller may pass the shared buffer itself, for example to resend the last command. There is
  // nothing to copy then.
  if (command == buffer) return;
  const size_t n = command ? strnlen(command, sizeof Shared().command - 1) : 0;
  std::memmove(buffer, command ? command : "", n);
  buffer[n] = '\0';
}

// Indexed by GZX_ParseType, so entry 6 is PARSE_ERROR_UnknownCommand and entry 12 is PARSE_TAIL.
constexpr const char* kParseNames[15] = {"PARSE_HEAD",
                                         "PARSE_OK",
                                         "PARSE_ACTION",
                                         "PARSE_END",
                                         "PARSE_COMMENT",
                                         "PARSE_ERROR_HEAD",
                                         "PARSE_ERROR_UnknownCommand",
                                         "PARSE_ERROR_MissingParameter",
                                         "PARSE_ERROR_EmptyLine",
                                         "PARSE_ERROR_SendMessageTimeOut",
                                         "PARSE_ERROR_IllegalParameter",
                                         "PARSE_ERROR_ParserIsNotRunning",
                                         "PARSE_TAIL",
                                         "",
                                         ""};

}  // namespace

// Stored in the shared section, so a target set by one process receives the commands sent from
// every process. Returns its argument unchanged.
extern "C" HWND GZX_SetCommandTargetWindow(HWND window) {
  Shared().commandTarget = FromHwnd(window);
  return window;
}

// The copy into the shared buffer and its delivery are one step under a
// named mutex: two processes sending at once would otherwise overwrite each
// other's command before the target has read it.
extern "C" int GZX_SendCommandString(const char* command) {
  // Waits up to 6 s for the lock. Not getting it returns 10, the same code as a delivery timeout.
  NamedMutexHold hold(g_commandMutex, kCommandLockWaitMs);
  if (!hold.owned()) return 10;
  CopyCommand(command);
  const HWND target = ToHwnd(Shared().commandTarget);
  if (target) {
    g_errorShown = false;
    if (!g_senderMessageId) g_senderMessageId = RegisterWindowMessageA(text::kMessageName);
    DWORD_PTR result = 0;
    // SMTO_BLOCK keeps this thread waiting until the target replies or 5 s pass. Delivery returns
    // 0.
    if (SendMessageTimeoutA(target, g_senderMessageId, kCommandWParam, 0, SMTO_BLOCK, kSendTimeoutMs,
                            &result))
      return 0;
    // Returns 10 on timeout and 13 on any other failure, such as a target window that no longer
    // exists.
    return GetLastError() == ERROR_TIMEOUT ? 10 : 13;
  }
  // Released before the box, which is system-modal and may stay up indefinitely. Holding the mutex
  // that long would stall the sends of every other process.
  hold.release();
  if (!g_errorShown.exchange(true)) {
    // The text depends on oculantAppCount: zero means no tracker is running at all.
    ShowBox(GetFocus(), Shared().oculantAppCount == 0 ? text::kNoTrackerRunning : text::kNoCommandTarget,
            text::kSdkCaption, MB_SYSTEMMODAL);
  }
  // 12 means no target window is set.
  return 12;
}

// Formats into a buffer the size of the shared one, so overlong text is cut by vsnprintf before
// CopyCommand. A null format sends an empty command.
extern "C" int GZX_SendCommand(const char* format, ...) {
  char command[sizeof Shared().command];
  va_list args;
  va_start(args, format);
  vsnprintf(command, sizeof command, format ? format : "", args);
  va_end(args);
  return GZX_SendCommandString(command);
}

// The out parameter needs room for as many bytes as the shared command buffer. Always returns 1.
extern "C" int GZX_RetrieveCommand(char* out) {
  const size_t n = strnlen(Shared().command, sizeof Shared().command - 1);
  std::memcpy(out, Shared().command, n);
  out[n] = '\0';
  return 1;
}

// C++ linkage, as the interface declares it.
char* GZX_GetParseResultString(GZX_ParseType value, char* out) {
  // Through the cast, a negative value becomes a large unsigned one, so the single check against
  // 14 rejects both ends. Writes at most 512 bytes into out.
  const auto index = static_cast<unsigned>(value);
  if (index > 14) return nullptr;
  std::snprintf(out, 512, "%s", kParseNames[index]);
  return out;
}

extern "C" int GZX_SetStatus_PRIVATE(unsigned item, int value) {
  // Valid items are 0 to 15.
  if (item > 15) return -1;
  Shared().status[item] = value;
  // The item goes in the low 16 bits and the value in the high 16, so value bits above 16 are
  // lost. For example, item 3 with value 2 packs to 0x00020003.
  const auto packed = (static_cast<unsigned>(value) << 16) | (item & 0xFFFF);
  // Every process in the layered-application list is told. The value is returned even if that
  // broadcast fails.
  GZX_DistributeMessages(GZX_MSG_StatusChanged << 16, static_cast<LPARAM>(packed));
  return value;
}

extern "C" int GZX_GetStatus(unsigned item) {
  if (item > 15) {
    ShowBox(GetFocus(), text::kInvalidStatusItem, text::kGetStatusCaption, MB_SYSTEMMODAL);
    return -1;
  }
  return Shared().status[item];
}

namespace {
constexpr double kDllVersion = 295.111;
}

extern "C" double GZX_GetDLLVersion(void) { return kDllVersion; }
extern "C" double GZX_GetRevisionNumber(void) { return 0.0; }
extern "C" int GZX_VersionsCheckError(void) { return 0; }

extern "C" int GZX_VersionMismatch(double sdkVersion) {
  // Only the whole part is compared: 295.9 passes, while 294.999 and 296.0 show the box and return
  // 1.
  if (std::trunc(sdkVersion) == 295.0) return 0;
  char message[256];
  std::snprintf(message, sizeof message, text::kVersionMismatch, kDllVersion, sdkVersion);
  ShowBox(GetFocus(), message, text::kVersionMismatchCaption, MB_SYSTEMMODAL);
  return 1;
}
