// "GZX_message" in three hops: a writer posts it to one buffering window
// per process (the shared layered-application list); the buffering window
// lets the rings take a copy and forwards it to the process's message
// targets; a callback owns one target window on its own thread.
//
// Locks, in the order they may be taken:
//   callbacks - the callback list; held while a callback's thread starts
//               (the library never takes it on such a thread), never while
//               one is stopped
//   control   - this process's target list changes and the buffering thread's
//               start and stop; never taken by the buffering thread
//   targets   - the target list itself, held only for short copies
//   the named mutex - the shared layered-application list
// No thread is ever waited for while a lock that thread needs is held, no
// thread waits for itself, and a thread inside one of the library's locks is
// never terminated.
#include "Notification.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Locks.h"
#include "Relay.h"
#include "Rings.h"
#include "Texts.h"
#include "WindowThread.h"

namespace gzx {
namespace {

constexpr int kMaxEntries = 30;
constexpr DWORD kMutexWaitMs = 2000;
constexpr DWORD kStopWaitMs = 5000;
// A starter waits longer than everything its thread may wait for inside:
// the buffering thread waits for the named mutex; a callback's thread may
// wait for the control lock (a buffering stop) and then start the
// buffering thread itself.
constexpr DWORD kBufferingStartWaitMs = kMutexWaitMs + 2000;
constexpr DWORD kCallbackStartWaitMs = kStopWaitMs + kBufferingStartWaitMs + 2000;
constexpr DWORD kCallbackStopWaitMs = kStopWaitMs + kMutexWaitMs + 2000;

struct Target {
  HWND window;
  UINT message;
};

// This process's message targets, held in place: adding one or taking a
// copy never allocates, so neither can fail on the way (the buffering
// window takes a copy for every notification).
class TargetList {
 public:
  const Target* begin() const { return items_.data(); }
  const Target* end() const { return items_.data() + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == items_.size(); }
  const Target* find(HWND window) const {
    return std::find_if(begin(), end(), [window](const Target& t) { return t.window == window; });
  }
  // Callers check full() first.
  void add(Target target) { items_[count_++] = target; }
  void remove(const Target* at) {
    std::copy(at + 1, end(), items_.begin() + (at - begin()));
    items_[--count_] = Target{};
  }

