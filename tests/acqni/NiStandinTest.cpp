// The simulated NI-DAQmx driver itself, called as acqni calls it: its
// devices' checks, its clocks, its callback thread, its loopback and its
// test hooks. Runs in a folder with the driver and the standard devices.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "NIDAQmx.h"
#include "NiFixture.h"

namespace {

// The driver's calls, found in the driver loaded from the test's folder.
HMODULE Driver()
{
    // Loaded once, on first use, and kept for the whole process. LoadLibraryW looks in the
    // executable's folder first, so the driver placed there is the one found. A null result is
    // asserted by the first test that needs it.
    static HMODULE module = LoadLibraryW(L"nicaiu.dll");
    return module;
}

// Looks up the export named by the argument and casts it to that function's type from NIDAQmx.h,
// so each call is checked against the header's signature. The lookup is repeated on every use.
#define DAQ(name) (reinterpret_cast<decltype(&name)>(GetProcAddress(Driver(), #name)))

std::string ExtendedError()
{
    // Zeroed so the result is empty if the driver writes no text.
    char text[2048] = {};
    DAQ(DAQmxGetExtendedErrorInfo)(text, sizeof text);
    return text;
}

// A task that clears itself.
struct Task
{
    // Stays null if creation fails; the destructor still passes it to DAQmxClearTask.
    TaskHandle handle = nullptr;
    explicit Task(const char* name) { EXPECT_EQ(DAQ(DAQmxCreateTask)(name, &handle), 0); }
    ~Task() { DAQ(DAQmxClearTask)(handle); }
    // Copying is deleted so each driver task is cleared exactly once.
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
};

// Counts every-N events and reads what each one announced.
struct Reader
{
    // Atomic because the driver's callback thread increments it while the test thread polls it.
    std::atomic<int> events{0};
    // Starts true and is cleared if any callback runs on the thread that built the Reader.
    std::atomic<bool> offThread{true};
    // Captured at construction, which happens on the test's own thread.
    DWORD testThread = GetCurrentThreadId();
    std::vector<double> values;
    int32 lastRead = 0;

    // Each event reads everything available (-1 samples, no wait) in scan order, so values
    // alternates between the two channels: ai0 at even indexes, ai1 at odd ones. block holds 1024
    // doubles, that is 512 two-channel scans, more than the 480-scan buffer the first test
    // configures.
    static int32 CVICALLBACK OnEveryN(TaskHandle task, int32, uInt32, void* data)
    {
        auto* self = static_cast<Reader*>(data);
        if (GetCurrentThreadId() == self->testThread)
            self->offThread = false;
        double block[1024];
        int32 read = 0;
        DAQ(DAQmxReadAnalogF64)(task, -1, 0.0, DAQmx_Val_GroupByScanNumber, block, 1024, &read, nullptr);
        // read counts scans, and each scan is two values, hence read * 2.
        self->values.insert(self->values.end(), block, block + read * 2);
        self->lastRead = read;
        ++self->events;
        return 0;
    }
};

struct ManualClock
{
    NiSim sim;
    // The driver's clock stands still until advanceMs moves it, which makes sample counts exact.
    // The destructor hands the clock back so later tests run on real time.
    ManualClock() { sim.setManualClock(true); }
    ~ManualClock() { sim.setManualClock(false); }
};

double Square(uint64_t n)
{
    // A square wave with a 200-sample period: low (-1) for samples 0 to 99 and high (1) for 100 to
    // 199. The tests expect it on ai0.
    return n % 200 < 100 ? -1.0 : 1.0;
}

double Ramp(uint64_t n)
{
    // A ramp over 1000 samples starting at -5 and rising in steps of 0.01; for example, n = 250
    // gives 2.5 - 5 = -2.5. The tests expect it on ai1.
    return static_cast<double>(n % 1000) / 100.0 - 5.0;
}

} // namespace

TEST(NiLayouts, SimulatedDriver)
{
    // Builds a folder named ni-standin with the standard boards and runs the InNiStandin suite
    // there; a result of 0 means that run passed.
    NiLayout layout(L"ni-standin", NiBoards::Standard());
    EXPECT_EQ(layout.runSuite("InNiStandin"), 0);
}

