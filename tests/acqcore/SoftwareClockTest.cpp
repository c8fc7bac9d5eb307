#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "CriticalSection.h"
#include "PlainTasks.h"
#include "Timer.h"
#include "Eventually.h"

namespace {

// A software-clocked task at 1 kHz: each grab stores every sample that fell
// due since the last one, as the clocked adaptors do.
class ClockedTask : public PlainAI
{
public:
    ClockedTask() : PlainAI(1), clock_(Timer::Milliseconds) { stamps_.reserve(kStamps); }

    ~ClockedTask() override { stop(); }

    void start() override
    {
        Guard guard(cs_);
        clock_.start();
        stored_ = 0;
        Startable::start();
        startSoftwareTimer(this);
    }

    void stop() override
    {
        Guard guard(cs_);
        stopSoftwareTimer(this);
        Startable::stop();
    }

    void grabSample(bool force) override
    {
        std::unique_lock<CriticalSection> guard(cs_, std::defer_lock);
        if (force) {
            guard.lock();
        } else if (!guard.try_lock()) {
            ++skipped;
            return;
        }
        if (running_) {
            uint64_t ms = clock_.elapsed64();
            stored_ = ms + 1; // sample 0 falls due at the start
            if (!force) {
                ++ticks;
                tickThread = GetCurrentThreadId();
                if (stamps_.size() < kStamps)
                    stamps_.push_back(ms);
            }
        }
    }

    // Samples stored so far, without grabbing.
    uint64_t stored()
    {
        Guard guard(cs_);
        return stored_;
    }

    // What a query sees: it grabs first.
    uint64_t acquiredNow(uint64_t* elapsed)
    {
        Guard guard(cs_);
        grabSample(true);
        *elapsed = clock_.elapsed64();
        return stored_;
    }

    void hold() { cs_.lock(); }
    void release() { cs_.unlock(); }

    std::vector<uint64_t> stamps()
    {
        Guard guard(cs_);
        return stamps_;
    }

    static size_t registered() { return timerSet_.size(); }
    static int tickThreads() { return timerSet_.threads(); }
    static int mostTickThreads() { return timerSet_.mostThreads(); }

    std::atomic<uint64_t> ticks{0};
    std::atomic<uint64_t> skipped{0};
    std::atomic<DWORD> tickThread{0};

private:
    using Guard = std::lock_guard<CriticalSection>;
    static constexpr size_t kStamps = 20000;
    CriticalSection cs_;
    Timer clock_;
    uint64_t stored_ = 0;
    std::vector<uint64_t> stamps_;
};

// The tick thread ends on its own pass after the last stop.
bool WaitForNoTickThread()
{
    for (int i = 0; i < 500 && ClockedTask::tickThreads() != 0; ++i)
        Sleep(10);
    return ClockedTask::tickThreads() == 0;
}

// CPU seconds a thread has used.
double ThreadCpuSeconds(DWORD id)
{
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread)
        return -1;
    FILETIME created, exited, kernel, user;
    double seconds = -1;
    if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        auto value = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
        seconds = value(kernel) + value(user);
    }
    CloseHandle(thread);
    return seconds;
}

TEST(SoftwareClock, GrabsEveryMillisecond)
{
    ClockedTask task;
    task.start();
    Sleep(2000);
    const double cpu = ThreadCpuSeconds(task.tickThread);
    task.stop();
    std::vector<uint64_t> stamps = task.stamps();
    ASSERT_FALSE(stamps.empty());

    // Each grab is on a new millisecond of the tick's clock; count how many
    // of the task's milliseconds saw one.
    std::vector<uint64_t> distinct = stamps;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const double span = static_cast<double>(stamps.back() - stamps.front() + 1);
    const double coverage = distinct.size() / span;
    std::vector<uint64_t> gaps;
    for (size_t k = 1; k < stamps.size(); ++k)
        gaps.push_back(stamps[k] - stamps[k - 1]);
    std::sort(gaps.begin(), gaps.end());
    const double cpuShare = cpu * 1000.0 / span;
    printf("ticks %zu over %.0f ms, coverage %.3f, tick thread CPU share %.3f, gap p50 %llu p99 %llu max %llu ms\n",
           stamps.size(), span, coverage, cpuShare, gaps.empty() ? 0ull : (unsigned long long)gaps[gaps.size() / 2],
           gaps.empty() ? 0ull : (unsigned long long)gaps[gaps.size() * 99 / 100],
           gaps.empty() ? 0ull : (unsigned long long)gaps.back());
    // The machine may be busy, so the grabs are measured against the time
    // the tick thread got: whenever it runs it grabs every millisecond. (On
    // an idle machine both figures are close to 1.)
    EXPECT_GT(stamps.size(), 50u);
    EXPECT_GE(coverage, 0.8 * std::min(cpuShare, 1.0)) << "milliseconds missed while the tick thread ran";
    EXPECT_TRUE(WaitForNoTickThread());
}

