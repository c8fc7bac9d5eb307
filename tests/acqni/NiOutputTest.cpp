// The NI analog-output task through the manager, over the simulated driver:
// generations on the manual clock (exact levels and counts), single values
// looped back to the inputs, refusals and driver errors, and done events
// racing the caller's calls on the real clock.

#include <windows.h>

#include <cmath>
#include <memory>
#include <thread>

#include "ComApartment.h"
#include "NiFixture.h"

namespace {

// The environment is registered during static initialisation; the pointer is kept only so that the
// registration runs.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

// Each event is written as "name@sample " with a trailing space, so three events read "Start@0
// Trigger@0 Stop@4500 ".
std::string EventText(AOTask& task)
{
    Events events;
    task.eventreader(events);
    std::string s;
    for (const Event& e : events.events)
        s += e.name + "@" + std::to_string(e.sample) + " ";
    return s;
}

std::vector<double> Constant(size_t n, double value)
{
    return std::vector<double>(n, value);
}

// Waveform A: 1000 samples rising by 1 mV; B: 500 samples falling from -1 V.
double LevelA(uint64_t i)
{
    return double(i) / 1000.0;
}

double LevelB(uint64_t i)
{
    return -double(i) / 1000.0 - 1.0;
}

class NiOutput : public NiManagerTest
{
protected:
    // Creation is checked without stopping the test, and the task found is dereferenced directly.
    // Every listed channel gets the same limits.
    AOTask& ao(uint64_t n, std::initializer_list<int> channels, const char* device = "Dev1", float lo = -10,
               float hi = 10)
    {
        EXPECT_TRUE(manager->CreateAOTask("nidaq", device, n));
        AOTask& task = *manager->GetAOTask("nidaq", device, n);
        for (int c : channels)
            task.addchannel(c, lo, hi);
        return task;
    }

    // `putdata` receives the vector's pointer and count; the vector is a copy made for this one
    // call.
    static void Queue(AOTask& task, std::vector<double> values)
    {
        task.putdata(values.data(), values.size());
    }

    // One pass is 1000 + 500 = 1500 samples, which is why the cases below count in multiples of
    // 1500.
    static void QueueAB(AOTask& task)
    {
        std::vector<double> a(1000), b(500);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = LevelA(i);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = LevelB(i);
        Queue(task, a);
        Queue(task, b);
    }

    static double Queued(AOTask& task) { return task.get("WaveformsQueued", false).scalar(); }

    // This is a substring search over the whole driver log, so it matches anywhere in that log.
    bool logged(const std::string& line) const { return sim->log().find(line) != std::string::npos; }
};

} // namespace

// The NiOutput cases skip outside their folder layout; this case builds that layout and runs the
// whole suite inside it.
TEST(NiLayouts, Outputs)
{
    NiLayout layout(L"ni-outputs", NiBoards::Standard(true));
    EXPECT_EQ(layout.runSuite("NiOutput"), 0);
}

