// The NI analog-input and digital tasks through the manager, over the
// simulated driver on its manual clock (exact runs) and the acquisition
// library's own 1 ms clock (digital sampling).

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "ComApartment.h"
#include "NiFixture.h"

namespace {

// Registered during static initialization. gtest takes ownership of the environment and runs its
// set-up once before the tests in this binary and its tear-down after them.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

double Ramp(uint64_t n)
{
    // The same ramp the simulated driver puts on ai1; for example, n = 100 gives 1.0 - 5.0 = -4.0.
    return static_cast<double>(n % 1000) / 100.0 - 5.0;
}

struct EventRow
{
    std::string name;
    uint64_t sample;
};

// Takes the task's pending events through eventreader and keeps only each event's name and sample
// for comparison.
std::vector<EventRow> EventsOf(AITask& task)
{
    Events events;
    task.eventreader(events);
    std::vector<EventRow> rows;
    for (const Event& e : events.events)
        rows.push_back({e.name, e.sample});
    return rows;
}

// Joins rows as "name@sample " with a trailing space, for example "Start@0 Trigger@0 ", which is
// the form the expected strings use.
std::string Text(const std::vector<EventRow>& rows)
{
    std::string s;
    for (const EventRow& r : rows)
        s += r.name + "@" + std::to_string(r.sample) + " ";
    return s;
}

// One manager with the standard devices, the driver's clock manual.
class NiTask : public NiManagerTest
{
protected:
    // Creates AI task n on Dev1 and adds each channel with a ±10 V range. A failed creation is
    // only reported; the task is then fetched and dereferenced anyway.
    AITask& ai(uint64_t n, std::initializer_list<int> channels)
    {
        EXPECT_TRUE(manager->CreateAITask("nidaq", "Dev1", n));
        AITask& task = *manager->GetAITask("nidaq", "Dev1", n);
        for (int c : channels)
            task.addchannel(c, -10, 10);
        return task;
    }

    // The first call, with no buffer, returns how many values are ready, and the second fetches
    // exactly that many. In the tests below, each pair of calls yields one trigger's stretch, with
    // channels interleaved.
    std::vector<double> Values(AITask& task)
    {
        size_t n = task.getdata(nullptr, 0, 0, nullptr, nullptr);
        std::vector<double> out(n);
        if (n)
            task.getdata(out.data(), n, n, nullptr, nullptr);
        return out;
    }
};

} // namespace

TEST(NiLayouts, Tasks)
{
    // Builds the ni-tasks folder with NiBoards::Standard(true) and runs the NiTask suite there.
    NiLayout layout(L"ni-tasks", NiBoards::Standard(true));
    EXPECT_EQ(layout.runSuite("NiTask"), 0);
}

TEST_F(NiTask, ImmediateStretchesBackToBack)
{
    AITask& task = ai(1, {0, 1});
    // Two stretches of 100 samples: TriggerRepeat 1 adds one repeat to the first stretch.
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", 100.0));
    task.set("TriggerRepeat", Property("TriggerRepeat", 1.0));
    task.start();
    // 300 ms covers both stretches (200 samples), so the task has stopped by itself.
    sim->advanceMs(300);
    EXPECT_FALSE(task.running());
    // With no trigger condition, each stretch begins where the last one ended: Trigger@100 comes
    // right after the first 100 samples.
    EXPECT_EQ(Text(EventsOf(task)), "Start@0 Trigger@0 Trigger@100 Stop@200 ");
    std::vector<double> v = Values(task);
    ASSERT_EQ(v.size(), 200u); // the first stretch
    for (uint64_t n = 0; n < 100; ++n) {
        // ai0's square wave is at even indexes and ai1's ramp at odd ones.
        ASSERT_EQ(v[2 * n], n % 200 < 100 ? -1.0 : 1.0) << n;
        ASSERT_DOUBLE_EQ(v[2 * n + 1], Ramp(n)) << n;
    }
    v = Values(task);
    ASSERT_EQ(v.size(), 200u); // the second, right after it
    // The second stretch continues at sample 100 without a gap: v[1] is ai1 at sample 100,
    // Ramp(100) = -4.0.
    EXPECT_DOUBLE_EQ(v[1], Ramp(100));
}

