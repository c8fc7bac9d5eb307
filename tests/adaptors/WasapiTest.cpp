// The wasapi adaptor and its capture task. Wine's own capture endpoint
// refuses exclusive event-driven streams, so capture runs on fake endpoints
// registered in this process: exact trigger samples through the real
// capture thread, the sample conversions, packets that come several to an
// event, failures, the realign retry, and the format choice. Wine's
// endpoint still shows the adaptor's list and the refusal.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ComApartment.h"
#include "DaqWasapi.h"
#include "FakeAudioEndpoint.h"
#include "SeededSoundDriver.h"
#include "daq_error.h"
#include "Eventually.h"

namespace {

const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

const Property* Find(const std::vector<Property>& list, const char* name)
{
    for (const Property& p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

FakeEndpoint Mic(const std::wstring& name, std::vector<FakeEndpoint::Accepted> accepted)
{
    FakeEndpoint e;
    e.id = L"{0.0.1.00000000}.{" + name + L"}";
    e.name = name;
    e.flow = eCapture;
    e.accepted = std::move(accepted);
    return e;
}

struct Logged
{
    std::string name;
    uint64_t sample;
    bool operator==(const Logged& o) const { return name == o.name && sample == o.sample; }
};

std::ostream& operator<<(std::ostream& os, const Logged& e)
{
    return os << "{" << e.name << " " << e.sample << "}";
}

std::vector<Logged> EventsOf(AITask& task)
{
    Events out;
    task.eventreader(out);
    std::vector<Logged> logged;
    for (const Event& e : out.events)
        logged.push_back({e.name, e.sample});
    return logged;
}

TEST(WasapiAdaptor, ListsEndpointsWithTheirFormatsAndSkipsBrokenOnes)
{
    FakeEndpoint broken = Mic(L"Broken Mic", {{1, 1, 16, 48000}});
    broken.failActivate = true;
    FakeEndpoint empty = Mic(L"Empty Mic", {});
    empty.noMixFormat = true;
    FakeEndpoint speakers;
    FakeAudioEndpoints fake({Mic(L"First Mic", {{1, 1, 16, 44100}, {1, 1, 16, 48000}}), broken, empty,
                             Mic(L"Second Mic", {{1, 2, 24, 96000}}), speakers});
    ASSERT_TRUE(fake.registered());
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.active());
    std::vector<Property> boards, info;
    adaptor.GetBoardInfo(boards, info);
    const Property* names = Find(boards, "BoardNames");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->rows, 1u);
    EXPECT_EQ(names->strings, (std::vector<CStringEx>{"First Mic", "Second Mic"}));
    EXPECT_EQ(Find(boards, "InstalledBoardIds")->strings, (std::vector<CStringEx>{"0", "1"}));
    const Property* formats = Find(boards, "SupportedFormat");
    ASSERT_TRUE(formats);
    EXPECT_EQ(formats->type, 4u);
    EXPECT_EQ(formats->strings[0],
              "1 Ch, 16 bits, 44100 Hz, 3 ms:1 Ch, 16 bits, 48000 Hz, 3 ms:2 Ch, Float, 48000 Hz, 10 ms, Shared:");
    EXPECT_EQ(Find(boards, "ObjectConstructorName")->strings[1], "analoginput('wasapi','1')");
    EXPECT_EQ(Find(info, "FullName")->text(), "Microsoft");

    std::vector<Property> ai{Property("Untouched", 1.0)};
    adaptor.GetAIInfo("1", 5, ai);
    EXPECT_EQ(ai.size(), 1u); // no such task: the list is left alone
    ASSERT_TRUE(adaptor.CreateAITask("1", 5));
    adaptor.GetAIInfo("1", 5, ai);
    EXPECT_EQ(Find(ai, "SelectedFormat")->scalar(), 1); // the first at or above 48000 Hz
    EXPECT_EQ(Find(ai, "Bits")->scalar(), 24);
    EXPECT_EQ(Find(ai, "SingleEndedIDs")->numbers, (std::vector<double>{0, 1}));
    EXPECT_EQ(Find(ai, "MinSampleRate")->scalar(), 48000); // the 2-channel formats: 96000 and the mix
    EXPECT_EQ(Find(ai, "MaxSampleRate")->scalar(), 96000);
    EXPECT_EQ(Find(ai, "SupportedFormat")->rows, 2u);
}

TEST(WasapiAdaptor, AnEndpointWithoutFormatsLeavesTheAdaptorInactive)
{
    FakeEndpoint empty = Mic(L"Empty Mic", {});
    empty.noMixFormat = true;
    FakeAudioEndpoints fake({empty});
    DaqWasapi adaptor;
    EXPECT_FALSE(adaptor.active());
}

TEST(WasapiAdaptor, SeededDriverTextsReachTheTaskInformation)
{
    FakeAudioEndpoints fake({Mic(L"Line In (Wine PnP Device)", {{1, 1, 16, 48000}})});
    SeededSoundDriver seed(L"Seeded Capture Driver", L"2.4.6", L"Capture Labs");
    ASSERT_TRUE(seed.seeded()) << "no sound device to seed: " << seed.failure();
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    std::vector<Property> ai;
    adaptor.GetAIInfo("0", 1, ai);
    EXPECT_EQ(Find(ai, "VendorDriverDiscription")->text(), "Seeded Capture Driver");
    EXPECT_EQ(Find(ai, "VendorDriverVersion")->text(), "2.4.6");
    EXPECT_EQ(Find(ai, "VendorDriverProvider")->text(), "Capture Labs");
}

TEST(WasapiAdaptor, SampleRateAndFormatChooseFromTheList)
{
    FakeAudioEndpoints fake({Mic(L"Mic", {{1, 1, 16, 11025}, {1, 1, 16, 22050}, {1, 1, 16, 44100}})});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    // The mix format (48000 Hz) is the only one at or above 48000.
    EXPECT_EQ(task->get("Format", false).scalar(), 4);
    struct Case
    {
        const char* name;
        double value;
        double format, rate;
    };
    const Case cases[] = {
        {"SampleRate", 22050, 2, 22050}, {"SampleRate", 30000, 3, 44100}, {"SampleRate", 50000, 4, 48000},
        {"SampleRate", 11025, 1, 11025}, {"Format", 3, 3, 44100},         {"Format", 4, 4, 48000},
    };
    for (const Case& c : cases) {
        task->set(c.name, Property(c.name, c.value));
        EXPECT_EQ(task->get("Format", false).scalar(), c.format) << c.name << " " << c.value;
        EXPECT_EQ(task->get("SampleRate", false).scalar(), c.rate) << c.name << " " << c.value;
    }
    for (double bad : {0.0, 5.0, std::nan("")}) {
        try {
            task->set("Format", Property("Format", bad));
            ADD_FAILURE() << bad;
        } catch (const daq_error& e) {
            EXPECT_STREQ(e.what(), "Format number is out of range.");
        }
    }
    EXPECT_EQ(task->get("Format", false).scalar(), 4);
}

TEST(WasapiAdaptor, ExclusiveClientsTheRealignRetryAndDuplicateNumbers)
{
    FakeEndpoint mic = Mic(L"Mic", {{1, 1, 16, 48000}});
    mic.misalignOnce = true;
    mic.alignedFrames = 512;
    FakeAudioEndpoints fake({mic});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    EXPECT_EQ(mic.record->initializeCalls, 2); // refused once, then aligned on a new client
    EXPECT_TRUE(mic.record->exclusive);
    ASSERT_TRUE(adaptor.CreateAITask("0", 1)); // the number's task stays; nothing is opened
    EXPECT_EQ(mic.record->initializeCalls, 2);
    try {
        adaptor.CreateAITask("0", 2);
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "Wasapi_AITask, pAudioClient_->Initialize (code: 0x8889000A)");
    }
    adaptor.DeleteAITask("0", 1);
    EXPECT_TRUE(adaptor.CreateAITask("0", 2)); // the device is free again
}