 private:
  std::array<Target, kMaxEntries> items_{};
  size_t count_ = 0;
};

struct CallbackRecord {
  GZX_CallbackFunction fn;
  void* user;
  WindowThread thread;
};

struct CallbackWindow {
  HWND window = nullptr;
  CallbackRecord* record = nullptr;
};

NamedMutex g_layeredMutex(text::kBufferingMutex);
ATOM g_bufferingClass = 0;
ATOM g_callbackClass = 0;

CriticalSection g_controlLock;
CriticalSection g_targetsLock;
TargetList g_targets;
WindowThread g_bufferingThread;

CriticalSection g_callbacksLock;
std::vector<std::unique_ptr<CallbackRecord>> g_callbacks;  // at most 30
std::atomic<int> g_callbackCount{0};

CriticalSection g_callbackWindowsLock;
std::array<CallbackWindow, kMaxEntries> g_callbackWindows;

TargetList SnapshotTargets() {
  std::lock_guard<CriticalSection> lock(g_targetsLock);
  return g_targets;
}

void PostToTargets(const TargetList& targets, WPARAM w, LPARAM l) {
  for (const Target& t : targets) PostMessageA(t.window, t.message, w, l);
}

// --- the shared layered-application list ---------------------------------

// Entries of processes that died stay behind; when the list is full they
// make room for living ones.
void DropDeadEntries(GZX_SharedSection& s) {
  int kept = 0;
  const int count = ClampCount(s.layeredCount, kMaxEntries);
  for (int i = 0; i < count; ++i) {
    if (IsWindow(ToHwnd(s.layered[i].hwnd))) s.layered[kept++] = s.layered[i];
  }
  for (int i = kept; i < kMaxEntries; ++i) s.layered[i] = GZX_LayeredEntry{};
  s.layeredCount = kept;
}

int LayeredInsert(HWND window) {
  NamedMutexHold hold(g_layeredMutex, kMutexWaitMs);
  if (!hold.owned()) return 4;
  GZX_SharedSection& s = Shared();
  if (!window || !MessageId()) return 4;
  if (s.layeredCount > kMaxEntries - 1) DropDeadEntries(s);
  if (s.layeredCount > kMaxEntries - 1) return 3;
  if (s.layeredCount < 0) {
    s.layeredCount = 0;
    return 4;
  }
  const int count = s.layeredCount;
  for (int i = 0; i < count; ++i)
    if (s.layered[i].hwnd == FromHwnd(window)) return 2;
  s.layered[count] = GZX_LayeredEntry{FromHwnd(window), MessageId()};
  s.layeredCount = count + 1;
  return 1;
}

int LayeredRemove(HWND window) {
  NamedMutexHold hold(g_layeredMutex, kMutexWaitMs);
  if (!hold.owned()) return 8;
  GZX_SharedSection& s = Shared();
  if (!window) return 6;
  if (s.layeredCount < 0) {
    s.layeredCount = 0;
    return 8;
  }
  const int count = ClampCount(s.layeredCount, kMaxEntries);
  if (count == 0) return 7;
  for (int i = 0; i < count; ++i) {
    if (s.layered[i].hwnd != FromHwnd(window)) continue;
    for (int j = i; j < count - 1; ++j) s.layered[j] = s.layered[j + 1];
    s.layered[count - 1] = GZX_LayeredEntry{};
    s.layeredCount = count - 1;
    return 5;
  }
  return 6;
}

// --- message-only windows and their threads -------------------------------

HWND CreateMessageOnlyWindow(const char* className) {
  return CreateWindowExA(0, className, text::kMessageOnlyTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         Module(), nullptr);
}

LRESULT CALLBACK BufferingWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message != MessageId() || message == 0) return DefWindowProcA(window, message, w, l);
  const unsigned kind = static_cast<unsigned>(w) >> 16;
  const unsigned sub = static_cast<unsigned>(w) & 0xFFFF;
  uint32_t frame = 0;
  WPARAM buffered = 0;
  if (kind == GZX_MSG_EyeData) {
    if (BufferEye(static_cast<int>(sub), (l & 2) != 0, &frame))
      buffered = (GZX_MSG_EyeDataBuffered << 16) | sub;
  } else if (kind == GZX_MSG_ImageReady && (l & 0xFFFF) == 1) {
    if (BufferImage(static_cast<int>(sub), &frame)) buffered = (GZX_MSG_ImageBuffered << 16) | sub;
  } else if (kind == GZX_MSG_HeadData) {
    if (BufferHead((l & 2) != 0, &frame)) buffered = GZX_MSG_HeadDataBuffered << 16;
  }
  const TargetList targets = SnapshotTargets();
  PostToTargets(targets, w, l);
  if (buffered) PostToTargets(targets, buffered, static_cast<LPARAM>(frame));
  return 0;
}

void BufferingThreadBody(WindowThread::Run& self, void*) {
  const HWND window = CreateMessageOnlyWindow(text::kBufferingClass);
  if (!window) return;
  if (LayeredInsert(window) != 1) {
    DestroyWindow(window);
    return;
  }
  if (self.Started(window)) WindowThread::PumpMessages();
  LayeredRemove(window);
  DestroyWindow(window);
}

LRESULT CALLBACK CallbackWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message != MessageId() || message == 0) return DefWindowProcA(window, message, w, l);
  GZX_CallbackFunction fn = nullptr;
  void* user = nullptr;
  {
    std::lock_guard<CriticalSection> lock(g_callbackWindowsLock);
    for (const CallbackWindow& slot : g_callbackWindows) {
      if (slot.window == window && slot.record) {
        fn = slot.record->fn;
        user = slot.record->user;
        break;
      }
    }
  }
  if (!fn) return 0;
  const unsigned kind = static_cast<unsigned>(w) >> 16;
  const unsigned sub = static_cast<unsigned>(w) & 0xFFFF;
  const auto whole = static_cast<unsigned>(l);
  const bool ringIndex = kind == GZX_MSG_ImageBuffered || kind == GZX_MSG_EyeDataBuffered ||
                         kind == GZX_MSG_HeadDataBuffered;
  const int p1 = static_cast<int>(ringIndex ? whole : whole >> 16);
  const int p2 = static_cast<int>(ringIndex ? 0 : whole & 0xFFFF);
  fn(static_cast<int>(kind), static_cast<int>(sub), p1, p2, user);
  return 0;
}