TEST_F(NiTask, SoftwareTriggerOnTheRisingEdgesWithPretrigger)
{
    // The channels are listed as 1 then 0, so even indexes hold ai1's ramp and odd ones ai0's
    // square wave.
    AITask& task = ai(2, {1, 0});
    task.set("TriggerType", Property("TriggerType", "Software"));
    task.set("TriggerChannel", Property("TriggerChannel", 2.0));
    task.set("TriggerConditionValue", Property("TriggerConditionValue", 0.0));
    task.set("TriggerDelayUnits", Property("TriggerDelayUnits", "Samples"));
    // A negative delay in samples is a pretrigger: each stretch starts 20 samples before its
    // trigger.
    task.set("TriggerDelay", Property("TriggerDelay", -20.0));
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", 50.0));
    task.set("TriggerRepeat", Property("TriggerRepeat", 1.0));
    task.start();
    sim->advanceMs(500);
    EXPECT_FALSE(task.running());
    // ai0 rises at 100 and 300; each stretch starts 20 samples before.
    EXPECT_EQ(Text(EventsOf(task)), "Start@0 Trigger@100 Trigger@300 Stop@330 ");
    std::vector<double> first = Values(task);
    ASSERT_EQ(first.size(), 100u);
    // The stretch starts at 100 - 20 = 80. first[0] is ai1 at sample 80, first[1] is ai0 at 80
    // (still low), and first[41] is ai0 at sample 100, the rising edge.
    EXPECT_DOUBLE_EQ(first[0], Ramp(80));
    EXPECT_EQ(first[1], -1.0);
    EXPECT_EQ(first[2 * 20 + 1], 1.0);
    std::vector<double> second = Values(task);
    ASSERT_EQ(second.size(), 100u);
    // The second stretch starts at 300 - 20 = 280.
    EXPECT_DOUBLE_EQ(second[0], Ramp(280));
}

TEST_F(NiTask, ManualTriggerCommitsThenStarts)
{
    AITask& task = ai(3, {1});
    task.set("TriggerType", Property("TriggerType", "Manual"));
    // With this setting the task is only committed at start, and its hardware starts at the
    // trigger, so 100 ms brings no samples.
    task.set("ManualTriggerHwOn", Property("ManualTriggerHwOn", "Trigger"));
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", 50.0));
    task.set("TriggerRepeat", Property("TriggerRepeat", 1.0));
    task.start();
    sim->advanceMs(100);
    EXPECT_EQ(task.samplesAcquired(), 0u) << "a committed task acquired";
    // Before its trigger a Manual task delivers nothing: getsample gives up.
    double one[1];
    ExpectDaqError([&] { task.getsample(one, 1, nullptr); },
                   "GETSAMPLE timed out: the device delivered no sample in time.");
    // Starts the committed task; another 100 ms is enough for the 50-sample stretch.
    task.trigger(0);
    sim->advanceMs(100);
    EXPECT_TRUE(task.running());
    // TriggerRepeat 1 leaves one more stretch, so the task keeps running while not logging.
    EXPECT_FALSE(task.logging()) << "the stretch is complete; the task waits for the next trigger";
    std::vector<double> v = Values(task);
    ASSERT_EQ(v.size(), 50u);
    for (uint64_t n = 0; n < 50; ++n)
        ASSERT_DOUBLE_EQ(v[n], Ramp(n)) << n;
    // The second trigger takes the last stretch, after which the task stops.
    task.trigger(0);
    sim->advanceMs(100);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(Text(EventsOf(task)).substr(0, 20), "Start@0 Trigger@0 Tr");
}