// One generation of both waveforms, written once and played three times by
// the driver; without regeneration the queue is used up, with it kept.
TEST_F(NiOutput, ImmediatePassPlaysRepeatOutputPlusOneTimes)
{
    // The task numbers 1 and 2 keep the two tasks apart. Task 2, with regeneration on, is reused
    // after the loop.
    for (int regeneration : {0, 1}) {
        SCOPED_TRACE(regeneration);
        const uint64_t n = 1 + regeneration;
        AOTask& task = ao(n, {0});
        QueueAB(task);
        // A RepeatOutput of 2 gives three passes: 3 x 1500 = 4500 samples.
        task.set("RepeatOutput", Property("RepeatOutput", 2.0));
        task.set("RegenerationMode", Property("RegenerationMode", double(regeneration)));
        // The log is cleared here, so the counts below cover only this start.
        sim->clearLog();
        task.start();
        EXPECT_EQ(EventText(task), "Start@0 Trigger@0 ");
        // The manual clock gives one sample per millisecond. Sample 1200 is 200 into B, so the
        // level is LevelB(200). After 1700 ms the output is 200 into the second pass, at
        // LevelA(200).
        sim->advanceMs(1200);
        EXPECT_TRUE(task.running());
        EXPECT_EQ(task.samplesOutput(), 1200u);
        EXPECT_DOUBLE_EQ(sim->level("Dev1/ao0"), LevelB(200));
        sim->advanceMs(500); // into the second pass
        EXPECT_DOUBLE_EQ(sim->level("Dev1/ao0"), LevelA(200));
        // 4600 ms in all passes 4500, so the generation has ended.
        sim->advanceMs(2900);
        EXPECT_FALSE(task.running());
        EXPECT_EQ(task.samplesOutput(), 4500u);
        EXPECT_EQ(EventText(task), "Start@0 Trigger@0 Stop@4500 ");
        EXPECT_EQ(Queued(task), regeneration ? 2.0 : 0.0);
        EXPECT_DOUBLE_EQ(sim->level("Dev1/ao0"), LevelB(499)) << "the last value is held";
        const std::string name = "nidaqmxDev1-AOTask" + std::to_string(n);
        EXPECT_EQ(sim->count("DAQmxWriteAnalogF64"), 1u) << "the pass is written once";
        // The buffer holds one pass (1500), while the sample quantity covers all three passes
        // (4500).
        EXPECT_TRUE(logged("DAQmxCfgOutputBuffer " + name + " 1500"));
        EXPECT_TRUE(logged("DAQmxSetSampQuantSampPerChan " + name + " 4500"));
    }
    // The kept queue plays again on the same driver task.
    AOTask& kept = *manager->GetAOTask("nidaq", "Dev1", 2);
    sim->clearLog();
    kept.start();
    sim->advanceMs(5000);
    EXPECT_FALSE(kept.running());
    EXPECT_EQ(kept.samplesOutput(), 4500u);
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 0u);
}

// With "One", each trigger plays only the next waveform. Between triggers the task keeps running
// but does not log, and it stops once the last waveform is done: 100 + 50 = 150 samples.
TEST_F(NiOutput, ManualOnePlaysTheNextWaveformPerTrigger)
{
    AOTask& task = ao(3, {1});
    task.set("TriggerType", Property("TriggerType", "Manual"));
    task.set("ManualTriggerWFOutput", Property("ManualTriggerWFOutput", "One"));
    Queue(task, Constant(100, 1.0));
    Queue(task, Constant(50, 2.0));
    task.start();
    sim->advanceMs(50);
    EXPECT_TRUE(task.running());
    EXPECT_FALSE(task.logging());
    EXPECT_EQ(sim->level("Dev1/ao1"), 0.0) << "played before its trigger";
    task.trigger();
    sim->advanceMs(50);
    EXPECT_EQ(sim->level("Dev1/ao1"), 1.0);
    sim->advanceMs(100);
    EXPECT_TRUE(task.running());
    EXPECT_FALSE(task.logging());
    EXPECT_EQ(task.samplesOutput(), 100u);
    task.trigger();
    sim->advanceMs(20);
    EXPECT_EQ(sim->level("Dev1/ao1"), 2.0);
    sim->advanceMs(100);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(task.samplesOutput(), 150u);
    EXPECT_EQ(EventText(task), "Start@0 Trigger@0 Trigger@100 Stop@150 ");
}

