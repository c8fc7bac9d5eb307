// Prints figures for the real grab path of a software-clocked task and for
// the sample buffer; it asserts nothing.
//
// Tracker: "iscan" tasks at 1 kHz, each fed on loopback by a stand-in ISCAN
// tracker that sends its sequence number once a millisecond. The 1 ms clock
// stores the tasks' latest values; afterwards every stored sample is read
// back and compared with the sender's log:
//   - samples acquired against the milliseconds each task ran;
//   - the age of the value a sample holds: from the datagram's sending to
//     the end of the millisecond the sample stands for, when the earliest
//     grab that may store it comes (negative: a late grab stored a value
//     sent after that);
//   - samples that repeat the previous one, and datagrams counted by the
//     tasks against datagrams sent;
//   - the cost of a query that grabs first (samplesAcquired) while the
//     clock runs, and the CPU time of the busiest thread (the tick thread)
//     and of the process.
// Goals: samples within 1 of the milliseconds run; ages from 0 to 1 ms, and
// no repeats, on an idle machine.
//
// Buffer: AIBlob<double> getdata of 1e6 values against a plain memcpy of the
// same bytes (goal: at least half as fast).
//
// Usage: acqcore_benchmark.exe [seconds, default 10] [tasks, default 4]

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "AIBlob.h"
#include "DaqISCAN.h"
#include "IscanSender.h"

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

double FileTimeSeconds(const FILETIME& t)
{
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
}

// The p-th fraction of sorted values (0 when there are none).
double Percentile(const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * (sorted.size() - 1))];
}

void PrintSpread(const char* what, std::vector<double> values, const char* unit)
{
    std::sort(values.begin(), values.end());
    printf("  %-30s min %.3f  p50 %.3f  p99 %.3f  max %.3f %s (%zu)\n", what, values.empty() ? 0.0 : values.front(),
           Percentile(values, 0.5), Percentile(values, 0.99), values.empty() ? 0.0 : values.back(), unit,
           values.size());
}

// CPU seconds of this process, and of its busiest thread.
void CpuSeconds(double& process, double& busiestThread)
{
    FILETIME created, exited, kernel, user;
    process = GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)
                  ? FileTimeSeconds(kernel) + FileTimeSeconds(user)
                  : -1;
    busiestThread = -1;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
            busiestThread = std::max(busiestThread, FileTimeSeconds(kernel) + FileTimeSeconds(user));
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

// One stand-in tracker per task, all sending the same sequence number on
// every millisecond of their own clock (sleeping while more than 2 ms ahead,
// yielding otherwise); the send time of every number is kept.
class Trackers
{
public:
    Trackers(const std::vector<uint16_t>& ports, size_t capacity) : sentAt_(capacity, 0)
    {
        for (uint16_t port : ports)
            senders_.emplace_back(new IscanSender(port));
    }
    ~Trackers() { stop(); }