// Little-endian bytes of one sample.
void Put(std::vector<uint8_t>& bytes, int64_t value, int width)
{
    for (int b = 0; b < width; ++b)
        bytes.push_back(uint8_t(value >> (8 * b)));
}

std::vector<uint8_t> FloatBytes(std::vector<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(WasapiCapture, ConvertsEachSampleFormat)
{
    struct Case
    {
        const char* what;
        WORD bits;
        bool useMix;               // the float mix format (2 channels)
        std::vector<uint8_t> packet; // two frames
        DWORD flags;
        std::vector<double> expected; // channel 1 of both frames
    };
    std::vector<uint8_t> int16, int24, int32;
    Put(int16, -32768, 2);
    Put(int16, 16384, 2);
    Put(int24, 0x7FFFFF, 3);
    Put(int24, -0x800000, 3);
    Put(int32, INT32_MIN, 4);
    Put(int32, 1 << 30, 4);
    const Case cases[] = {
        {"16 bits", 16, false, int16, 0, {-1.0, 0.5}},
        {"24 bits", 24, false, int24, 0, {double(float(8388607.0 * 256 / 2147483648.0)), -1.0}},
        {"32 bits", 32, false, int32, 0, {-1.0, 0.5}},
        {"float", 32, true, FloatBytes({0.75f, 9, -0.25f, 9}), 0, {0.75, -0.25}},
        {"silent", 16, false, int16, AUDCLNT_BUFFERFLAGS_SILENT, {0, 0}},
    };
    for (const Case& c : cases) {
        FakeEndpoint mic = Mic(L"Mic", {{1, 1, c.bits, 48000}});
        mic.record->packets.push_back(c.packet);
        mic.record->packetFlags.push_back(c.flags);
        FakeAudioEndpoints fake({mic});
        DaqWasapi adaptor;
        ASSERT_TRUE(adaptor.CreateAITask("0", 1)) << c.what;
        AITask* task = adaptor.GetAITask("0", 1);
        if (c.useMix)
            task->set("Format", Property("Format", 2.0));
        task->addchannel(1, -1, 1);
        task->set("SamplesPerTrigger", Property("SamplesPerTrigger", 2.0));
        task->start();
        ASSERT_TRUE(WaitFor([&] { return !task->running(); })) << c.what;
        std::vector<double> out(2);
        ASSERT_EQ(task->getdata(out.data(), 2, 2, nullptr, nullptr), 2u) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(mic.record->strayReleases, 0) << c.what;
    }
}

// Channel 1 counts frames (as 16-bit values); channel 2 steps from 0 to a
// half at frame 4800.
void RampAndStep(uint64_t first, UINT32 frames, const WAVEFORMATEX&, uint8_t* bytes)
{
    for (UINT32 f = 0; f < frames; ++f) {
        const int16_t ramp = int16_t((first + f) % 32768);
        const int16_t step = first + f >= 4800 ? 16384 : 0;
        std::memcpy(bytes + 4 * f, &ramp, 2);
        std::memcpy(bytes + 4 * f + 2, &step, 2);
    }
}

TEST(WasapiCapture, TriggersAtExactSamplesWithSeveralPacketsPerEvent)
{
    FakeEndpoint mic = Mic(L"Mic", {{1, 2, 16, 48000}});
    mic.generator = RampAndStep;
    mic.generatedFrames = 480;
    mic.packetsPerEvent = 3;
    mic.latency = 0; // still a wait, not a busy loop
    FakeAudioEndpoints fake({mic});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    task->addchannel(1, -1, 1);
    task->addchannel(2, -1, 1);
    task->set("TriggerType", Property("TriggerType", "Software"));
    task->set("TriggerChannel", Property("TriggerChannel", 2.0));
    task->set("TriggerConditionValue", Property("TriggerConditionValue", 0.25));
    task->set("TriggerDelayUnits", Property("TriggerDelayUnits", "Samples"));
    task->set("TriggerDelay", Property("TriggerDelay", -100.0));
    task->set("SamplesPerTrigger", Property("SamplesPerTrigger", 960.0));
    task->start();
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    EXPECT_EQ(EventsOf(*task), (std::vector<Logged>{{"Start", 0}, {"Trigger", 4800}, {"Stop", 5660}}));
    std::vector<double> out(2 * 960);
    ASSERT_EQ(task->getdata(out.data(), out.size(), out.size(), nullptr, nullptr), out.size());
    for (size_t f = 0; f < 960; ++f)
        ASSERT_EQ(out[2 * f], (4700 + f) / 32768.0) << f;
    // Every packet taken was released once, and none that was not taken.
    EXPECT_EQ(mic.record->strayReleases, 0);
    EXPECT_EQ(mic.record->releaseTimes.size(), mic.record->taken);
}

// A mono microphone that captures packets of 480 frames of silence.
FakeEndpoint SilentMic()
{
    FakeEndpoint mic = Mic(L"Mic", {{1, 1, 16, 48000}});
    mic.generator = [](uint64_t, UINT32, const WAVEFORMATEX&, uint8_t*) {};
    mic.generatedFrames = 480;
    return mic;
}

TEST(WasapiCapture, AFailingGetBufferEndsTheThreadButNotTheTask)
{
    FakeEndpoint mic = SilentMic();
    mic.failGetBufferAfter = 3;
    FakeAudioEndpoints fake({mic});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    auto* task = dynamic_cast<Wasapi_AITask*>(adaptor.GetAITask("0", 1));
    task->addchannel(1, -1, 1);
    task->set("SamplesPerTrigger", Property("SamplesPerTrigger", INFINITY));
    task->start();
    ASSERT_TRUE(WaitFor([&] { return task->capture_failed(); }));
    EXPECT_TRUE(task->running());
    EXPECT_EQ(task->samplesAcquired(), 3u * 480);
    task->stop();
    EXPECT_FALSE(task->running());
    // A new start captures again.
    mic.record->taken = 0;
    task->start();
    ASSERT_TRUE(WaitFor([&] { return task->samplesAcquired() >= 480; }));
    task->stop();
}

// A microphone whose channel 1 carries the frame number (RampAndStep),
// in packets of 480 frames that come three to an event: a stretch that ends
// inside an event leaves the rest of that event's packets in the endpoint.
FakeEndpoint RampMic()
{
    FakeEndpoint mic = Mic(L"Mic", {{1, 2, 16, 48000}});
    mic.generator = RampAndStep;
    mic.generatedFrames = 480;
    mic.packetsPerEvent = 3;
    return mic;
}

// The frames the endpoint has captured so far, taken or not.
uint64_t FramesCaptured(FakeEndpoint& mic)
{
    std::lock_guard<std::mutex> hold(mic.record->lock);
    return mic.record->dueTimes.size() * uint64_t(mic.generatedFrames);
}

// The frame numbers that a stretch of ramp samples carries.
std::vector<uint64_t> FramesOf(const std::vector<double>& ramp)
{
    std::vector<uint64_t> frames;
    for (double v : ramp)
        frames.push_back(uint64_t(std::lround(v * 32768)));
    return frames;
}

// Consecutive frames from the first one stored, which no frame captured
// before `after` precedes.
void ExpectFreshStretch(const std::vector<double>& ramp, uint64_t after, const std::string& what)
{
    const std::vector<uint64_t> frames = FramesOf(ramp);
    ASSERT_FALSE(frames.empty()) << what;
    EXPECT_GE(frames.front(), after) << what << ": the stretch begins with audio from before";
    for (size_t f = 1; f < frames.size(); ++f)
        ASSERT_EQ(frames[f], frames.front() + f) << what << " at " << f;
}

TEST(WasapiCapture, ARunThatFinishedByItselfStartsAgainWithAudioFromAfterItsStart)
{
    FakeEndpoint mic = RampMic();
    FakeAudioEndpoints fake({mic});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    task->addchannel(1, -1, 1);
    task->set("SamplesPerTrigger", Property("SamplesPerTrigger", 960.0));
    for (int run = 0; run < 3; ++run) {
        const uint64_t capturedBefore = FramesCaptured(mic);
        task->start();
        ASSERT_TRUE(WaitFor([&] { return !task->running(); })) << run;
        EXPECT_EQ(EventsOf(*task), (std::vector<Logged>{{"Start", 0}, {"Trigger", 0}, {"Stop", 960}})) << run;
        std::vector<double> ramp(960);
        ASSERT_EQ(task->getdata(ramp.data(), ramp.size(), ramp.size(), nullptr, nullptr), ramp.size()) << run;
        ExpectFreshStretch(ramp, capturedBefore, "run " + std::to_string(run));
        Sleep(200); // the capture thread has ended by itself
    }
}

// Starts a Manual task on channel 1 whose endpoint runs only from each
// trigger to its stretch's end, for two stretches.
void StartTwoStretchesOnTriggers(AITask& task, double samplesPerTrigger)
{
    task.addchannel(1, -1, 1);
    task.set("TriggerType", Property("TriggerType", "Manual"));
    task.set("ManualTriggerHwOn", Property("ManualTriggerHwOn", "Trigger"));
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", samplesPerTrigger));
    task.set("TriggerRepeat", Property("TriggerRepeat", 1.0));
    task.start();
}

TEST(WasapiCapture, EachStretchOfADeviceRunFromTheTriggerBeginsAfterItsTrigger)
{
    FakeEndpoint mic = RampMic();
    // The capture thread takes packets only when the endpoint signals them,
    // one event a second, never on a timeout: nothing wakes it in the pause
    // between two stretches to take what the first left pending.
    mic.minimumPeriod = 1000000;
    mic.latency = 50000000;
    FakeAudioEndpoints fake({mic});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    StartTwoStretchesOnTriggers(*task, 480);
    std::vector<uint64_t> capturedBefore;
    for (int stretch = 1; stretch <= 2; ++stretch) {
        capturedBefore.push_back(FramesCaptured(mic));
        task->trigger(0);
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> hold(mic.record->lock);
            return !mic.record->streaming;
        })) << stretch; // the stretch is complete and the endpoint halted
    }
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    std::vector<double> both(2 * 480 + 1); // a NaN between the stretches
    ASSERT_EQ(task->getdata(both.data(), both.size(), 2 * 480, nullptr, nullptr), both.size());
    ASSERT_TRUE(std::isnan(both[480]));
    for (int stretch = 0; stretch < 2; ++stretch) {
        const auto first = both.begin() + stretch * 481;
        ExpectFreshStretch(std::vector<double>(first, first + 480), capturedBefore[size_t(stretch)],
                           "stretch " + std::to_string(stretch + 1));
    }
}

