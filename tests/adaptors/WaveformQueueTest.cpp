// The waveform queue on a device of the test's making: the order in which
// waveforms play, repeats, regeneration, the stop codes runs end with, and
// the rules of set, start and putdata.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "SoundHarness.h"
#include "daq_error.h"

namespace {

using soundharness::OutputDevice;

// Waveform k (1, 2, 3) of two channels: channel 0 holds 1000 k + frame,
// channel 1 its negative; k + 2 frames long, so no waveform fills a buffer.
std::vector<double> Waveform(int k)
{
    // Values are interleaved frame by frame, channel 0 first: Waveform(2) gives 2000, -2000, 2001,
    // -2001, 2002, -2002, 2003, -2003, which is eight values or four frames.
    std::vector<double> values;
    for (int f = 0; f < k + 2; ++f) {
        values.push_back(1000 * k + f);
        values.push_back(-(1000 * k + f));
    }
    return values;
}

// The waveforms a stretch of played frames came from, one entry per
// waveform played whole.
std::vector<int> Played(const std::vector<float>& frames)
{
    // Each waveform's number comes from its first value by integer division. The inner loop then
    // takes values for as long as they count up from 1000 k. For example, {1000, 1001, 1002, 2000,
    // ...} takes three values for k = 1 and records 1. A run such as {1000, 1001, 2000} stops with
    // f = 2 instead of 3 and gives {-1}. A mismatch at f = 0 also returns, so the outer loop
    // always moves forward or ends.
    std::vector<int> order;
    size_t i = 0;
    while (i < frames.size()) {
        const int k = int(frames[i]) / 1000;
        int f = 0;
        while (i < frames.size() && frames[i] == float(1000 * k + f)) {
            ++i;
            ++f;
        }
        if (f != k + 2)
            return {-1}; // a waveform broken off or out of order
        order.push_back(k);
    }
    return order;
}

// Each test gets a new two-channel device with waveforms 1, 2 and 3 already queued, so Queued()
// starts at 3.
struct QueueFixture : ::testing::Test
{
    OutputDevice task{2, 40}; // 100 ms buffers of 4 frames