TEST(InNiStandin, EveryNEventsOnTheManualClockCarryTheSignals)
{
    NI_CHILD_ONLY();
    ASSERT_NE(Driver(), nullptr);
    ManualClock clock;
    Reader reader;
    {
        Task t("every-n");
        ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai0", "", DAQmx_Val_RSE, -10, 10, DAQmx_Val_Volts, nullptr), 0);
        ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai1", "", DAQmx_Val_RSE, -10, 10, DAQmx_Val_Volts, nullptr), 0);
        ASSERT_EQ(DAQ(DAQmxCfgSampClkTiming)(t.handle, "", 1000, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 1000), 0);
        ASSERT_EQ(DAQ(DAQmxRegisterEveryNSamplesEvent)(t.handle, DAQmx_Val_Acquired_Into_Buffer, 16, 0, Reader::OnEveryN, &reader), 0);
        // 480 scans is 30 events of 16 scans, so nothing is overwritten between events.
        ASSERT_EQ(DAQ(DAQmxCfgInputBuffer)(t.handle, 480), 0);
        ASSERT_EQ(DAQ(DAQmxStartTask)(t.handle), 0);
        // At 1000 Hz, 100 ms gives 100 samples per channel, and 100 / 16 leaves 6 whole events.
        clock.sim.advanceMs(100);
        // Each event comes when its 16 samples are in: 6 by 100 ms, and
        // each finds exactly those.
        EXPECT_EQ(reader.events.load(), 6);
        EXPECT_EQ(reader.lastRead, 16);
        // 350 ms in all is 350 samples, and 350 / 16 rounds down to 21 events.
        clock.sim.advanceMs(250);
        EXPECT_EQ(reader.events.load(), 21);
        ASSERT_EQ(DAQ(DAQmxStopTask)(t.handle), 0);
        // More time after the stop must bring no further events.
        clock.sim.advanceMs(100);
        EXPECT_EQ(reader.events.load(), 21) << "a stopped task still called back";
    }
    // The callbacks ran on the driver's own thread, never inside advanceMs on the test thread.
    EXPECT_TRUE(reader.offThread.load());
    // 21 events of 16 scans, with two values per scan.
    ASSERT_EQ(reader.values.size(), 21u * 16 * 2);
    // Checking from n = 0 shows that the first event starts at the task's first sample and that no
    // scan is lost or repeated between events.
    for (uint64_t n = 0; n < 21 * 16; ++n) {
        ASSERT_EQ(reader.values[2 * n], Square(n)) << n;
        ASSERT_DOUBLE_EQ(reader.values[2 * n + 1], Ramp(n)) << n;
    }
}

TEST(InNiStandin, StopFromElsewhereWaitsForTheCallbackButNotFromItself)
{
    NI_CHILD_ONLY();
    ManualClock clock;
    // Callback state shared with the driver thread. stopSelf chooses between blocking for 300 ms
    // and stopping and clearing the task from inside its own callback.
    struct Blocking
    {
        std::atomic<bool> inside{false};
        std::atomic<bool> finished{false};
        std::atomic<int> events{0};
        bool stopSelf = false;
        static int32 CVICALLBACK OnEveryN(TaskHandle task, int32, uInt32, void* data)
        {
            auto* self = static_cast<Blocking*>(data);
            ++self->events;
            if (self->stopSelf) {
                DAQ(DAQmxStopTask)(task);
                DAQ(DAQmxClearTask)(task);
                return 0;
            }
            self->inside = true;
            // Holds the callback open so the test thread's StopTask is called while it is still
            // running.
            Sleep(300);
            self->finished = true;
            return 0;
        }
    };
    // Builds and starts a 1000 Hz task on Dev1/ai2 with an event every 10 samples. Only the
    // creation and the start are checked.
    auto makeTask = [](const char* name, Blocking& b) {
        TaskHandle h = nullptr;
        EXPECT_EQ(DAQ(DAQmxCreateTask)(name, &h), 0);
        DAQ(DAQmxCreateAIVoltageChan)(h, "Dev1/ai2", "", DAQmx_Val_Cfg_Default, -1, 1, DAQmx_Val_Volts, nullptr);
        DAQ(DAQmxCfgSampClkTiming)(h, "", 1000, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 1000);
        DAQ(DAQmxRegisterEveryNSamplesEvent)(h, DAQmx_Val_Acquired_Into_Buffer, 10, 0, Blocking::OnEveryN, &b);
        EXPECT_EQ(DAQ(DAQmxStartTask)(h), 0);
        return h;
    };

    Blocking waiting;
    TaskHandle h = makeTask("blocking", waiting);
    // Advancing on another thread leaves the test thread free to call StopTask while the callback
    // sleeps.
    std::thread advancer([&] { clock.sim.advanceMs(10); });
    // Waits up to about 30 s, in 1 ms steps, for the callback to begin.
    for (int i = 0; i < 30000 && !waiting.inside; ++i)
        Sleep(1);
    ASSERT_TRUE(waiting.inside.load());
    // Called while the callback sleeps; the next check requires StopTask to return only after the
    // callback has finished.
    EXPECT_EQ(DAQ(DAQmxStopTask)(h), 0);
    EXPECT_TRUE(waiting.finished.load()) << "StopTask returned while the task's callback still ran";
    // Joined after the stop, so the advancer is done before the handle is cleared.
    advancer.join();
    EXPECT_EQ(DAQ(DAQmxClearTask)(h), 0);

    // A callback that stops and clears its own task returns at once.
    Blocking self;
    self.stopSelf = true;
    h = makeTask("self-clearing", self);
    // 50 ms would give five 10-sample events, but the first one stops and clears its task, so
    // exactly one runs.
    clock.sim.advanceMs(50);
    EXPECT_EQ(self.events.load(), 1);
    // A second NiSim reads the same driver's task count, and no tasks remain after the self-clear.
    NiSim sim;
    EXPECT_EQ(sim.tasks(), 0u);
    // The handle is stale, so clearing it again gives the same code as the unknown-task case in
    // TheDriversChecks.
    EXPECT_EQ(DAQ(DAQmxClearTask)(h), -200088); // already gone
}