    void start()
    {
        running_ = true;
        began_ = Counter();
        thread_ = std::thread([this] {
            const double countsPerMs = Frequency() / 1000.0;
            for (uint32_t seq = 1; running_ && seq < sentAt_.size(); ++seq) {
                const uint64_t due = began_ + static_cast<uint64_t>(seq * countsPerMs);
                for (uint64_t now = Counter(); now < due; now = Counter()) {
                    if (due - now > 2 * countsPerMs)
                        Sleep(1);
                    else
                        SwitchToThread();
                }
                sentAt_[seq] = Counter();
                for (auto& sender : senders_)
                    sender->send(seq, {static_cast<int32_t>(seq) * 10});
                sent_ = seq;
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
            ended_ = Counter();
        }
    }
    // Datagrams per millisecond the stand-ins managed.
    double rate() const { return sent_ * Frequency() / 1000.0 / static_cast<double>(ended_ - began_); }
    uint32_t sent() const { return sent_; }
    uint64_t sentAt(uint32_t seq) const { return seq < sentAt_.size() ? sentAt_[seq] : 0; }

private:
    std::vector<std::unique_ptr<IscanSender>> senders_;
    std::vector<uint64_t> sentAt_;
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> sent_{0};
    uint64_t began_ = 0, ended_ = 0;
    std::thread thread_;
};

void TrackerBenchmark(int seconds, int taskCount)
{
    const double freq = Frequency();
    const double countsPerMs = freq / 1000.0;
    DaqISCAN adaptor;
    if (!adaptor.active()) {
        printf("iscan adaptor not operational\n");
        return;
    }
    std::vector<AITask*> tasks;
    std::vector<uint16_t> ports;
    for (int k = 0; k < taskCount; ++k) {
        adaptor.CreateAITask("0", k + 1);
        AITask* task = adaptor.GetAITask("0", k + 1);
        const uint16_t port = IscanSender::FreePort();
        task->set("SampleRate", Property("SampleRate", 1000.0));
        task->set("Source", Property(std::vector<double>{2, 0, 1}, 1, 3)); // raw / 10
        task->set("Port", Property("Port", static_cast<double>(port)));
        tasks.push_back(task);
        ports.push_back(port);
    }

    Trackers trackers(ports, static_cast<size_t>(seconds + 5) * 1000 + 1000);
    trackers.start();
    Sleep(200); // the receive threads have values before sampling begins

    std::vector<uint64_t> began(tasks.size()), ended(tasks.size());
    for (size_t k = 0; k < tasks.size(); ++k) {
        tasks[k]->start();
        began[k] = Counter(); // a task's clock starts as start ends
    }
    double cpuBefore, threadBefore;
    CpuSeconds(cpuBefore, threadBefore);
    const uint64_t runBegan = Counter();

    // Queries while the clock runs, as a script's would come.
    std::vector<double> queryUs;
    const uint64_t runUntil = runBegan + static_cast<uint64_t>(seconds * freq);
    while (Counter() < runUntil) {
        const uint64_t t0 = Counter();
        tasks[0]->samplesAcquired();
        queryUs.push_back((Counter() - t0) * 1e6 / freq);
        Sleep(1);
    }

    double cpuAfter, busiestThread;
    CpuSeconds(cpuAfter, busiestThread);
    const double runSeconds = (Counter() - runBegan) / freq;
    for (size_t k = 0; k < tasks.size(); ++k) {
        tasks[k]->stop();
        ended[k] = Counter();
    }
    trackers.stop();

    std::vector<double> ages, countGaps;
    uint64_t samples = 0, repeats = 0, noValue = 0;
    double counted = 0;
    for (size_t k = 0; k < tasks.size(); ++k) {
        AITask* task = tasks[k];
        const uint64_t acquired = task->samplesAcquired();
        countGaps.push_back(static_cast<double>(acquired) - (ended[k] - began[k]) / countsPerMs);
        counted += task->get("PacketCount", false).scalar();
        std::vector<double> values(task->getdata(nullptr, 0, static_cast<size_t>(acquired), nullptr, nullptr));
        values.resize(task->getdata(values.data(), values.size(), values.size(), nullptr, nullptr));
        double previous = -1;
        for (size_t s = 0; s < values.size(); ++s) {
            const uint32_t seq = static_cast<uint32_t>(values[s]);
            const uint64_t sentAt = trackers.sentAt(seq);
            if (seq == 0 || sentAt == 0) {
                ++noValue;
                continue;
            }
            ages.push_back((began[k] - static_cast<double>(sentAt)) / countsPerMs + static_cast<double>(s + 1));
            repeats += values[s] == previous;
            previous = values[s];
        }
        samples += values.size();
    }

    printf("tracker grab path: %d iscan task(s) at 1 kHz on loopback, %.1f s\n", taskCount, runSeconds);
    printf("  datagrams sent per task       %u (%.3f per ms)\n", trackers.sent(), trackers.rate());
    printf("  datagrams counted by tasks    %.0f of %.0f sent\n", counted,
           static_cast<double>(trackers.sent()) * tasks.size());
    PrintSpread("samples - ms run, per task", countGaps, "samples");
    PrintSpread("age of a sample's value", ages, "ms");
    printf("  samples repeating the last    %.2f %% (%llu of %llu; %llu before any value)\n",
           samples ? 100.0 * repeats / samples : 0.0, static_cast<unsigned long long>(repeats),
           static_cast<unsigned long long>(samples), static_cast<unsigned long long>(noValue));
    PrintSpread("query that grabs first", queryUs, "us");
    printf("  busiest thread CPU            %.2f s (%.0f %% of the run; the tick thread)\n", busiestThread,
           busiestThread >= 0 ? 100.0 * busiestThread / runSeconds : -1.0);
    printf("  process CPU during the run    %.2f s (%.0f %% of one core)\n", cpuAfter - cpuBefore,
           100.0 * (cpuAfter - cpuBefore) / runSeconds);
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
    const int seconds = std::max(argc > 1 ? atoi(argv[1]) : 10, 1);
    const int tasks = std::min(std::max(argc > 2 ? atoi(argv[2]) : 4, 1), 64);
    // The stand-in trackers pace themselves with Sleep(1).
    timeBeginPeriod(1);
    BlobBenchmark();
    TrackerBenchmark(seconds, tasks);
    timeEndPeriod(1);
    return 0;
}