// The stretches getdata gives, one channel, without the NaN rows between.
std::vector<std::vector<double>> StretchesOf(AITask& task)
{
    const size_t n = size_t(task.samplesAvailable());
    std::vector<double> all(n + 16); // room for the NaN rows
    all.resize(task.getdata(all.data(), all.size(), n, nullptr, nullptr));
    std::vector<std::vector<double>> stretches(1);
    for (double v : all)
        if (std::isnan(v))
            stretches.emplace_back();
        else
            stretches.back().push_back(v);
    if (stretches.back().empty())
        stretches.pop_back();
    return stretches;
}

// The capture thread waits, just after releasing the first packet of the
// first stretch, while the script's thread triggers again or stops; the
// endpoint still holds the rest of that event's packets, captured before.
TEST(WasapiCapture, ACallLandingWhileThePacketThatMayHaltTheEndpointIsHandledKeepsOutEarlierAudio)
{
    enum class Call { Trigger, Stop };
    struct Case
    {
        const char* what;
        Call call;
        double samplesPerTrigger;
        size_t stretches;
        bool lastAfterCall; // the last stretch holds only audio captured after the call
    };
    const Case cases[] = {
        // The packet completes the stretch: the thread halts the endpoint
        // next, and the trigger's stretch must not take what it held.
        {"a trigger as the stretch completes", Call::Trigger, 480, 2, true},
        // A trigger inside a stretch begins that stretch again, from itself.
        {"a trigger inside a stretch", Call::Trigger, 4800, 1, true},
        {"a stop as the stretch completes", Call::Stop, 480, 1, false},
    };
    for (const Case& c : cases) {
        FakeEndpoint mic = RampMic();
        mic.minimumPeriod = 300000; // an event each 300 ms: none falls due during the pause
        mic.pauseAfterRelease = 1;
        FakeAudioEndpoints fake({mic});
        DaqWasapi adaptor;
        ASSERT_TRUE(adaptor.CreateAITask("0", 1));
        AITask* task = adaptor.GetAITask("0", 1);
        StartTwoStretchesOnTriggers(*task, c.samplesPerTrigger);
        task->trigger(0);
        ASSERT_TRUE(mic.record->waitForPause()) << c.what;
        const uint64_t capturedBefore = FramesCaptured(mic);
        std::atomic<bool> returned{false};
        std::string error;
        std::thread script([&] {
            error = ErrorOf([&] { c.call == Call::Trigger ? task->trigger(0) : task->stop(); });
            returned = true;
        });
        // A call that the thread keeps out until it is done with the packet
        // (or, for stop, waits for the thread) cannot return in the pause.
        WaitFor([&] { return returned.load(); }, std::chrono::milliseconds(150));
        mic.record->resume();
        script.join();
        EXPECT_EQ(error, "") << c.what;
        ASSERT_TRUE(WaitFor([&] { return !task->running(); })) << c.what;
        const std::vector<std::vector<double>> stretches = StretchesOf(*task);
        ASSERT_FALSE(stretches.empty()) << c.what;
        ExpectFreshStretch(stretches.back(), c.lastAfterCall ? capturedBefore : 0, c.what);
        EXPECT_EQ(stretches.back().size(), size_t(c.samplesPerTrigger)) << c.what;
        EXPECT_EQ(stretches.size(), c.stretches) << c.what;
        if (c.stretches == 2)
            ExpectFreshStretch(stretches.front(), 0, std::string(c.what) + ", the first stretch");
    }
}