TEST(InNiStandin, FiniteOutputLoopsBackAndReportsDone)
{
    NI_CHILD_ONLY();
    ManualClock clock;
    struct Done
    {
        std::atomic<int> count{0};
        // Counts done events; status is not checked.
        static int32 CVICALLBACK OnDone(TaskHandle, int32 status, void* data)
        {
            ++static_cast<Done*>(data)->count;
            return 0;
        }
    } done;
    Task out("loop-out");
    Task in("loop-in");
    ASSERT_EQ(DAQ(DAQmxCreateAOVoltageChan)(out.handle, "Dev1/ao0", "", -10, 10, DAQmx_Val_Volts, nullptr), 0);
    ASSERT_EQ(DAQ(DAQmxRegisterDoneEvent)(out.handle, 0, Done::OnDone, &done), 0);
    // Regeneration lets the 10-sample buffer be played again until all 30 samples are generated.
    DAQ(DAQmxSetWriteRegenMode)(out.handle, DAQmx_Val_AllowRegen);
    DAQ(DAQmxSetSampTimingType)(out.handle, DAQmx_Val_SampClk);
    ASSERT_EQ(DAQ(DAQmxSetSampClkRate)(out.handle, 1000), 0);
    ASSERT_EQ(DAQ(DAQmxSetSampQuantSampMode)(out.handle, DAQmx_Val_FiniteSamps), 0);
    ASSERT_EQ(DAQ(DAQmxSetSampQuantSampPerChan)(out.handle, 30), 0); // the buffer played 3 times
    // An output buffer of 10 samples, which the next write fills.
    ASSERT_EQ(DAQ(DAQmxCfgOutputBuffer)(out.handle, 10), 0);
    double wave[10];
    for (int i = 0; i < 10; ++i)
        wave[i] = i;
    int32 written = 0;
    // Writes 10 scans with no auto-start and a zero timeout, filling the buffer.
    ASSERT_EQ(DAQ(DAQmxWriteAnalogF64)(out.handle, 10, 0, 0, DAQmx_Val_GroupByScanNumber, wave, &written, nullptr), 0);
    EXPECT_EQ(written, 10);
    // More than the buffer holds is refused.
    EXPECT_EQ(DAQ(DAQmxWriteAnalogF64)(out.handle, 1, 0, 0, DAQmx_Val_GroupByScanNumber, wave, &written, nullptr), -200293);

    // The checks below expect differential ai8 on Dev1 to see ao0's output sample for sample.
    ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(in.handle, "Dev1/ai8", "", DAQmx_Val_Diff, -10, 10, DAQmx_Val_Volts, nullptr), 0);
    ASSERT_EQ(DAQ(DAQmxCfgSampClkTiming)(in.handle, "", 1000, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 1000), 0);
    // Committing the output first leaves only its start to follow the input's start. got[n] is
    // compared with the wave's sample n, so the checks expect both tasks to begin together.
    ASSERT_EQ(DAQ(DAQmxTaskControl)(out.handle, DAQmx_Val_Task_Commit), 0);
    ASSERT_EQ(DAQ(DAQmxStartTask)(in.handle), 0);
    ASSERT_EQ(DAQ(DAQmxTaskControl)(out.handle, DAQmx_Val_Task_Start), 0);
    // 45 ms gives 45 input samples. The output finishes its 30 samples at 30 ms, so the done event
    // has fired once.
    clock.sim.advanceMs(45);
    EXPECT_EQ(done.count.load(), 1);
    uInt64 generated = 0;
    DAQ(DAQmxGetWriteTotalSampPerChanGenerated)(out.handle, &generated);
    EXPECT_EQ(generated, 30u);
    double got[64];
    int32 read = 0;
    // With the input task still running, -1 reads all 45 buffered samples into got, which holds
    // 64.
    ASSERT_EQ(DAQ(DAQmxReadAnalogF64)(in.handle, -1, 0, DAQmx_Val_GroupByScanNumber, got, 64, &read, nullptr), 0);
    ASSERT_EQ(read, 45);
    for (int n = 0; n < read; ++n)
        EXPECT_EQ(got[n], n < 30 ? n % 10 : 9) << n; // then it holds the last value
    EXPECT_EQ(DAQ(DAQmxStopTask)(out.handle), 0);

    // An untimed write sets the level at once.
    Task level("level");
    ASSERT_EQ(DAQ(DAQmxCreateAOVoltageChan)(level.handle, "Dev1/ao1", "", -10, 10, DAQmx_Val_Volts, nullptr), 0);
    double v = 2.5;
    // autoStart 1 on a task without timing writes the one value at once, and level reads it back
    // without advancing the clock.
    ASSERT_EQ(DAQ(DAQmxWriteAnalogF64)(level.handle, 1, 1, 0, DAQmx_Val_GroupByScanNumber, &v, &written, nullptr), 0);
    EXPECT_EQ(clock.sim.level("Dev1/ao1"), 2.5);
}

