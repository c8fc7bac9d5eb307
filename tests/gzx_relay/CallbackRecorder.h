// Collects what a GZX_Relay callback receives, for the tests to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "GZX_Relay.h"

namespace gzxtest {

// One callback call's five arguments, copied as they arrive; user is stored and never
// dereferenced.
struct Received {
  int kind, sub, p1, p2;
  void* user;
};

// Every callback call goes into one process-wide list, and tests block on it; the relay may call
// back on another thread, so all access to the list goes through mutex_ and each arrival wakes
// waiters through changed_.
class CallbackRecorder {
 public:
  // A function-local static, so every test in the process shares one list and must Clear it before
  // inserting the callback.
  static CallbackRecorder& Instance() {
    static CallbackRecorder recorder;
    return recorder;
  }
  // Static and __cdecl so it can be handed to the relay as a plain function pointer; it always
  // answers 0.
  static int __cdecl Callback(int kind, int sub, int p1, int p2, void* user) {
    Instance().Add(Received{kind, sub, p1, p2, user});
    return 0;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
  }
  // Waits until `predicate(received)` holds or the time is up; returns a copy.
  template <typename Predicate>
  std::vector<Received> WaitFor(Predicate predicate, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is rechecked after each notify and spurious wake; on timeout the wait just
    // ends, so the copy may not satisfy the predicate and callers must check sizes themselves.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return predicate(received_); });
    return received_;
  }
  std::vector<Received> WaitForKind(int kind, size_t count, int timeoutMs = 10000) {
    // For kind 0x15 and count 1 this waits until at least one 0x15 record exists, then filters the
    // copy down to that kind; after a timeout it may hold fewer than count.
    auto all = WaitFor([&](const std::vector<Received>& r) { return Count(r, kind) >= count; }, timeoutMs);
    std::vector<Received> matching;
    for (const Received& r : all)
      if (r.kind == kind) matching.push_back(r);
    return matching;
  }
  static size_t Count(const std::vector<Received>& r, int kind) {
    size_t n = 0;
    // The comparison adds 1 for each match and 0 otherwise.
    for (const Received& x : r) n += x.kind == kind;
    return n;
  }

 private:
  void Add(const Received& r) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(r);
    }
    // Notifying after the lock is released lets woken waiters take the mutex at once.
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Received> received_;
};

}  // namespace gzxtest