TEST(WasapiCapture, ChangingTheFormatRightAfterARunEndedWaitsForItsThread)
{
    FakeEndpoint mic = SilentMic();
    // The run reports its end while its thread is still stopping the client.
    mic.stopMs = 200;
    FakeAudioEndpoints fake({mic});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    task->addchannel(1, -1, 1);
    task->set("SamplesPerTrigger", Property("SamplesPerTrigger", 480.0));
    task->start();
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    task->set("Format", Property("Format", 2.0)); // the shared mix: a new client
    EXPECT_EQ(mic.record->releasedInUse, 0);
    task->start();
    ASSERT_TRUE(WaitFor([&] { return !task->running(); }));
    EXPECT_EQ(task->samplesAcquired(), 480u);
}

TEST(WasapiCapture, ChannelsBeyondTheFormatAreRefusedAtStart)
{
    FakeAudioEndpoints fake({Mic(L"Mic", {{1, 1, 16, 48000}})});
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.CreateAITask("0", 1));
    AITask* task = adaptor.GetAITask("0", 1);
    task->set("Format", Property("Format", 2.0)); // the stereo mix
    task->addchannel(2, -1, 1);
    task->set("Format", Property("Format", 1.0)); // mono
    EXPECT_THROW(task->start(), daq_error);
    EXPECT_FALSE(task->running());
    EXPECT_THROW(task->addchannel(2, -1, 1), daq_error);
}

TEST(WasapiOnWine, ListsTheCaptureEndpointAndRefusesItsExclusiveStream)
{
    DaqWasapi adaptor;
    ASSERT_TRUE(adaptor.active());
    std::vector<Property> boards, info;
    adaptor.GetBoardInfo(boards, info);
    EXPECT_EQ(Find(boards, "BoardNames")->strings, (std::vector<CStringEx>{"In: default"}));
    const std::string formats = Find(boards, "SupportedFormat")->strings[0];
    EXPECT_EQ(std::count(formats.begin(), formats.end(), ':'), 91);
    EXPECT_EQ(formats.substr(formats.size() - 9), ", Shared:");
    try {
        adaptor.CreateAITask("0", 1);
        ADD_FAILURE() << "Wine accepted an exclusive event-driven capture stream";
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "Wasapi_AITask, pAudioClient_->Initialize (code: 0x8889000A)");
    }
}

} // namespace
