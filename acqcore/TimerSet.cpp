#include "TimerSet.h"

#include <mutex>

#include "SoftwareTimer.h"
#include "Timer.h"

namespace {

using SetLock = std::lock_guard<CriticalSection>;

} // namespace

TimerSet::TimerSet() : state_(Idle), thread_(nullptr), alive_(0), mostAlive_(0) {}

// Runs when acqcore is unmapped. A tick thread holds a reference to acqcore
// until its very last instruction, so none can be running here.
TimerSet::~TimerSet()
{
    if (thread_)
        CloseHandle(thread_);
}

void TimerSet::add(SoftwareTimer* task)
{
    SetLock lock(cs_);
    insert(task);
    // A thread that has not noticed the last stop yet just carries on.
    int state = StopAsked;
    if (state_.compare_exchange_strong(state, Running) || state == Running)
        return;
    // No thread runs for the tasks: none was needed yet, or the last launch
    // failed, which every registration tries to make good. A previous thread
    // may be on its way out; it only tries this lock, so waiting for it here
    // is safe, and keeps the clock to one thread.
    joinEnded();
    state_ = Running;
    launch();
}

void TimerSet::remove(SoftwareTimer* task)
{
    SetLock lock(cs_);
    if (empty())
        return;
    erase(task);
    if (empty()) {
        int expected = Running;
        state_.compare_exchange_strong(expected, StopAsked);
    }
}

int TimerSet::threads() const
{
    return alive_;
}

int TimerSet::mostThreads() const
{
    return mostAlive_;
}

void TimerSet::joinEnded()
{
    if (!thread_)
        return;
    if (GetThreadId(thread_) != GetCurrentThreadId())
        WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

void TimerSet::launch()
{
    // The thread keeps acqcore loaded while it runs and lets go of it as it
    // exits, so unloading acqcore never pulls the code from under it.
    HMODULE self = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&TimerSet::threadMain),
                           &self)) {
        thread_ = createThread(&TimerSet::threadMain);
        if (thread_)
            return;
        FreeLibrary(self);
    }
    // Without a thread the tasks still grab on every query, and the next
    // registration tries again.
    state_ = Idle;
}

HANDLE TimerSet::createThread(LPTHREAD_START_ROUTINE main)
{
    return CreateThread(nullptr, 0, main, this, 0, nullptr);
}

DWORD WINAPI TimerSet::threadMain(void* param)
{
    TimerSet* set = static_cast<TimerSet*>(param);
    int now = ++set->alive_;
    int most = set->mostAlive_;
    while (now > most && !set->mostAlive_.compare_exchange_weak(most, now)) {
    }
    set->tick();
    --set->alive_;

    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&TimerSet::threadMain), &self);
    FreeLibraryAndExitThread(self, 0);
    return 0;
}

void TimerSet::tick()
{
    Timer clock(Timer::Milliseconds);
    uint64_t last = ~uint64_t(0);
    for (;;) {
        int state = state_;
        if (state != Running) {
            if (state_.compare_exchange_strong(state, Ending))
                return;
            continue;
        }
        uint64_t ms = clock.elapsed64();
        if (ms != last) {
            last = ms;
            if (cs_.try_lock()) {
                // Stepping by value keeps the walk valid even if a grab
                // stops its own task.
                for (auto it = begin(); it != end();) {
                    SoftwareTimer* task = *it;
                    // A grab that throws would end the process from this
                    // thread; the tick just goes on with the next task.
                    try {
                        task->grabSample(false);
                    } catch (...) {
                    }
                    it = upper_bound(task);
                }
                cs_.unlock();
            }
        }
        SwitchToThread();
    }
}
