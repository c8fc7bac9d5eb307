// The winsound adaptor on Wine's MME devices through PortAudio: its device
// and information lists, input and output tasks that run, restart and end
// by themselves, and the PortAudio callbacks called directly on tasks whose
// stream is open but not started. Wine's null device is not paced, so the
// tests check content, order and counts, never durations.

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ComApartment.h"
#include "DaqWinsound.h"
#include "daq_error.h"
#include "Eventually.h"

namespace {

// Gives the test run a COM apartment. gtest takes ownership of the environment; kCom only lets the
// call run at namespace scope.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

// Returns the first property with that name, or null. The pointer points into list.
const Property* Find(const std::vector<Property>& list, const char* name)
{
    for (const Property& p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::vector<std::string> Names(const std::vector<Property>& list)
{
    std::vector<std::string> names;
    for (const Property& p : list)
        names.push_back(p.name);
    return names;
}

// Returns the names of the events eventreader reports, in order.
std::vector<std::string> EventNames(AITask& task)
{
    Events out;
    task.eventreader(out);
    std::vector<std::string> names;
    for (const Event& e : out.events)
        names.push_back(e.name);
    return names;
}

class WinsoundTest : public ::testing::Test
{
protected:
    // Each test gets a fresh adaptor.
    DaqWinsound adaptor;
};

TEST_F(WinsoundTest, ListsWinesSoundMapperWithEveryStandardRate)
{
    ASSERT_TRUE(adaptor.active());
    std::vector<Property> boards, info;
    adaptor.GetBoardInfo(boards, info);
    EXPECT_EQ(Names(boards),
              (std::vector<std::string>{"AdaptorName", "BoardNames", "InstalledBoardIds", "ObjectConstructorName"}));
    const Property* names = Find(boards, "BoardNames");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->rows, 1u); // n x 1
    EXPECT_EQ(names->cols, 1u);
    EXPECT_EQ(names->strings[0], "Wine Sound Mapper - Input");
    const Property* constructors = Find(boards, "ObjectConstructorName");
    ASSERT_TRUE(constructors);
    // One constructor for input, one for output, then an empty entry.
    EXPECT_EQ(constructors->strings, (std::vector<CStringEx>{"analoginput('winsound','0')", "analogoutput('winsound','0')", ""}));
    EXPECT_EQ(Find(info, "ID")->text(), "portaudio");
    EXPECT_EQ(Find(info, "IsOperational")->scalar(), 1);

    std::vector<Property> ai;
    adaptor.GetAIInfo("0", 1, ai);
    EXPECT_EQ(Names(ai), (std::vector<std::string>{"AdaptorName", "Bits", "Coupling", "DeviceName", "DifferentialIDs",
                                                   "Gains", "ID", "InputRanges", "MaxSampleRate", "MinSampleRate",
                                                   "NativeDataType", "Polarity", "SampleType", "SingleEndedIDs",
                                                   "SubsystemType", "TotalChannels", "VendorDriverDiscription",
                                                   "VendorDriverVersion", "DefaultLowInputLatency",
                                                   "DefaultHighInputLatency"}));
    // 3600 and 192000 Hz are the lowest and highest of the listed standard rates.
    EXPECT_EQ(Find(ai, "MinSampleRate")->scalar(), 3600);
    EXPECT_EQ(Find(ai, "MaxSampleRate")->scalar(), 192000);
    EXPECT_EQ(Find(ai, "SingleEndedIDs")->numbers, (std::vector<double>{1, 2}));
    std::vector<Property> ao;
    adaptor.GetAOInfo("0", 1, ao);
    EXPECT_EQ(Find(ao, "DeviceName")->text(), "Wine Sound Mapper - Output");
    EXPECT_EQ(Find(ao, "ChannelIDs")->numbers, (std::vector<double>{1, 2}));
    EXPECT_EQ(Find(ao, "SubsystemType")->text(), "AnalogOutput");
}

TEST_F(WinsoundTest, LooksUpDevicesAndTasks)
{
    try {
        adaptor.GetAITask("0", 7);
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "Failure to find the requested AI task: 0 Task7");
    }
    try {
        adaptor.GetAOTask("1", 7);
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "Failure to find the requested data acquisition device: 1");
    }
    ASSERT_TRUE(adaptor.CreateAITask("0", 3));
    AITask* first = adaptor.GetAITask("0", 3);
    // Setting TriggerRepeat gives the first task its own state before the second create.
    first->set("TriggerRepeat", Property("TriggerRepeat", 5.0));
    // A second create with the same index returns true and does not replace the task.
    ASSERT_TRUE(adaptor.CreateAITask("0", 3)); // keeps the task there
    EXPECT_EQ(adaptor.GetAITask("0", 3), first);
    EXPECT_EQ(first->get("SampleRate", false).scalar(), 8000);
    adaptor.DeleteAITask("0", 3);
    EXPECT_THROW(adaptor.GetAITask("0", 3), daq_error);
    // Deleting a task that is not there does not throw.
    adaptor.DeleteAITask("0", 3); // nothing to delete
}