bool TakeCallbackWindowSlot(HWND window, CallbackRecord* record) {
  std::lock_guard<CriticalSection> lock(g_callbackWindowsLock);
  for (CallbackWindow& slot : g_callbackWindows) {
    if (!slot.window) {
      slot = CallbackWindow{window, record};
      return true;
    }
  }
  return false;
}

void FreeCallbackWindowSlot(HWND window) {
  std::lock_guard<CriticalSection> lock(g_callbackWindowsLock);
  for (CallbackWindow& slot : g_callbackWindows)
    if (slot.window == window) slot = CallbackWindow{};
}

// The record's window gets no further calls; its slot stays taken until the
// window's thread frees it on its way out.
void ForgetCallbackRecord(const CallbackRecord* record) {
  std::lock_guard<CriticalSection> lock(g_callbackWindowsLock);
  for (CallbackWindow& slot : g_callbackWindows)
    if (slot.record == record) slot.record = nullptr;
}

void CallbackThreadBody(WindowThread::Run& self, void* context) {
  auto* record = static_cast<CallbackRecord*>(context);
  const HWND window = CreateMessageOnlyWindow(text::kCallbackClass);
  if (!window) return;
  if (!TakeCallbackWindowSlot(window, record)) {
    DestroyWindow(window);
    return;
  }
  if (GZX_InsertMessageRequest(window, MessageId()) != 1) {
    // The target may have stayed listed although the buffering thread did
    // not start: it must not outlive this window.
    GZX_RemoveMessageRequest(window);
    FreeCallbackWindowSlot(window);
    DestroyWindow(window);
    return;
  }
  if (self.Started(window)) WindowThread::PumpMessages();
  GZX_RemoveMessageRequest(window);
  FreeCallbackWindowSlot(window);
  DestroyWindow(window);
}

ATOM RegisterMessageOnlyClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = Module();
  wc.lpszClassName = name;
  return RegisterClassA(&wc);
}

}  // namespace

const NamedMutex& LayeredListMutex() { return g_layeredMutex; }

void RegisterWindowClasses() {
  g_bufferingClass = RegisterMessageOnlyClass(text::kBufferingClass, BufferingWindowProc);
  g_callbackClass = RegisterMessageOnlyClass(text::kCallbackClass, CallbackWindowProc);
}

void UnregisterWindowClasses() {
  if (g_bufferingClass) UnregisterClassA(text::kBufferingClass, Module());
  if (g_callbackClass) UnregisterClassA(text::kCallbackClass, Module());
}

}  // namespace gzx

using namespace gzx;

extern "C" int GZX_DistributeMessages(WPARAM w, LPARAM l) {
  GZX_SharedSection& s = Shared();
  __atomic_add_fetch(&s.messagePostCount, 1, __ATOMIC_RELAXED);
  NamedMutexHold hold(g_layeredMutex, kMutexWaitMs);
  if (!hold.owned()) return 0;
  // Only our own registered message is ever posted: the list is writable by
  // any process, so the ids stored in it are not trusted.
  const int count = ClampCount(s.layeredCount, kMaxEntries);
  for (int i = 0; i < count; ++i) {
    const HWND window = ToHwnd(s.layered[i].hwnd);
    if (window) PostMessageA(window, MessageId(), w, l);
  }
  return 1;
}

extern "C" int GZX_InsertMessageRequest(HWND window, UINT message) {
  std::lock_guard<CriticalSection> control(g_controlLock);
  {
    std::lock_guard<CriticalSection> lock(g_targetsLock);
    if (!window) return 4;
    if (g_targets.full()) return 3;
    if (g_targets.find(window) != g_targets.end()) return 2;
    g_targets.add(Target{window, message});
  }
  return g_bufferingThread.Start(BufferingThreadBody, nullptr, kBufferingStartWaitMs) ? 1 : 4;
}

