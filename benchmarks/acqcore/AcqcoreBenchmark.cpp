// Prints, for the 1 ms software clock with 8 registered tasks: ticks per
// elapsed millisecond, the share of millisecond boundaries that saw a grab,
// the distribution of intervals between grabs, the tick thread's CPU time
// and how far each task's sample count is from the elapsed milliseconds;
// and for AIBlob: getdata of 1e6 values against a plain memcpy of the same
// bytes. Goals: every boundary grabbed (at least 99% under Wine on an idle
// machine), counts within 1 of the elapsed milliseconds, getdata at least
// half as fast as memcpy.
//
// Usage: acqcore_benchmark.exe [clock seconds, default 10]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "AIBlob.h"
#include "AITask.h"
#include "PlainTasks.h"
#include "Timer.h"

namespace {

uint64_t Counter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

double Frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
}

// A 1 kHz clocked task that keeps its own grab times (preallocated).
class BenchTask : public PlainAI
{
public:
    explicit BenchTask(size_t capacity) : PlainAI(1), clock_(Timer::Milliseconds)
    {
        InitializeCriticalSection(&cs_);
        stamps_.reserve(capacity);
    }
    ~BenchTask() override
    {
        stop();
        DeleteCriticalSection(&cs_);
    }

    void start() override
    {
        EnterCriticalSection(&cs_);
        clock_.start();
        stored_ = 0;
        running_ = true;
        startSoftwareTimer(this);
        LeaveCriticalSection(&cs_);
    }
    void stop() override
    {
        EnterCriticalSection(&cs_);
        stopSoftwareTimer(this);
        running_ = false;
        LeaveCriticalSection(&cs_);
    }
    void grabSample(bool force) override
    {
        if (force)
            EnterCriticalSection(&cs_);
        else if (!TryEnterCriticalSection(&cs_))
            return;
        if (running_) {
            stored_ = clock_.elapsed64() + 1;
            if (!force) {
                if (stamps_.size() < stamps_.capacity())
                    stamps_.push_back(Counter());
                tickThread = GetCurrentThreadId();
            }
        }
        LeaveCriticalSection(&cs_);
    }
    // Samples stored and the task's elapsed ms, read together.
    void counts(uint64_t& samples, uint64_t& ms)
    {
        EnterCriticalSection(&cs_);
        samples = stored_;
        ms = clock_.elapsed64();
        LeaveCriticalSection(&cs_);
    }
    const std::vector<uint64_t>& stamps() const { return stamps_; }
    std::atomic<DWORD> tickThread{0};
    static int tickThreads() { return timerSet_.threads(); }

private:
    CRITICAL_SECTION cs_;
    Timer clock_;
    uint64_t stored_ = 0;
    std::vector<uint64_t> stamps_;
};

double FileTimeSeconds(const FILETIME& t)
{
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
}

void ClockBenchmark(int seconds)
{
    const double freq = Frequency();
    std::vector<std::unique_ptr<BenchTask>> tasks;
    for (int k = 0; k < 8; ++k)
        tasks.emplace_back(new BenchTask(static_cast<size_t>(seconds) * 1000 + 5000));
    const uint64_t begin = Counter();
    for (auto& t : tasks)
        t->start();
    Sleep(static_cast<DWORD>(seconds) * 1000);

    double cpu = -1;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tasks[0]->tickThread);
    if (thread) {
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
            cpu = FileTimeSeconds(kernel) + FileTimeSeconds(user);
        CloseHandle(thread);
    }
    long worst = 0;
    for (auto& t : tasks) {
        uint64_t samples, ms;
        t->counts(samples, ms);
        worst = std::max(worst, std::labs(static_cast<long>(samples) - static_cast<long>(ms + 1)));
    }
    for (auto& t : tasks)
        t->stop();
    const double elapsedMs = (Counter() - begin) * 1000.0 / freq;

    const std::vector<uint64_t>& s = tasks[0]->stamps();
    std::vector<uint64_t> boundaries;
    std::vector<double> gaps;
    for (size_t k = 0; k < s.size(); ++k) {
        boundaries.push_back(static_cast<uint64_t>((s[k] - begin) * 1000.0 / freq));
        if (k > 0)
            gaps.push_back((s[k] - s[k - 1]) * 1000.0 / freq);
    }
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    std::sort(gaps.begin(), gaps.end());
    auto pct = [&](double p) { return gaps.empty() ? 0.0 : gaps[static_cast<size_t>(p * (gaps.size() - 1))]; };

    printf("software clock, 8 tasks, %d s\n", seconds);
    printf("  ticks per elapsed ms     %.4f (%zu ticks in %.0f ms)\n", s.size() / elapsedMs, s.size(), elapsedMs);
    printf("  ms boundaries grabbed    %.2f %%\n", 100.0 * boundaries.size() / elapsedMs);
    printf("  interval ms              p50 %.3f  p99 %.3f  max %.3f\n", pct(0.5), pct(0.99), gaps.empty() ? 0 : gaps.back());
    printf("  tick thread CPU          %.2f s (%.0f %% of the run)\n", cpu, cpu >= 0 ? 100.0 * cpu * 1000 / elapsedMs : -1);
    printf("  worst |samples - ms|     %ld\n", worst);
    tasks.clear();
    for (int k = 0; k < 100 && BenchTask::tickThreads() > 0; ++k)
        Sleep(10);
    printf("  tick threads after stop  %d\n", BenchTask::tickThreads());
}

void BlobBenchmark()
{
    const size_t values = 1000000;
    const size_t channels = 8;
    std::vector<double> source(values);
    for (size_t k = 0; k < values; ++k)
        source[k] = static_cast<double>(k);
    std::vector<double> out(values);
    const double freq = Frequency();

    std::vector<double> blobTimes, copyTimes;
    for (int round = 0; round < 15; ++round) {
        // 100 ms blocks at 10 kHz.
        AIBlob<double> blob(channels, 1000);
        blob.open_segment(AIBlob<double>::None);
        blob.append(source.data(), values);
        uint64_t t0 = Counter();
        size_t got = blob.getdata(out.data(), values, values, nullptr);
        uint64_t t1 = Counter();
        if (got != values)
            printf("  getdata copied %zu values\n", got);
        blobTimes.push_back((t1 - t0) / freq);

        t0 = Counter();
        std::memcpy(out.data(), source.data(), values * sizeof(double));
        t1 = Counter();
        copyTimes.push_back((t1 - t0) / freq);
    }
    std::sort(blobTimes.begin(), blobTimes.end());
    std::sort(copyTimes.begin(), copyTimes.end());
    const double blob = blobTimes[blobTimes.size() / 2];
    const double copy = copyTimes[copyTimes.size() / 2];
    printf("AIBlob<double> getdata of 1e6 values (8 channels, 100 ms blocks), median of 15\n");
    printf("  getdata   %.3f ms (%.0f Mvalues/s)\n", blob * 1e3, values / blob / 1e6);
    printf("  memcpy    %.3f ms (%.0f Mvalues/s)\n", copy * 1e3, values / copy / 1e6);
    printf("  getdata / memcpy speed  %.2f\n", copy / blob);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    if (seconds < 1)
        seconds = 1;
    BlobBenchmark();
    ClockBenchmark(seconds);
    return 0;
}