TEST_F(WinsoundTest, SampleRateKeepsWhatTheDeviceSupportsElseTheNearestListedRate)
{
    // Wine's sound mapper takes any rate from 1000 to 384000 Hz; its list
    // holds the standard rates from 3600 to 192000 Hz.
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    EXPECT_EQ(task->get("SampleRate", false).scalar(), 8000);
    EXPECT_EQ(task->get("SamplesPerTrigger", false).scalar(), 8000);
    struct Case
    {
        double asked, stored;
        const char* warning; // null: none
    };
    const Case cases[] = {
        {44100, 44100, nullptr},
        {40000, 40000, nullptr}, // supported, though no standard rate
        {400000, 192000, "This device does not support the given sampling rate.  192000 Hz will be used instead."},
        {100, 3600, "This device does not support the given sampling rate.  3600 Hz will be used instead."},
    };
    for (const Case& c : cases) {
        try {
            task->set("SampleRate", Property("SampleRate", c.asked));
            EXPECT_FALSE(c.warning) << c.asked << " gave no warning";
        } catch (const daq_warning& w) {
            EXPECT_STREQ(w.what(), c.warning ? c.warning : "") << c.asked;
        }
        EXPECT_EQ(task->get("SampleRate", false).scalar(), c.stored) << c.asked;
    }
}

TEST_F(WinsoundTest, CheckClosesTheStreamAndNamesThePlace)
{
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    auto* task = dynamic_cast<WS_AITask*>(adaptor.GetAITask("0", 1));
    ASSERT_TRUE(task);
    // A success code returns as it is.
    EXPECT_EQ(task->check("Here", 0), 0);
    try {
        task->check("Here", paInvalidDevice);
        ADD_FAILURE();
    } catch (const daq_error& e) {
        // The message joins the place, PortAudio's error text and the code.
        EXPECT_STREQ(e.what(), "Here, Invalid device (code: -9996)");
    }
    EXPECT_FALSE(task->stream_open());
}

TEST_F(WinsoundTest, InputRunsEndsAndRestarts)
{
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    task->addchannel(1, -1, 1);
    task->addchannel(2, -1, 1);
    // 1200 samples per trigger and one repeat make two triggers, so 2400 samples per run.
    task->set("SamplesPerTrigger", Property("SamplesPerTrigger", 1200.0));
    task->set("TriggerRepeat", Property("TriggerRepeat", 1.0));
    // 8000 Hz runs twice to show a restart, then 16000 Hz to show a rate change.
    for (double rate : {8000.0, 8000.0, 16000.0}) {
        task->set("SampleRate", Property("SampleRate", rate));
        task->start();
        ASSERT_TRUE(WaitFor([&] { return !task->running(); })) << rate;
        EXPECT_EQ(EventNames(*task), (std::vector<std::string>{"Start", "Trigger", "Trigger", "Stop"})) << rate;
        EXPECT_EQ(task->samplesAcquired(), 2400u) << rate;
        std::vector<double> out(2 * 2400 + 2);
        EXPECT_EQ(task->getdata(out.data(), out.size(), 4800, nullptr, nullptr), out.size()) << rate;
        // The stream stays open after a run ends.
        EXPECT_TRUE(dynamic_cast<WS_AITask*>(task)->stream_open());
    }
}

TEST_F(WinsoundTest, ManualOnTriggerRunsTheStreamOnlyAfterTheTrigger)
{
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    task->addchannel(1, -1, 1);
    task->set("TriggerType", Property("TriggerType", "Manual"));
    task->set("ManualTriggerHwOn", Property("ManualTriggerHwOn", "Trigger"));
    task->set("SamplesPerTrigger", Property("SamplesPerTrigger", 400.0));
    task->set("TriggerRepeat", Property("TriggerRepeat", 1.0));
    task->start();
    // Waits before checking that nothing was captured before the trigger.
    Sleep(200);
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), 0u); // no stream, no samples
    task->trigger(0);
    // One trigger takes 400 samples, then logging stops until the next trigger.
    ASSERT_TRUE(WaitFor([&] { return task->get("TriggersExecuted", false).scalar() == 1 && !task->logging(); }));
    task->trigger(0); // the halted stream starts again
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    EXPECT_EQ(EventNames(*task), (std::vector<std::string>{"Start", "Trigger", "Trigger", "Stop"}));
    // 800 is the two triggers of 400 samples each.
    EXPECT_EQ(task->samplesAcquired(), 800u);
}