extern "C" int GZX_RemoveMessageRequest(HWND window) {
  std::lock_guard<CriticalSection> control(g_controlLock);
  bool onlyTarget = false;
  {
    std::lock_guard<CriticalSection> lock(g_targetsLock);
    if (!window) return 6;
    if (g_targets.empty()) return 7;
    if (g_targets.find(window) == g_targets.end()) return 6;
    onlyTarget = g_targets.size() == 1;
  }
  if (onlyTarget) {
    // Stopped with only the control lock held: the buffering thread never
    // takes it, but it does take the target lock to forward messages.
    const HWND buffering = g_bufferingThread.Window();
    if (!g_bufferingThread.Stop(kStopWaitMs) && buffering) LayeredRemove(buffering);
  }
  std::lock_guard<CriticalSection> lock(g_targetsLock);
  g_targets.remove(g_targets.find(window));
  return 5;
}

extern "C" int GZX_RemoveNonRespondingMessageTargets(void) {
  int removed = 0;
  for (const Target& t : SnapshotTargets()) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(t.window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &result)) {
      if (GZX_RemoveMessageRequest(t.window) == 5) ++removed;
    }
  }
  return removed;
}

extern "C" int GZX_GetMessageListLength(int* out) {
  std::lock_guard<CriticalSection> lock(g_targetsLock);
  *out = static_cast<int>(g_targets.size());
  return 1;
}

extern "C" int GZX_GetLayeredAppCallbackListLength(void) {
  return ClampCount(Shared().layeredCount, kMaxEntries);
}

extern "C" int GZX_InsertCallback(GZX_CallbackFunction fn, void* user) {
  std::lock_guard<CriticalSection> lock(g_callbacksLock);
  if (!fn || !MessageId()) return 4;
  if (g_callbacks.size() >= kMaxEntries) return 3;
  for (const auto& r : g_callbacks)
    if (r->fn == fn) return 2;
  // Both allocations come before the thread starts: once it runs, the
  // record must make it into the list.
  std::unique_ptr<CallbackRecord> record(new (std::nothrow) CallbackRecord{fn, user, {}});
  if (!record) return 4;
  try {
    g_callbacks.reserve(g_callbacks.size() + 1);
  } catch (const std::bad_alloc&) {
    return 4;
  }
  if (!record->thread.Start(CallbackThreadBody, record.get(), kCallbackStartWaitMs)) return 4;
  g_callbacks.push_back(std::move(record));
  g_callbackCount.store(static_cast<int>(g_callbacks.size()));
  return 1;
}

extern "C" int GZX_RemoveCallback(GZX_CallbackFunction fn) {
  std::unique_ptr<CallbackRecord> record;
  {
    std::lock_guard<CriticalSection> lock(g_callbacksLock);
    if (!fn) return 6;
    if (g_callbacks.empty()) return 7;
    const auto it = std::find_if(g_callbacks.begin(), g_callbacks.end(),
                                 [fn](const auto& r) { return r->fn == fn; });
    if (it == g_callbacks.end()) return 6;
    record = std::move(*it);
    g_callbacks.erase(it);
    g_callbackCount.store(static_cast<int>(g_callbacks.size()));
  }
  // A callback that removes itself runs on the very thread to be stopped:
  // it is called no more, and its thread leaves once the call returns.
  if (record->thread.IsCurrentThread()) ForgetCallbackRecord(record.get());
  // Stopped with no lock held: the callback's thread needs the control and
  // target locks (and maybe the named mutex) to leave, and the callback
  // itself may call into this library.
  const HWND window = record->thread.Window();
  if (!record->thread.Stop(kCallbackStopWaitMs) && window) {
    GZX_RemoveMessageRequest(window);
    FreeCallbackWindowSlot(window);
  }
  return 5;
}

extern "C" int GZX_GetCallbackListLength(void) { return g_callbackCount.load(); }