// Any ManualTriggerWFOutput text but "All" and "One" chooses, as the queue
// reads it.
TEST_F(NiOutput, ManualChosenPlaysTheChosenWaveform)
{
    // Both spellings pass through the chosen-waveform path, which the identical results show.
    uint64_t n = 4;
    for (const char* mode : {"Chosen", "chosen"}) {
        SCOPED_TRACE(mode);
        AOTask& task = ao(n++, {0});
        task.set("TriggerType", Property("TriggerType", "Manual"));
        task.set("ManualTriggerWFOutput", Property("ManualTriggerWFOutput", mode));
        Queue(task, Constant(100, 1.0));
        Queue(task, Constant(100, 2.0));
        // Starting with no waveform chosen is refused, and the task stays stopped.
        ExpectDaqError([&] { task.start(); },
                       "ManualTriggerNextWF must be assigned when ManualTriggerWFOutput is Chosen.");
        EXPECT_FALSE(task.running());
        // Choice 2 makes the first trigger play the 2.0 waveform instead of the first one queued.
        task.set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 2.0));
        task.start();
        task.trigger();
        sim->advanceMs(50);
        EXPECT_EQ(sim->level("Dev1/ao0"), 2.0);
        sim->advanceMs(100);
        EXPECT_TRUE(task.running()) << "Chosen waits for the next choice";
        // With two waveforms queued, 3 is out of range. The earlier choice of 2 has already
        // played, so the range still counts both waveforms.
        ExpectDaqError([&] { task.set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 3.0)); },
                       "ManualTriggerNextWF must be between 1 and 2 (the number of waveforms queued).");
        // A new choice between triggers replaces the waiting generation.
        task.set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 1.0));
        task.trigger();
        sim->advanceMs(50);
        EXPECT_EQ(sim->level("Dev1/ao0"), 1.0);
        // Every waveform has played and none is kept: the task ends.
        sim->advanceMs(100);
        EXPECT_FALSE(task.running());
        EXPECT_EQ(EventText(task), "Start@0 Trigger@0 Trigger@100 Stop@200 ");
    }
}

// The 100-sample waveform repeats with no end. After 10000 ms, 10000 samples have gone out, and
// only `stop` ends the run. Afterwards the queue is empty.
TEST_F(NiOutput, InfiniteRepeatRunsUntilStopped)
{
    AOTask& task = ao(5, {0});
    Queue(task, Constant(100, 0.5));
    task.set("RepeatOutput", Property("RepeatOutput", HUGE_VAL));
    sim->clearLog();
    task.start();
    sim->advanceMs(10000);
    EXPECT_TRUE(task.running());
    EXPECT_EQ(task.samplesOutput(), 10000u);
    EXPECT_TRUE(logged("DAQmxSetSampQuantSampMode nidaqmxDev1-AOTask5 10123"));
    task.stop(0);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(EventText(task), "Start@0 Trigger@0 Stop@10000 ");
    EXPECT_EQ(Queued(task), 0.0);
}

// Stop code 16 on a Manual task (any TriggerType text but "Immediate"):
// outputs to 0 V; with 8 the next waveform waits for its trigger.
TEST_F(NiOutput, StopSixteenZeroesAndRearms)
{
    // Both spellings take the manual path, and each uses a fresh task number.
    uint64_t n = 10;
    for (const char* type : {"Manual", "manual"}) {
        SCOPED_TRACE(type);
        AOTask& task = ao(n++, {0});
        task.set("TriggerType", Property("TriggerType", type));
        task.set("ManualTriggerWFOutput", Property("ManualTriggerWFOutput", "One"));
        Queue(task, Constant(100, 1.0));
        Queue(task, Constant(100, 2.0));
        Queue(task, Constant(100, 3.0));
        task.start();
        task.trigger();
        // After 200 ms the first waveform (100 samples) has finished and the second is waiting for
        // its trigger.
        sim->advanceMs(200);
        EXPECT_EQ(sim->level("Dev1/ao0"), 1.0) << "the last value is held";
        // The value 24 sets both 16 and 8: the output drops to 0 V and the task stays running,
        // re-armed.
        task.stop(16 + 8);
        EXPECT_EQ(sim->level("Dev1/ao0"), 0.0);
        EXPECT_TRUE(task.running());
        // Re-arming loads the generation after the one that was waiting.
        task.trigger();
        sim->advanceMs(50);
        EXPECT_EQ(sim->level("Dev1/ao0"), 3.0);
        task.stop(0);
        EXPECT_FALSE(task.running());
    }
}