TEST(InNiStandin, LinesLoopBackAndInputsFollowTheTest)
{
    NI_CHILD_ONLY();
    // The test sets inputs through sim. The clock stays on real time because on-demand reads and
    // writes need no sampling.
    NiSim sim;
    Task out("lines-out");
    Task in("lines-in");
    // The first byte read below shows that port1/line1 reads back this output line.
    ASSERT_EQ(DAQ(DAQmxCreateDOChan)(out.handle, "Dev1/port0/line1", "", DAQmx_Val_ChanForAllLines), 0);
    ASSERT_EQ(DAQ(DAQmxCreateDIChan)(in.handle, "Dev1/port1/line1", "", DAQmx_Val_ChanForAllLines), 0);
    ASSERT_EQ(DAQ(DAQmxCreateDIChan)(in.handle, "Dev2/port0/line10", "", DAQmx_Val_ChanForAllLines), 0);
    ASSERT_EQ(DAQ(DAQmxStartTask)(out.handle), 0);
    ASSERT_EQ(DAQ(DAQmxStartTask)(in.handle), 0);
    uInt8 one = 1;
    int32 written = 0;
    // One sample, with auto-start, to the single output line.
    ASSERT_EQ(DAQ(DAQmxWriteDigitalLines)(out.handle, 1, 1, 0, DAQmx_Val_GroupByScanNumber, &one, &written, nullptr), 0);
    // This Dev2 line is an input that the test drives directly.
    sim.setInput("Dev2/port0/line10", 1);
    uInt8 bytes[2] = {9, 9};
    int32 read = 0, perSample = 0;
    // One sample across two lines needs one byte per line, so the 2-byte array fits exactly and
    // perSample reports 2.
    ASSERT_EQ(DAQ(DAQmxReadDigitalLines)(in.handle, 1, 0, DAQmx_Val_GroupByScanNumber, bytes, 2, &read, &perSample, nullptr), 0);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(perSample, 2);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    // The written output level can also be read through sim.
    EXPECT_EQ(sim.output("Dev1/port0/line1"), 1);
    // One byte short of a byte per line.
    EXPECT_EQ(DAQ(DAQmxReadDigitalLines)(in.handle, 1, 0, DAQmx_Val_GroupByScanNumber, bytes, 1, &read, &perSample, nullptr), -200229);
}