TEST_F(NiTask, RestartsReuseTheDriverTaskUntilSomethingChanges)
{
    AITask& task = ai(4, {2});
    // HUGE_VAL samples per trigger gives one stretch with no end, which lasts until stop.
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", HUGE_VAL));
    auto run = [&] {
        task.start();
        // 40 ms at 1000 Hz gives 40 samples per run.
        sim->advanceMs(40);
        task.stop();
    };
    sim->clearLog();
    run();
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 1u);
    // At 1000 Hz 16 samples per event: the first read offers a block of 30
    // events.
    EXPECT_NE(sim->log().find("DAQmxReadAnalogF64 nidaqmxDev1-AITask4 -1 480"), std::string::npos);
    // With the settings unchanged, the restart must reuse the driver task built by the first run.
    run();
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 1u) << "an unchanged restart built a new driver task";
    // Counts only the latest run's 40 samples, not 80.
    EXPECT_EQ(task.samplesAcquired(), 40u);
    // A new rate rebuilds the driver task, so the count reaches 2.
    task.set("SampleRate", Property("SampleRate", 2000.0));
    run();
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 2u);
    // A new input type rebuilds it as well, and the log shows ai2 created again with its new
    // terminal setting.
    task.set("InputType", Property("InputType", "SingleEnded"));
    run();
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 3u);
    EXPECT_NE(sim->log().find("DAQmxCreateAIVoltageChan nidaqmxDev1-AITask4 Dev1/ai2 10083"), std::string::npos);
    // A channel added while the task is stopped rebuilds once more.
    task.addchannel(3, -1, 1);
    run();
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 4u);
    // At 2000 Hz: 30 samples per event, the driver buffering 30 events.
    EXPECT_NE(sim->log().find("DAQmxRegisterEveryNSamplesEvent nidaqmxDev1-AITask4 1 30 0"), std::string::npos);
    // 30 samples times 30 events is 900; at 1000 Hz the same rule gave 16 times 30 = 480.
    EXPECT_NE(sim->log().find("DAQmxCfgInputBuffer nidaqmxDev1-AITask4 900"), std::string::npos);
    // Adding a channel while running changes nothing.
    task.start();
    // Ignored while running: the count stays at the two channels of the last build.
    task.addchannel(4, -1, 1);
    EXPECT_EQ(task.nchan(), 2u);
    task.stop();
}

TEST_F(NiTask, AReadErrorStopsTheTaskAndReachesTheCaller)
{
    AITask& task = ai(5, {0});
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", HUGE_VAL));
    task.start();
    // 30 ms gives one 16-sample event; the next event would come at 32.
    sim->advanceMs(30);
    sim->fail("DAQmxReadAnalogF64", -200279, "Attempted to read samples that are no longer available.");
    // samplesAcquired makes the task read from the driver. The armed fault makes that read fail,
    // which throws with the call's name and text and stops the task.
    ExpectDaqError([&] { task.samplesAcquired(); },
                   "NI_AITask::fetch_data::DAQmxReadAnalogF64, Attempted to read samples that are no longer available.");
    EXPECT_FALSE(task.running());
    // The event at 16 samples was read; the failed read brought nothing.
    EXPECT_EQ(Text(EventsOf(task)), "Start@0 Trigger@0 Stop@16 ");
    // What was read stays readable; the next start builds a new driver task.
    EXPECT_EQ(Values(task).size(), 16u);
    // After clearing the log, the start counts only the rebuild: the failed driver task is not
    // reused.
    sim->clearLog();
    task.start();
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 1u);
    task.stop();
}

TEST_F(NiTask, TheStatusThatComesWithDataIsNoError)
{
    AITask& task = ai(6, {1});
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", HUGE_VAL));
    task.start();
    sim->advanceMs(10);
    // This status arrives with the data, so the task counts the 10 samples and keeps running.
    sim->fail("DAQmxReadAnalogF64", -200278, "Attempted to read a sample beyond the final sample acquired.");
    EXPECT_EQ(task.samplesAcquired(), 10u);
    EXPECT_TRUE(task.running());
    task.stop();
}

TEST_F(NiTask, DevicesWithoutHardwareTiming)
{
    // Dev2 has no AI channels, so the manager refuses the task.
    EXPECT_FALSE(manager->CreateAITask("nidaq", "Dev2", 1)) << "Dev2 has no analog input";
    ASSERT_TRUE(manager->CreateAITask("nidaq", "Dev10", 1));
    AITask& task = *manager->GetAITask("nidaq", "Dev10", 1);
    task.addchannel(0, -1, 1);
    task.addchannel(1, -10, 10);
    // Starting a timed task on Dev10 fails at once, and the task stays stopped.
    ExpectDaqError([&] { task.start(); }, "This device does not support hardware-timed acquisition.  Use GETSAMPLE instead.");
    EXPECT_FALSE(task.running());
    double values[2];
    sim->clearLog();
    // An on-demand read gives one value per channel; values[0] is ai0's first sample, -1.
    EXPECT_EQ(task.getsample(values, 2, nullptr), 2u);
    EXPECT_EQ(values[0], -1.0);
    EXPECT_EQ(task.getsample(values, 2, nullptr), 2u);
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 1u) << "the on-demand task is built once";
    // Task 9 was never created: looking it up throws, while deleting it does nothing.
    ExpectDaqError([&] { manager->GetAITask("nidaq", "Dev10", 9); }, "Failure to find the requested AI task: Dev10 Task9");
    manager->DeleteAITask("nidaq", "Dev10", 9); // silently nothing
    manager->DeleteAITask("nidaq", "Dev10", 1);
    // Deleting task 1 must also clear its on-demand driver task.
    EXPECT_EQ(sim->tasks(), 0u) << "the deleted task left its driver task behind";
    ExpectDaqError([&] { manager->GetAITask("nidaq", "Dev10", 1); }, "Failure to find the requested AI task: Dev10 Task1");
}