TEST(SoftwareClock, BusyTaskIsSkippedThenCatchesUp)
{
    ClockedTask task;
    task.start();
    Sleep(50);
    task.hold();
    const uint64_t ticksBefore = task.ticks;
    Sleep(200);
    const uint64_t ticksDuring = task.ticks - ticksBefore;
    const uint64_t skipped = task.skipped;
    task.release();
    // Wait for the first tick after the hold, however busy the machine is.
    const uint64_t ticksAfterHold = task.ticks;
    for (int k = 0; k < 500 && task.ticks == ticksAfterHold; ++k)
        Sleep(10);

    uint64_t elapsed = 0;
    const uint64_t stored = task.stored();
    const uint64_t acquired = task.acquiredNow(&elapsed);
    task.stop();

    EXPECT_EQ(ticksDuring, 0u);
    EXPECT_GT(skipped, 0u);
    // The tick after the hold stored everything that fell due during it.
    EXPECT_GE(stored, 250u);
    // A query grabs first, so it sees every sample due by now.
    EXPECT_GE(acquired, elapsed);
    EXPECT_LE(acquired, elapsed + 1);
}

TEST(SoftwareClock, Registration)
{
    ClockedTask a;
    ClockedTask b;
    EXPECT_EQ(ClockedTask::registered(), 0u);
    a.stop(); // not registered, set empty: nothing happens
    EXPECT_EQ(ClockedTask::registered(), 0u);

    a.start();
    a.start();
    EXPECT_EQ(ClockedTask::registered(), 1u);
    b.stop(); // not registered
    EXPECT_EQ(ClockedTask::registered(), 1u);
    b.start();
    EXPECT_EQ(ClockedTask::registered(), 2u);

    a.stop();
    EXPECT_EQ(ClockedTask::registered(), 1u);
    const uint64_t ticks = b.ticks;
    for (int k = 0; k < 500 && b.ticks == ticks; ++k)
        Sleep(10);
    EXPECT_GT(b.ticks, ticks); // the clock runs on for the other task
    EXPECT_EQ(ClockedTask::tickThreads(), 1);

    b.stop();
    EXPECT_EQ(ClockedTask::registered(), 0u);
    EXPECT_TRUE(WaitForNoTickThread());
}

TEST(SoftwareClock, QuickRestartsNeverRunTwoThreads)
{
    ClockedTask task;
    for (int k = 0; k < 1000; ++k) {
        task.start();
        task.stop();
        task.start();
        task.stop();
    }
    // Pauses of 0-2 ms let the old thread get anywhere on its way out.
    for (int k = 0; k < 150; ++k) {
        task.start();
        task.stop();
        Sleep(k % 3);
    }
    task.start();
    for (int k = 0; k < 500 && ClockedTask::tickThreads() == 0; ++k)
        Sleep(10); // a busy machine may take a while to run the new thread
    Sleep(20);
    EXPECT_EQ(ClockedTask::tickThreads(), 1);
    EXPECT_EQ(ClockedTask::mostTickThreads(), 1);
    task.stop();
    EXPECT_TRUE(WaitForNoTickThread());
    EXPECT_EQ(ClockedTask::mostTickThreads(), 1);
}

// A clock of its own whose first thread launches fail.
class FailingLaunches : public TimerSet
{
public:
    explicit FailingLaunches(int failures) : failures_(failures) {}

protected:
    HANDLE createThread(LPTHREAD_START_ROUTINE main) override
    {
        if (failures_ > 0) {
            --failures_;
            return nullptr;
        }
        return TimerSet::createThread(main);
    }

private:
    int failures_;
};

class CountingTask : public SoftwareTimer
{
public:
    void grabSample(bool) override { ++grabs; }
    std::atomic<int> grabs{0};
};

TEST(SoftwareClock, AFailedLaunchIsTriedAgainByTheNextRegistration)
{
    FailingLaunches clock(2);
    CountingTask a, b;
    clock.add(&a); // fails
    EXPECT_EQ(clock.threads(), 0);
    clock.add(&a); // already registered: fails again
    EXPECT_EQ(clock.threads(), 0);
    clock.add(&b);
    EXPECT_TRUE(WaitFor([&] { return a.grabs > 0 && b.grabs > 0; })) << "no tick thread after failed launches";
    clock.remove(&a);
    clock.remove(&b);
    EXPECT_TRUE(WaitFor([&] { return clock.threads() == 0; }));
    EXPECT_EQ(clock.mostThreads(), 1);
}

TEST(SoftwareClock, DestroyedTaskLeavesTheClock)
{
    {
        ClockedTask task;
        task.start();
        Sleep(10);
    }
    EXPECT_EQ(ClockedTask::registered(), 0u);
    EXPECT_TRUE(WaitForNoTickThread());
}

} // namespace