    void SetUp() override
    {
        // The channels are added before the waveforms are queued. With two channels, a value count
        // that is not a multiple of two is refused, as RefusesPartialFramesAndPutsample shows.
        task.addchannel(1, -1, 1);
        task.addchannel(2, -1, 1);
        for (int k = 1; k <= 3; ++k) {
            std::vector<double> w = Waveform(k);
            task.putdata(w.data(), w.size());
        }
    }
    void Set(const char* name, Property value) { task.set(name, value); }
    // This counts waveforms, not samples: three queued waveforms of 3, 4 and 5 frames read as 3.
    double Queued() { return task.get("WaveformsQueued", false).scalar(); }
    std::vector<std::string> EventNames()
    {
        Events out;
        task.eventreader(out);
        std::vector<std::string> names;
        for (const Event& e : out.events)
            names.push_back(e.name);
        return names;
    }
};

// Each entry of runs is the waveform order of one run as Played reports it. The entries of codes
// line up with runs one to one.
struct QueueCase
{
    const char* what;
    std::vector<std::pair<const char*, Property>> settings;
    // Zero means the start itself begins the single run. Triggers after the task has stopped are
    // not sent, so this count can be larger than the number of runs.
    int triggers; // Manual triggers after start, each followed by its run
    std::vector<std::vector<int>> runs;
    std::vector<size_t> codes; // the stop code each run ended with
    bool runningAfter;
    double queuedAfter;
};

class QueueTable : public QueueFixture, public ::testing::WithParamInterface<QueueCase>
{
};

TEST_P(QueueTable, PlaysAndEndsAsExpected)
{
    const QueueCase& c = GetParam();
    for (const auto& s : c.settings)
        Set(s.first, s.second);
    task.start();
    std::vector<std::vector<int>> runs;
    std::vector<size_t> codes;
    // With no trigger expected, the run that start began is played and recorded here.
    if (c.triggers == 0) {
        runs.push_back(Played(task.play_run(4)));
        codes.push_back(task.stop_code());
    }
    // The running() check stops the loop once a run has ended the task. This is why "Manual One"
    // asks for five triggers but records three runs.
    for (int t = 0; t < c.triggers && task.running(); ++t) {
        task.trigger();
        runs.push_back(Played(task.play_run(4)));
        codes.push_back(task.stop_code());
    }
    EXPECT_EQ(runs, c.runs) << c.what;
    EXPECT_EQ(codes, c.codes) << c.what;
    EXPECT_EQ(task.running(), c.runningAfter) << c.what;
    // Whatever its code, every run must end with Logging off.
    EXPECT_FALSE(task.logging()) << c.what;
    EXPECT_EQ(Queued(), c.queuedAfter) << c.what;
    // Stop code 0 both stops the task and empties the queue, as InfiniteRepeatsPlayOnUntilStopped
    // shows, so nothing carries over from one case to the next.
    task.stop(0);
}

Property Text(const char* name, const char* text)
{
    return Property(name, text);
}

// In these cases code 7 ends the task and empties the queue. Code 8 ends a run but leaves the task
// running for the next trigger with the queue kept. Code 13 ends a regenerating Immediate run with
// its three waveforms still queued. RepeatOutput 1 plays the queue twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueTable,
    ::testing::Values(
        QueueCase{"Immediate, RepeatOutput 1", {{"RepeatOutput", Property("RepeatOutput", 1.0)}}, 0,
                  {{1, 2, 3, 1, 2, 3}}, {7}, false, 0},
        QueueCase{"Immediate with regeneration keeps the queue",
                  {{"RepeatOutput", Property("RepeatOutput", 1.0)}, {"RegenerationMode", Property("RegenerationMode", 1.0)}},
                  0, {{1, 2, 3, 1, 2, 3}}, {13}, false, 3},
        QueueCase{"Manual All: one pass per trigger", {{"TriggerType", Text("TriggerType", "Manual")}}, 1,
                  {{1, 2, 3}}, {7}, false, 0},
        QueueCase{"Manual One: each trigger plays the next",
                  {{"TriggerType", Text("TriggerType", "Manual")}, {"ManualTriggerWFOutput", Text("ManualTriggerWFOutput", "One")}},
                  5, {{1}, {2}, {3}}, {8, 8, 7}, false, 0},
        QueueCase{"Manual One with a repeat plays each twice",
                  {{"TriggerType", Text("TriggerType", "Manual")},
                   {"ManualTriggerWFOutput", Text("ManualTriggerWFOutput", "One")},
                   {"RepeatOutput", Property("RepeatOutput", 1.0)}},
                  2, {{1, 1}, {2, 2}}, {8, 8}, true, 3},
        QueueCase{"Manual Chosen plays the chosen one and stays",
                  {{"TriggerType", Text("TriggerType", "Manual")},
                   {"ManualTriggerWFOutput", Text("ManualTriggerWFOutput", "Chosen")},
                   {"ManualTriggerNextWF", Property("ManualTriggerNextWF", 2.0)}},
                  1, {{2}}, {8}, true, 3},
        QueueCase{"Manual One with regeneration comes round again",
                  {{"TriggerType", Text("TriggerType", "Manual")},
                   {"ManualTriggerWFOutput", Text("ManualTriggerWFOutput", "One")},
                   {"RegenerationMode", Property("RegenerationMode", 1.0)}},
                  4, {{1}, {2}, {3}, {1}}, {8, 8, 8, 8}, true, 3}));

// The caller queues a waveform whenever everything queued has played, so
// that waveforms keep arriving as runs end. An Immediate run has no trigger
// to come: it plays what arrives in time, and otherwise ends with Running
// off, never left running with nothing to play.
TEST(WaveformQueueRace, ImmediateRunsEndWhileTheCallerQueues)
{
    OutputDevice task(1, 40);
    task.addchannel(1, -1, 1);
    std::atomic<bool> quit{false};
    // This thread spins, queueing a one-sample waveform whenever the queue is empty. Its check and
    // its putdata can interleave with a run ending on the main thread.
    std::thread caller([&] {
        double one = 1;
        while (!quit) {
            if (task.samplesAvailable() == 0)
                task.putdata(&one, 1);
        }
    });
    int stuck = -1;
    for (int run = 0; run < 3000 && stuck < 0; ++run) {
        // Start refuses an empty queue ("Data must be queued using PUTDATA before starting."), so
        // the loop waits for the caller thread to queue something.
        while (task.samplesAvailable() == 0)
            std::this_thread::yield();
        task.start();
        task.play_run(4, 1000000);
        // Only the first run that is left running is recorded, and the outer loop then stops.
        if (task.running())
            stuck = run;
    }
    // The flag is set before the join, because the caller thread loops until it sees it.
    quit = true;
    caller.join();
    EXPECT_EQ(stuck, -1) << "a run ended with Running on";
}