// ---- Digital lines: the acquisition library's 1 ms clock samples them ----

namespace {

uint64_t Word(double slot)
{
    // Sampled digital words are stored as the raw bits of a double slot, and memcpy reads those
    // bits back without numeric conversion.
    uint64_t w;
    std::memcpy(&w, &slot, sizeof w);
    return w;
}

template <typename Pred>
bool WaitFor(Pred pred)
{
    // Polls every 2 ms for at most 30 s and returns false on timeout, so ASSERT_TRUE reports the
    // failure.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}

} // namespace

TEST_F(NiTask, LinesReadWriteAndSampleWords)
{
    ASSERT_TRUE(manager->CreateDIOTask("nidaq", "Dev1", 1));
    ASSERT_TRUE(manager->CreateDIOTask("nidaq", "Dev1", 2));
    DIOTask& out = *manager->GetDIOTask("nidaq", "Dev1", 1);
    DIOTask& in = *manager->GetDIOTask("nidaq", "Dev1", 2);
    for (int line : {0, 1, 2}) {
        out.addline(0, line, DigitalLines::Output);
        in.addline(1, line, DigitalLines::Input); // port1 reads port0's outputs
    }
    unsigned char written[3] = {1, 0, 1};
    EXPECT_EQ(out.putvalue(written, 3, nullptr), 3u);
    // A count of zero writes nothing and returns 0.
    EXPECT_EQ(out.putvalue(written, 0, nullptr), 0u);
    unsigned char read[3] = {9, 9, 9};
    EXPECT_EQ(in.getvalue(read, 3, nullptr), 3u);
    EXPECT_EQ(std::vector<int>(read, read + 3), (std::vector<int>{1, 0, 1}));
    unsigned char back[3] = {};
    // Output lines can be read too, and they give back the written levels.
    EXPECT_EQ(out.getvalue(back, 3, nullptr), 3u);
    EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{1, 0, 1})) << "outputs read back";

    in.start();
    // Digital sampling runs on the library's 1 ms clock, not on the driver's manual clock, so the
    // test waits in real time.
    ASSERT_TRUE(WaitFor([&] { return in.samplesAcquired() >= 5; }));
    // A failing driver read keeps the last word.
    for (int i = 0; i < 20; ++i)
        sim->fail("DAQmxReadDigitalLines", -200088, "Task specified is invalid or does not exist.");
    // Waiting for 30 samples lets the faults be spent and sampling continue past them.
    ASSERT_TRUE(WaitFor([&] { return in.samplesAcquired() >= 30; }));
    in.stop();
    sim->fail("DAQmxReadDigitalLines", 0, nullptr);
    size_t n = in.getdata(nullptr, 0, 0, nullptr, nullptr);
    ASSERT_GE(n, 30u);
    std::vector<double> words(n);
    in.getdata(words.data(), n, n, nullptr, nullptr);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(Word(words[i]), 5u) << i;
}