TEST(InNiStandin, TheDriversChecks)
{
    NI_CHILD_ONLY();
    Task t("checks");
    // Receives the handle if a second task named "checks" were created; the first case expects
    // that creation to be refused.
    TaskHandle dup = nullptr;
    double buffer[4];
    int32 read = 0;
    // Each case pairs a call with its expected status and with a phrase that must appear in the
    // driver's extended error text afterwards.
    struct Case {
        const char* what;
        std::function<int32()> call;
        int32 code;
        const char* text;
    } cases[] = {
        {"a second task of that name", [&] { return DAQ(DAQmxCreateTask)("checks", &dup); }, -200089, "conflicts"},
        {"no such channel", [&] { return DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai16", "", -1, -10, 10, DAQmx_Val_Volts, nullptr); }, -200170, "does not exist"},
        {"a range beyond the device's", [&] { return DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai0", "", -1, -20, 20, DAQmx_Val_Volts, nullptr); }, -200077, "AI.Max"},
        {"differential on a single-ended device", [&] { return DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev10/ai0", "", DAQmx_Val_Diff, -10, 10, DAQmx_Val_Volts, nullptr); }, -200077, "TermCfg"},
        {"a line the device lacks", [&] { return DAQ(DAQmxCreateDOChan)(t.handle, "Dev1/port1/line0", "", 1); }, -200170, "does not exist"},
        {"a cleared or unknown task", [&] { return DAQ(DAQmxStartTask)(reinterpret_cast<TaskHandle>(0x7777)); }, -200088, "invalid"},
        {"a read without channels", [&] { return DAQ(DAQmxReadAnalogF64)(t.handle, 1, 0, 1, buffer, 4, &read, nullptr); }, -200478, "no channels"},
    };
    // The extended error is read right after each call, before another driver call can replace it.
    // The second read, in the failure message, is only for diagnostics.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_NE(ExtendedError().find(c.text), std::string::npos) << c.what << ": " << ExtendedError();
    }
    // A rate beyond the device's, and none on a device without hardware timing.
    ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai0", "", -1, -10, 10, DAQmx_Val_Volts, nullptr), 0);
    // 300000 Hz is above what Dev1 allows, so the timing is refused.
    EXPECT_EQ(DAQ(DAQmxCfgSampClkTiming)(t.handle, "", 300000, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 1000), -200077);
    Task slow("no-clock");
    ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(slow.handle, "Dev10/ai0", "", -1, -1, 1, DAQmx_Val_Volts, nullptr), 0);
    // Dev10 has no sample clock, so even 100 Hz is refused.
    EXPECT_EQ(DAQ(DAQmxCfgSampClkTiming)(slow.handle, "", 100, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 100), -200077);
    // The on-demand read of a task without timing: one value per channel.
    ASSERT_EQ(DAQ(DAQmxReadAnalogF64)(slow.handle, 1, 1.0, 1, buffer, 4, &read, nullptr), 0);
    // One sample per channel with a 1 s timeout; with one channel, read is 1.
    EXPECT_EQ(read, 1);
    // Square(0) is -1.
    EXPECT_EQ(buffer[0], -1.0); // ai0's square wave starts low
}

TEST(InNiStandin, InjectedFaultsAndTheCallLog)
{
    NI_CHILD_ONLY();
    ManualClock clock;
    // A reference to the ManualClock's NiSim, so the log, the faults and the clock all act on the
    // same driver.
    NiSim& sim = clock.sim;
    // Empties the call log so the counts below cover only this test's calls.
    sim.clearLog();
    Task t("faulty");
    ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai1", "", -1, -10, 10, DAQmx_Val_Volts, nullptr), 0);
    ASSERT_EQ(DAQ(DAQmxCfgSampClkTiming)(t.handle, "", 1000, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 1000), 0);
    // Arms a one-shot fault: the next StartTask returns this code and sets this extended error
    // text.
    sim.fail("DAQmxStartTask", -50103, "The specified resource is reserved.");
    EXPECT_EQ(DAQ(DAQmxStartTask)(t.handle), -50103);
    EXPECT_EQ(ExtendedError(), "The specified resource is reserved.");
    // The fault is spent, so a real start follows.
    ASSERT_EQ(DAQ(DAQmxStartTask)(t.handle), 0) << "a fault fails one call only";
    // 20 ms at 1000 Hz puts 20 samples in the buffer.
    sim.advanceMs(20);
    // The status that comes with data: the samples are delivered.
    sim.fail("DAQmxReadAnalogF64", -200278, "Attempted to read a sample beyond the final sample acquired.");
    double values[64];
    int32 read = 0;
    // The driver returns the fault status but still fills values. The 20 samples are ai1's ramp;
    // for example, values[19] = Ramp(19) = -4.81.
    EXPECT_EQ(DAQ(DAQmxReadAnalogF64)(t.handle, -1, 0, 1, values, 64, &read, nullptr), -200278);
    EXPECT_EQ(read, 20);
    EXPECT_DOUBLE_EQ(values[19], Ramp(19));
    // Samples that were overwritten in the driver's buffer are an error.
    ASSERT_EQ(DAQ(DAQmxStopTask)(t.handle), 0);
    // Reconfiguring needs the task stopped. A 10-sample buffer given 11 ms of samples forces an
    // overwrite.
    ASSERT_EQ(DAQ(DAQmxCfgInputBuffer)(t.handle, 10), 0);
    ASSERT_EQ(DAQ(DAQmxStartTask)(t.handle), 0);
    sim.advanceMs(11);
    // 11 samples arrived into 10 slots, so the oldest was lost before this read.
    EXPECT_EQ(DAQ(DAQmxReadAnalogF64)(t.handle, -1, 0, 1, values, 64, &read, nullptr), -200279);

    // Each log line holds the call's name, the task name and the call's arguments as numbers.
    std::string log = sim.log();
    EXPECT_NE(log.find("DAQmxCreateTask faulty\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DAQmxCfgSampClkTiming faulty 1000 10280 10123 1000\n"), std::string::npos) << log;
    // The failed start, the real start and the restart after the buffer change.
    EXPECT_EQ(sim.count("DAQmxStartTask"), 3u);
    // Each read is logged, including the faulted one.
    EXPECT_EQ(sim.count("DAQmxReadAnalogF64"), 2u);
}

TEST(InNiStandin, TheRealTimeClockRuns)
{
    NI_CHILD_ONLY();
    // No ManualClock here, so the driver's real-time clock drives the events.
    Reader reader;
    Task t("real-time");
    ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai0", "", -1, -10, 10, DAQmx_Val_Volts, nullptr), 0);
    ASSERT_EQ(DAQ(DAQmxCreateAIVoltageChan)(t.handle, "Dev1/ai1", "", -1, -10, 10, DAQmx_Val_Volts, nullptr), 0);
    ASSERT_EQ(DAQ(DAQmxCfgSampClkTiming)(t.handle, "", 1000, DAQmx_Val_Rising, DAQmx_Val_ContSamps, 1000), 0);
    ASSERT_EQ(DAQ(DAQmxRegisterEveryNSamplesEvent)(t.handle, 1, 16, 0, Reader::OnEveryN, &reader), 0);
    // A large buffer so nothing is overwritten while the test polls.
    ASSERT_EQ(DAQ(DAQmxCfgInputBuffer)(t.handle, 100000), 0);
    ASSERT_EQ(DAQ(DAQmxStartTask)(t.handle), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 5 ms for at least three events, for up to 30 s.
    while (reader.events < 3 && std::chrono::steady_clock::now() < deadline)
        Sleep(5);
    // The task is stopped before values is read. StopTask waits for a running callback, as
    // StopFromElsewhere checks, so values is no longer being written.
    ASSERT_EQ(DAQ(DAQmxStopTask)(t.handle), 0);
    EXPECT_GE(reader.events.load(), 3);
    // Only ai1 is checked: its ramp must run unbroken from sample 0 across every event.
    for (size_t n = 0; n < reader.values.size() / 2; ++n)
        ASSERT_DOUBLE_EQ(reader.values[2 * n + 1], Ramp(n)) << n;
}