TEST_F(WinsoundTest, OutputRunsEndByThemselves)
{
    ASSERT_TRUE(adaptor.CreateAOTask("0", 1));
    AOTask* task = adaptor.GetAOTask("0", 1);
    task->addchannel(1, -1, 1);
    task->addchannel(2, -1, 1);
    // 1000 frames of two channels. Three puts queue 3000 frames, and RepeatOutput 1 plays them
    // twice, for 6000.
    std::vector<double> wave(2 * 1000, 0.25);
    for (int k = 0; k < 3; ++k)
        task->putdata(wave.data(), wave.size());
    task->set("RepeatOutput", Property("RepeatOutput", 1.0));
    task->start();
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    EXPECT_EQ(task->samplesOutput(), 6000u);
    EXPECT_EQ(task->get("WaveformsQueued", false).scalar(), 0);

    for (int k = 0; k < 3; ++k)
        task->putdata(wave.data(), wave.size());
    // With RegenerationMode 1 the queue is kept after the run, so 3 waveforms remain queued.
    task->set("RegenerationMode", Property("RegenerationMode", 1.0));
    task->start();
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    EXPECT_EQ(task->get("WaveformsQueued", false).scalar(), 3);
    task->start(); // the rewound queue plays again
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    // samplesOutput counts this run only: 6000 again.
    EXPECT_EQ(task->samplesOutput(), 6000u);

    task->set("TriggerType", Property("TriggerType", "Manual"));
    // Each trigger outputs one waveform. After the third the queue is empty, and with no repeat
    // the task stops.
    task->set("ManualTriggerWFOutput", Property("ManualTriggerWFOutput", "One"));
    task->set("RegenerationMode", Property("RegenerationMode", 0.0));
    task->set("RepeatOutput", Property("RepeatOutput", 0.0));
    task->start();
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(task->running()) << k;
        task->trigger();
        ASSERT_TRUE(WaitFor([&] { return !task->logging(); })) << k;
    }
    EXPECT_FALSE(task->running());
    EXPECT_EQ(task->samplesOutput(), 3000u);
}

TEST_F(WinsoundTest, InputCallbackStoresTheListedChannelsInOrder)
{
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    auto* task = dynamic_cast<WS_AITask*>(adaptor.GetAITask("0", 1));
    // Channel 2 is added first, so each stored frame holds device channel 2, then channel 1.
    task->addchannel(2, -1, 1);
    task->addchannel(1, -1, 1);
    task->set("TriggerType", Property("TriggerType", "Manual"));
    task->set("ManualTriggerHwOn", Property("ManualTriggerHwOn", "Trigger"));
    task->start(); // the stream is open, not started
    ASSERT_TRUE(task->stream_open());
    std::vector<float> block(2 * 120);
    for (size_t f = 0; f < 120; ++f) {
        block[2 * f] = float(f);       // device channel 1
        block[2 * f + 1] = -float(f);  // device channel 2
    }
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(WS_AITask::StreamCallback(block.data(), nullptr, 120, nullptr, 0, task), paContinue);
    std::vector<double> newest(4);
    ASSERT_EQ(task->peekdata(newest.data(), 4, nullptr), 4u);
    // The newest two frames are 118 and 119, in the task's order: -118, 118, -119, 119.
    EXPECT_EQ(newest, (std::vector<double>{-118, 118, -119, 119}));
    // 720 is 3 blocks of 120 frames of 2 channels.
    EXPECT_EQ(task->peekdata(nullptr, 0, nullptr), 720u); // every block, nothing twice
    task->stop();
}

TEST_F(WinsoundTest, OutputCallbackCompletesTheRunAndTheFinishedReportStops)
{
    ASSERT_TRUE(adaptor.CreateAOTask("0", 1));
    auto* task = dynamic_cast<WS_AOTask*>(adaptor.GetAOTask("0", 1));
    task->addchannel(2, -1, 1);
    std::vector<double> wave = {0.5, 0.25, 0.125};
    task->putdata(wave.data(), wave.size());
    task->set("TriggerType", Property("TriggerType", "Manual"));
    task->start(); // open, not started: only the trigger would start it
    std::vector<float> out(2 * 800, 9.0f);
    // 800 frames ask for more than the three queued samples, so the callback reports paComplete.
    EXPECT_EQ(WS_AOTask::StreamCallback(nullptr, out.data(), 800, nullptr, 0, task), paComplete);
    EXPECT_EQ(out[0], 0.0f); // channel 1 is not the task's: silence
    // Frames are interleaved with channel 1 first, so the task's channel 2 values sit at odd
    // indices 1, 3 and 5.
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[5], 0.125f);
    EXPECT_EQ(out[7], 0.0f); // after the data
    EXPECT_EQ(task->stop_code(), 7u);
    // paComplete alone does not stop the task; the finished report does.
    EXPECT_TRUE(task->running());
    WS_AOTask::FinishedCallback(task);
    EXPECT_FALSE(task->running());
    EXPECT_EQ(task->get("WaveformsQueued", false).scalar(), 0);
    // A second finished report leaves the stopped task as it is.
    WS_AOTask::FinishedCallback(task); // a second report changes nothing
    task->stop(0);
}

} // namespace

