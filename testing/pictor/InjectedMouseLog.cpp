#include "InjectedMouseLog.h"

namespace {
// A hook procedure has no context argument; one log is open at a time.
std::vector<InjectedMouseLog::Event>* g_events = nullptr;
}  // namespace

InjectedMouseLog::InjectedMouseLog()
    : hook_(SetWindowsHookExW(WH_MOUSE_LL, Record, GetModuleHandleW(nullptr), 0)) {
  g_events = &events_;
}

InjectedMouseLog::~InjectedMouseLog() {
  if (hook_) UnhookWindowsHookEx(hook_);
  g_events = nullptr;
}

LRESULT CALLBACK InjectedMouseLog::Record(int code, WPARAM message, LPARAM data) {
  const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
  if (code == HC_ACTION && g_events && (info->flags & LLMHF_INJECTED)) g_events->push_back({message, info->pt});
  return CallNextHookEx(nullptr, code, message, data);
}

std::vector<InjectedMouseLog::Event> InjectedMouseLog::events() {
  // Hook calls arrive as sent messages; the posted ones stay queued.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  return events_;
}

bool InjectedMouseLog::find(WPARAM message, POINT& at) {
  for (const Event& e : events())
    if (e.message == message) {
      at = e.at;
      return true;
    }
  return false;
}