TEST_F(QueueFixture, ChosenWaveformCanChangeBetweenTriggersButNotWhileLogging)
{
    Set("TriggerType", Text("TriggerType", "Manual"));
    Set("ManualTriggerWFOutput", Text("ManualTriggerWFOutput", "Chosen"));
    Set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 3.0));
    task.start();
    // The trigger turns Logging on, so the chosen waveform is locked until play_run has finished
    // this run.
    task.trigger();
    try {
        Set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 1.0));
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "ManualTriggerNextWF: Property can not be set while Logging is set to 'On'.");
    }
    EXPECT_EQ(Played(task.play_run(4)), std::vector<int>{3});
    Set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 1.0));
    task.trigger();
    EXPECT_EQ(Played(task.play_run(4)), std::vector<int>{1});
    EXPECT_TRUE(task.running());
    task.stop(0);
    // Both runs ended with the task still running, so only the final stop(0) adds a Stop event.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"Start", "Trigger", "Trigger", "Stop"}));
}

TEST_F(QueueFixture, StartRefusesAChosenWaveformBeyondTheQueue)
{
    Set("TriggerType", Text("TriggerType", "Manual"));
    Set("ManualTriggerWFOutput", Text("ManualTriggerWFOutput", "Chosen"));
    // Setting 4 succeeds; only start checks it against the three queued waveforms.
    Set("ManualTriggerNextWF", Property("ManualTriggerNextWF", 4.0));
    try {
        task.start();
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "ManualTriggerNextWF must be between 1 and 3 (the number of waveforms queued).");
    }
    EXPECT_FALSE(task.running());
}

TEST_F(QueueFixture, StopCodes)
{
    // Not running: any code deletes the queue only.
    task.stop(1);
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(EventNames().empty());
    try {
        task.start();
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "Data must be queued using PUTDATA before starting.");
    }
    EXPECT_FALSE(task.running());

    std::vector<double> w = Waveform(1);
    task.putdata(w.data(), w.size());
    Set("TriggerType", Text("TriggerType", "Manual"));
    task.start();
    // Code 1 leaves a Manual task that is waiting for its trigger running, with its queue kept.
    task.stop(1); // "Stop" only: still running, queue kept
    EXPECT_TRUE(task.running());
    EXPECT_EQ(Queued(), 1);
    // Code 4 stops the task but keeps the queue, unlike code 0.
    task.stop(4);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(Queued(), 1);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"Start", "Stop"}));
}

TEST_F(QueueFixture, InfiniteRepeatsPlayOnUntilStopped)
{
    Set("RepeatOutput", Property("RepeatOutput", std::numeric_limits<double>::infinity()));
    task.start();
    bool ended = false;
    // The queue is 3 + 4 + 5 = 12 frames, so 50 pulls of 4 play it about sixteen times without
    // ending. samplesOutput counts 200 for these pulls, not the 400 values of two channels.
    for (int i = 0; i < 50; ++i)
        task.pull(4, ended);
    EXPECT_FALSE(ended);
    EXPECT_EQ(task.samplesOutput(), 200u);
    task.stop(0);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(Queued(), 0);
}

TEST_F(QueueFixture, RefusesPartialFramesAndPutsample)
{
    double odd[3] = {1, 2, 3};
    // Three values do not divide into two-channel frames, and one value does not either. Each
    // refused call queues nothing, so Queued() stays at 3.
    EXPECT_THROW(task.putdata(odd, 3), daq_error);
    EXPECT_THROW(task.putdata(odd, 1), daq_error);
    EXPECT_EQ(Queued(), 3);
    try {
        task.putsample(odd, 2);
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "This hardware does not support PUTSAMPLE. Use PUTDATA instead.");
    }
    // Channel 3 does not exist on this two-channel device.
    EXPECT_THROW(task.addchannel(3, -1, 1), daq_error);
    EXPECT_EQ(Queued(), 3);
}

TEST_F(QueueFixture, WritesOnlyTheListedChannelsAtTheirDevicePlaces)
{
    // Device channel 3 is listed first and channel 1 second, so the frames (1, 2) and (3, 4) send
    // 1 and 3 to device channel 3, and 2 and 4 to device channel 1.
    OutputDevice swapped(3, 40);
    swapped.addchannel(3, -1, 1);
    swapped.addchannel(1, -1, 1);
    double w[4] = {1, 2, 3, 4};
    swapped.putdata(w, 4);
    swapped.start();
    bool ended = false;
    // The output is interleaved three values per frame. Unlisted channel 2 and every place after
    // the two data frames hold NaN. Two frames are fewer than the four asked for, so ended is set.
    const std::vector<float> out = swapped.pull(4, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(out[0], 2);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[5], 3);
    EXPECT_TRUE(std::isnan(out[6])); // after the data
    swapped.run_finished();
    EXPECT_FALSE(swapped.running());
}

} // namespace
