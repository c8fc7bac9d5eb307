// What the in-process tests of the client core share: the packets the
// transport hands over, the reconnect notices it posts, the error boxes it
// shows, and a clean connection before and after each test.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClientFlags.h"
#include "ErrorBox.h"
#include "MessageBoxCapture.h"
#include "OlcClient.h"

namespace olctest {

// Packets the transport handed to the packet callback.
class PacketRecorder {
 public:
  static PacketRecorder& Instance() {
    static PacketRecorder recorder;
    return recorder;
  }
  static int Callback(const char* packet, int length) {
    Instance().Add(std::string(packet, static_cast<size_t>(length)));
    return 0;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
  }
  std::vector<std::string> Packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }
  bool WaitForCount(size_t count, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return packets_.size() >= count; });
  }

 private:
  void Add(std::string packet) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      packets_.push_back(std::move(packet));
    }
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> packets_;
};

struct Notice {
  int attempt;
  int reconnected;
  bool operator==(const Notice& o) const { return attempt == o.attempt && reconnected == o.reconnected; }
};

// A message-only window of the test thread that collects the reconnect
// notices; the test pumps it while it waits.
class NoticeWindow {
 public:
  NoticeWindow(const NoticeWindow&) = delete;
  NoticeWindow& operator=(const NoticeWindow&) = delete;
  NoticeWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "olc_test_notices";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    Seen().clear();
  }
  ~NoticeWindow() { DestroyWindow(window_); }
  HWND handle() const { return window_; }

  // Pumps until `predicate(notices)` holds or the time is up.
  bool WaitFor(const std::function<bool(const std::vector<Notice>&)>& predicate, int timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
      MSG m;
      while (PeekMessageA(&m, window_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      if (predicate(Seen())) return true;
      if (GetTickCount64() > end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  std::vector<Notice> notices() const { return Seen(); }
  void Clear() { Seen().clear(); }

 private:
  static std::vector<Notice>& Seen() {
    static std::vector<Notice> seen;
    return seen;
  }
  static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_OLC_RECONNECT) {
      Seen().push_back(Notice{static_cast<int>(wp), static_cast<int>(lp)});
      return 0;
    }
    return DefWindowProcA(w, message, wp, lp);
  }
  HWND window_;
};

inline std::vector<std::string> Texts(const std::vector<gzxtest::CapturedBox>& boxes) {
  std::vector<std::string> texts;
  for (const auto& b : boxes) texts.push_back(b.text);
  return texts;
}

// Brings the process's connection to a stop, waiting for its thread.
inline bool StopConnection(int timeoutMs = 10000) {
  OlcConnection& c = olc_connection();
  olc_client_stop(&c);
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (c.connected && GetTickCount64() < end) Sleep(10);
  return c.connected == 0;
}

inline void ResetFlags() {
  ClientFlags& f = olc_flags();
  for (auto* flag : {&f.senddata, &f.eyedata, &f.statusarray, &f.status, &f.callocations, &f.verbose, &f.critical})
    *flag = 0;
}

}  // namespace olctest