// `putsample` takes exactly one value per channel. A count of 0 is accepted and writes nothing,
// while 1 value for 2 channels is refused. Input channels 8 and 9 read back what ao0 and ao1 hold.
TEST_F(NiOutput, SinglesShowOnTheLoopedInputs)
{
    AOTask& out = ao(7, {0, 1});
    double values[] = {1.5, -2.0};
    EXPECT_EQ(out.putsample(values, 2), 2u);
    EXPECT_EQ(out.putsample(values, 0), 0u);
    ExpectDaqError([&] { out.putsample(values, 1); },
                   "PUTSAMPLE needs one value per channel: 1 values for 2 channels.");
    ASSERT_TRUE(manager->CreateAITask("nidaq", "Dev1", 7));
    AITask& in = *manager->GetAITask("nidaq", "Dev1", 7);
    in.addchannel(8, -10, 10);
    in.addchannel(9, -10, 10);
    double read[2] = {};
    ASSERT_EQ(in.getsample(read, 2, nullptr), 2u);
    EXPECT_EQ(read[0], 1.5);
    EXPECT_EQ(read[1], -2.0);

    // During a timed generation single values are refused; the generation
    // goes on.
    std::vector<double> scans(200, 0.25);
    out.putdata(scans.data(), scans.size());
    out.set("RepeatOutput", Property("RepeatOutput", HUGE_VAL));
    out.start();
    // At one sample per millisecond, 20 ms gives 20 samples; the refused `putsample` does not
    // interrupt them.
    sim->advanceMs(10);
    ExpectDaqError([&] { out.putsample(values, 2); }, "PUTSAMPLE can not be used while Running is set to 'On'.");
    sim->advanceMs(10);
    EXPECT_EQ(sim->level("Dev1/ao1"), 0.25);
    EXPECT_EQ(out.samplesOutput(), 20u);
    out.stop(0);
}

// Dev10 is created with limits 0 to 5. Timed starts are refused for both output and input, but
// single values still work in both directions.
TEST_F(NiOutput, DeviceWithoutTimingTakesSinglesOnly)
{
    AOTask& out = ao(8, {0}, "Dev10", 0, 5);
    Queue(out, Constant(10, 1.0));
    ExpectDaqError([&] { out.start(); },
                   "This device does not support hardware-timed output.  Use PUTSAMPLE instead.");
    EXPECT_FALSE(out.running());
    double value = 2.5;
    EXPECT_EQ(out.putsample(&value, 1), 1u);
    EXPECT_EQ(sim->level("Dev10/ao0"), 2.5);
    ASSERT_TRUE(manager->CreateAITask("nidaq", "Dev10", 8));
    AITask& in = *manager->GetAITask("nidaq", "Dev10", 8);
    in.addchannel(0, -10, 10);
    ExpectDaqError([&] { in.start(); },
                   "This device does not support hardware-timed acquisition.  Use GETSAMPLE instead.");
    double read = 0;
    EXPECT_EQ(in.getsample(&read, 1, nullptr), 1u);
}

TEST_F(NiOutput, RefusedStartsAndWaveforms)
{
    struct Case
    {
        const char* what;
        double repeat;
        bool data;
        const char* text;
    };
    // Each case starts a fresh task and expects the start to be refused with its text. NaN and -1
    // share one message.
    const Case cases[] = {
        {"nothing queued", 0, false, "Data must be queued using PUTDATA before starting."},
        {"RepeatOutput NaN", NAN, true, "RepeatOutput: Property value must be 0 or more, or Inf."},
        {"RepeatOutput -1", -1, true, "RepeatOutput: Property value must be 0 or more, or Inf."},
    };
    uint64_t n = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AOTask& task = ao(n++, {0});
        if (c.data)
            Queue(task, Constant(10, 1.0));
        task.set("RepeatOutput", Property("RepeatOutput", c.repeat));
        ExpectDaqError([&] { task.start(); }, c.text);
        EXPECT_FALSE(task.running());
    }
    // A partial frame would never be played out.
    AOTask& two = ao(n, {0, 1});
    double three[] = {1, 2, 3};
    ExpectDaqError([&] { two.putdata(three, 3); },
                   "Waveforms must hold whole frames: 3 values do not divide into frames of 2 channels.");
    ExpectDaqError([&] { two.addchannel(2, -10, 10); }, "Invalid channel ID: 2. The device has channels 0 to 1.");
}

