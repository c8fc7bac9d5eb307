/*
 * Holds the process-wide list of OculantTasks and the relay registration that feeds them, in one
 * instance created on first use.
 */
#include "OculantDispatcher.h"

#include <algorithm>

#include "GZX_Relay.h"
#include "OculantTask.h"

OculantDispatcher& OculantDispatcher::Instance()
{
    static OculantDispatcher dispatcher;
    return dispatcher;
}

void OculantDispatcher::list(OculantTask* task)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A task listed twice stays listed once, so a single unlist always removes it.
        if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end())
            tasks_.push_back(task);
    }
    // Registration happens once for each run of listed tasks; registered_ is read without the
    // mutex because only the host's thread touches it.
    if (!registered_) {
        GZX_InsertCallback(&Callback, nullptr);
        registered_ = true;
    }
}

void OculantDispatcher::unlist(OculantTask* task)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
        last = tasks_.empty();
    }
    if (last && registered_) {
        GZX_RemoveCallback(&Callback);
        registered_ = false;
    }
}

bool OculantDispatcher::listed(const OculantTask* task) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

int __cdecl OculantDispatcher::Callback(int kind, int sub, int p1, int, void*)
{
    OculantDispatcher& self = Instance();
    std::lock_guard<std::mutex> guard(self.mutex_);
    for (OculantTask* task : self.tasks_)
        task->update_data(kind, sub, p1);
    return 0;
}