TEST_F(NiTask, SampleRateAndRebuilds)
{
    ASSERT_TRUE(manager->CreateDIOTask("nidaq", "Dev2", 1));
    DIOTask& task = *manager->GetDIOTask("nidaq", "Dev2", 1);
    // The default rate is 1000 Hz.
    EXPECT_EQ(task.get("SampleRate", false).scalar(), 1000.0);
    // 300 does not divide 1000, and zero and negative rates are refused with the same message.
    for (double bad : {300.0, 0.0, -4.0})
        ExpectDaqError([&] { task.set("SampleRate", Property("SampleRate", bad)); },
                       "The sample rate of this device has to be a divisor of 1000.");
    // 250 divides 1000, so it is accepted.
    task.set("SampleRate", Property("SampleRate", 250.0));

    sim->clearLog();
    task.addline(0, 2, DigitalLines::Input);
    sim->setInput("Dev2/port0/line2", 1);
    unsigned char v[2] = {};
    // With only one line so far, getvalue fills 1 of the 2 slots, and the driver task is built
    // here once.
    EXPECT_EQ(task.getvalue(v, 2, nullptr), 1u);
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 1u);
    // Adding a second line, an output, rebuilds the driver task; both lines are now read, the
    // input first.
    task.addline(10, 2, DigitalLines::Output);
    EXPECT_EQ(task.getvalue(v, 2, nullptr), 2u);
    EXPECT_EQ(sim->count("DAQmxCreateTask"), 2u) << "a new line rebuilds the driver task";
    EXPECT_EQ(v[0], 1);

    // 250 Hz: a sample every 4 ms, never more than the elapsed time allows.
    auto begin = std::chrono::steady_clock::now();
    task.start();
    ASSERT_TRUE(WaitFor([&] { return task.samplesAcquired() >= 3; }));
    task.stop();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    // At 250 Hz there is one sample every 4 ms; for example, 30 ms elapsed allows at most 30 / 4 +
    // 1 = 8 samples.
    EXPECT_LE(task.samplesAcquired(), uint64_t(ms / 4 + 1));
    // Setting the value it holds is fine even while running.
    task.start();
    // This is the value the task already holds, so it is accepted while running.
    task.set("SampleRate", Property("SampleRate", 250.0));
    task.stop();
}

// ---- More lines than a sampled word holds ----

namespace {

class NiWide : public NiManagerTest
{
protected:
    NiWide() : NiManagerTest(false) {}
};

} // namespace

TEST(NiLayouts, WideLines)
{
    // Builds the ni-wide folder with NiBoards::Wide() and runs the NiWide suite there.
    NiLayout layout(L"ni-wide", NiBoards::Wide());
    EXPECT_EQ(layout.runSuite("NiWide"), 0);
}

// 72 lines: all are read, the first 64 make the sampled word (line 64 and
// after are left out of it).
TEST_F(NiWide, EveryLineIsReadAndTheFirstSixtyFourSampled)
{
    ASSERT_TRUE(manager->CreateDIOTask("nidaq", "Dev3", 1));
    DIOTask& task = *manager->GetDIOTask("nidaq", "Dev3", 1);
    // Port0's lines take indexes 0 to 31, port1's take 32 to 63, and port2's eight lines take 64
    // to 71.
    for (int port : {0, 1})
        for (int line = 0; line < 32; ++line)
            task.addline(port, line, DigitalLines::Input);
    for (int line = 0; line < 8; ++line)
        task.addline(2, line, DigitalLines::Input);
    // These are the lines at indexes 0, 3, 63, 64 and 71.
    for (const char* high : {"Dev3/port0/line0", "Dev3/port0/line3", "Dev3/port1/line31", "Dev3/port2/line0",
                             "Dev3/port2/line7"})
        sim->setInput(high, 1);
    std::vector<unsigned char> levels(72, 9);
    ASSERT_EQ(task.getvalue(levels.data(), levels.size(), nullptr), 72u);
    EXPECT_EQ(levels[3], 1);
    EXPECT_EQ(levels[63], 1);
    EXPECT_EQ(levels[64], 1);
    EXPECT_EQ(levels[71], 1);
    // A low line next to a high one, showing that the high levels land only on their own lines.
    EXPECT_EQ(levels[70], 0);

    task.start();
    ASSERT_TRUE(WaitFor([&] { return task.samplesAcquired() >= 5; }));
    task.stop();
    size_t n = task.getdata(nullptr, 0, 0, nullptr, nullptr);
    ASSERT_GE(n, 5u);
    std::vector<double> words(n);
    task.getdata(words.data(), n, n, nullptr, nullptr);
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(Word(words[i]), 1u | 8u | (uint64_t(1) << 63)) << i;
}