TEST_F(NiOutput, DriverErrorsStopTheTask)
{
    AOTask& task = ao(30, {0});
    Queue(task, Constant(100, 1.0));
    // The next `DAQmxWriteAnalogF64` fails, so `start` raises that error. The task stops at sample
    // 0 with its queue cleared.
    sim->fail("DAQmxWriteAnalogF64", -200293, "The buffer is full.");
    ExpectDaqError([&] { task.start(); }, "NI_AOTask::fill_data::DAQmxWriteAnalogF64, The buffer is full.");
    EXPECT_FALSE(task.running());
    EXPECT_EQ(EventText(task), "Start@0 Trigger@0 Stop@0 ");
    EXPECT_EQ(Queued(task), 0.0);
    // The next start builds a new driver task.
    Queue(task, Constant(100, 1.0));
    sim->clearLog();
    task.start();
    // After the log is cleared, exactly one new driver task is created for this start.
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 1u);
    sim->advanceMs(200);
    EXPECT_FALSE(task.running());
}

// The done event loads the next waveform; its driver error cannot reach the
// driver's thread and comes with the caller's next call.
TEST_F(NiOutput, ErrorInTheDoneEventComesWithTheNextCall)
{
    // The buffer failure happens while the second waveform is loaded after the first one ends. The
    // task stops at 100, the error is raised by the next `get`, and a second `get` raises nothing
    // and reports an empty queue.
    AOTask& task = ao(31, {0});
    task.set("TriggerType", Property("TriggerType", "Manual"));
    task.set("ManualTriggerWFOutput", Property("ManualTriggerWFOutput", "One"));
    Queue(task, Constant(100, 1.0));
    Queue(task, Constant(100, 2.0));
    task.start();
    task.trigger();
    sim->fail("DAQmxCfgOutputBuffer", -50103, "The specified resource is reserved.");
    sim->advanceMs(200);
    EXPECT_FALSE(task.running());
    ExpectDaqError([&] { task.get("WaveformsQueued", false); },
                   "NI_AOTask::load_waveform::DAQmxCfgOutputBuffer, The specified resource is reserved.");
    EXPECT_EQ(Queued(task), 0.0) << "raised once";
    EXPECT_EQ(EventText(task), "Start@0 Trigger@0 Stop@100 ");
}

// Short generations on the real clock while the caller queues, reads and
// stops: every run ends with exactly one "Stop", whoever applies it, and
// nothing waits on anything for ever.
TEST_F(NiOutput, DoneEventsRaceTheCallersCalls)
{
    // On the real clock, 20 samples at 10000 per second last about 2 ms. Regeneration keeps
    // waveforms queued, and odd runs are stopped by the caller at call 3, so the done event and
    // `stop` compete.
    sim->setManualClock(false);
    AOTask& task = ao(40, {0});
    task.set("SampleRate", Property("SampleRate", 10000.0));
    task.set("RegenerationMode", Property("RegenerationMode", 1.0));
    std::vector<double> shortWave(20, 0.5);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        task.clearchannels();
        task.addchannel(0, -10, 10);
        task.putdata(shortWave.data(), shortWave.size());
        task.putdata(shortWave.data(), shortWave.size());
        task.start();
        const ULONGLONG deadline = GetTickCount64() + 30000;
        // The 30-second deadline keeps the test from hanging if a run never ends; every pass
        // queues more data while the generation is ending.
        for (int call = 0; task.running() && GetTickCount64() < deadline; ++call) {
            task.get("WaveformsQueued", false);
            task.putdata(shortWave.data(), shortWave.size());
            task.samplesAvailable();
            if (run % 2 && call == 3)
                task.stop(0);
        }
        ASSERT_FALSE(task.running()) << "the run did not end";
        const std::string events = EventText(task);
        // A single "Stop" means its first and last positions are the same.
        EXPECT_EQ(events.find("Stop"), events.rfind("Stop")) << events;
        // The string ends with a space, so searching back from size-2 finds the space before the
        // last entry. For "Start@0 Trigger@0 Stop@40 " this yields "Stop@".
        EXPECT_EQ(events.substr(events.rfind(' ', events.size() - 2) + 1, 5), "Stop@") << events;
    }
    // This puts back the manual clock that the fixture's SetUp turned on.
    sim->setManualClock(true);
}
