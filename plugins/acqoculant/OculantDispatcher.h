#pragma once

#include <mutex>
#include <vector>

class OculantTask;

// The plug-in's one GZX_Relay callback, shared by every task: the relay keys
// callbacks by function, so one function serves all tasks of the process.
// Each notification goes to every listed task. The callback is registered
// with the first task and removed with the last.
//
// Threads: tasks are listed and unlisted on the host's thread; the relay
// calls dispatch on its callback thread, which holds the list's lock while
// it hands the notification on. A task only tries its own lock there, so
// dispatch never waits for the host, and once unlist returns the callback
// no longer reaches the task. The relay's callback is removed outside the
// list's lock: removing it waits for the callback thread.
class OculantDispatcher
{
public:
    static OculantDispatcher& Instance();

    OculantDispatcher(const OculantDispatcher&) = delete;
    OculantDispatcher& operator=(const OculantDispatcher&) = delete;

    void list(OculantTask* task);
    void unlist(OculantTask* task);
    bool listed(const OculantTask* task) const;

private:
    OculantDispatcher() = default;
    static int __cdecl Callback(int kind, int sub, int p1, int p2, void* user);

    mutable std::mutex mutex_;
    std::vector<OculantTask*> tasks_;
    bool registered_ = false; // host's thread only
};
