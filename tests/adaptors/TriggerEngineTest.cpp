// The trigger engine on a device of the test's making: stretches, repeats,
// delays and Software crossings at exact samples, checked with a ramp
// channel that shows every sample logged once and in order; the set rules
// and start's checks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "SoundHarness.h"
#include "daq_error.h"

namespace {

using soundharness::InputDevice;
using Settings = std::vector<std::pair<const char*, Property>>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One logged event cut down to what the expectations compare: its name, the sample it was logged
// at, and the trigger count at that moment, which is 0 for Start.
struct Logged
{
    std::string name;
    uint64_t sample;
    int trigger;
    bool operator==(const Logged& o) const { return name == o.name && sample == o.sample && trigger == o.trigger; }
};

std::ostream& operator<<(std::ostream& os, const Logged& e)
{
    return os << "{" << e.name << " " << e.sample << " #" << e.trigger << "}";
}

std::vector<Logged> EventsOf(AITask& task)
{
    Events out;
    task.eventreader(out);
    std::vector<Logged> logged;
    for (const Event& e : out.events)
        logged.push_back({e.name, e.sample, e.trigger});
    return logged;
}

// Every logged value of channel 0, segments separated by -1.
std::vector<double> RampOf(AITask& task)
{
    // The first call passes no buffer, and its result is used as the number of values waiting. The
    // second call copies that many values into the vector.
    const size_t n = task.getdata(nullptr, 0, 1000000, nullptr, nullptr);
    std::vector<double> values(n);
    GetDataInfo info;
    task.getdata(values.data(), n, 1000000, &info, nullptr);
    std::vector<double> ramp;
    const size_t channels = task.nchan();
    // Values come frame by frame, so stepping by the channel count lands on channel 0 of each
    // frame. A NaN there marks a break between stretches and becomes -1, to match Stretches'
    // separators.
    for (size_t i = 0; i + channels <= values.size(); i += channels)
        ramp.push_back(std::isnan(values[i]) ? -1 : values[i]);
    return ramp;
}

// Builds the ramp that RampOf should return for a list of half-open frame ranges, with -1 between
// ranges. For example, {{0, 2}, {5, 7}} gives 0, 1, -1, 5, 6.
std::vector<double> Stretches(std::vector<std::pair<int, int>> ranges)
{
    std::vector<double> out;
    for (size_t r = 0; r < ranges.size(); ++r) {
        if (r)
            out.push_back(-1);
        for (int f = ranges[r].first; f < ranges[r].second; ++f)
            out.push_back(f);
    }
    return out;
}

// Settings are applied in order. Order matters where one setting is checked against another set
// earlier, as TriggerDelay is checked against TriggerType in SetRules.
void Apply(AITask& task, const Settings& settings)
{
    for (const auto& s : settings)
        task.set(s.first, s.second);
}

// Channel 0 counts frames; channel 1 carries the test's signal.
struct EngineCase
{
    const char* what;
    Settings settings;
    // Value of channel 1 at a given frame. Channel 0 always gets the frame number itself.
    float (*signal)(size_t frame);
    // Number of 15-frame blocks delivered. For example, 3 blocks cover frames 0 to 44.
    size_t blocks;
    std::vector<Logged> events;
    // Expected logged frame ranges, each half-open; Stretches turns them into a ramp.
    std::vector<std::pair<int, int>> stretches;
    // True where the log is still open after the last block: a refused trigger, or an endless
    // stretch.
    bool runningAfter;
};

float Silent(size_t)
{
    return 0;
}
// 0.5 (equal to the level) at the last frame of the first block, above it
// from the first frame of the second.
float RisesAtBlockEdge(size_t f)
{
    // With 15-frame blocks, frame 14 is the last of block 0. It equals the level 0.5 and is not
    // above it, so a Rising level of 0.5 is first crossed at frame 15, the first frame of block 1.
    return f < 14 ? 0.0f : f == 14 ? 0.5f : 0.6f;
}
// Above, then equal to the level (not above) from frame 30.
float FallsAt30(size_t f)
{
    return f < 30 ? 1.0f : 0.5f;
}
// Inside (-1, 1), then exactly on the bound at frame 20.
float LeavesAt20(size_t f)
{
    return f < 20 ? 0.0f : 1.0f;
}
// Outside, then inside at 17.
float EntersAt17(size_t f)
{
    return f < 17 ? 2.0f : 0.9f;
}
// Crossings at 15, at 32 (inside the first stretch, 15 to 35, whose end
// falls inside the block 30 to 45) and at 40 (after it).
float CrossesAt15_32_40(size_t f)
{
    // Single-frame pulses. Each is preceded by 0, so each is a separate rise through 0.5.
    return (f == 15 || f == 32 || f == 40) ? 1.0f : 0.0f;
}

// Shorthands for building a named text or number Property in the settings tables.
Property Text(const char* name, const char* text)
{
    return Property(name, text);
}

Property Number(const char* name, double value)
{
    return Property(name, value);
}

// Each EngineCase in the list below runs once through LogsTheExpectedStretches.
class TriggerEngineTable : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(TriggerEngineTable, LogsTheExpectedStretches)
{
    const EngineCase& c = GetParam();
    // A device built with 2 as its first argument accepts channel IDs 1 and 2 only (see
    // RefusesWhatWouldReadOutsideTheDevice). GetdataReportsRateAndTriggerSample reads back the
    // 1000 as the rate.
    InputDevice task(2, 1000);
    task.addchannel(1, -1, 1);
    task.addchannel(2, -1, 1);
    Apply(task, c.settings);
    task.start();
    // Channel 0 receives the frame number, so RampOf shows exactly which frames were logged, each
    // one once and in order.
    task.deliver_blocks(c.blocks, 15, [&](size_t f, int ch) { return ch == 0 ? float(f) : c.signal(f); });

    EXPECT_EQ(EventsOf(task), c.events) << c.what;
    EXPECT_EQ(RampOf(task), Stretches(c.stretches)) << c.what;
    EXPECT_EQ(task.running(), c.runningAfter) << c.what;
    task.stop();
}

// Common base for the Software cases: trigger on hardware channel 2 (the signal), delay counted in
// samples, and 10 samples per trigger. With appends each case's own settings after these.
const Settings kSoftware = {{"TriggerType", Text("TriggerType", "Software")},
                            {"TriggerChannel", Number("TriggerChannel", 2)},
                            {"TriggerDelayUnits", Text("TriggerDelayUnits", "Samples")},
                            {"SamplesPerTrigger", Number("SamplesPerTrigger", 10)}};

// more is applied after base, so a name set in both ends with more's value.
Settings With(Settings base, Settings more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Worked: a TriggerRepeat of 2 gives three triggers of 40 samples, 120 in all. Ten blocks bring
// 150 frames, so Stop falls at 120. A delay of 7 moves the logged 20 samples to 7–27 while the
// Trigger event stays at 0. A delay of -5 logs the 5 samples before the crossing at 15, so the
// stretch runs 10–20. A delay of -500 reaches before sample 0, so that crossing is ignored and the
// task keeps waiting.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerEngineTable,
    ::testing::Values(
        EngineCase{"Immediate, two repeats back to back",
                   {{"SamplesPerTrigger", Number("SamplesPerTrigger", 40)}, {"TriggerRepeat", Number("TriggerRepeat", 2)}},
                   Silent,
                   10,
                   {{"Start", 0, 0}, {"Trigger", 0, 1}, {"Trigger", 40, 2}, {"Trigger", 80, 3}, {"Stop", 120, 3}},
                   {{0, 40}, {40, 80}, {80, 120}},
                   false},
        EngineCase{"Immediate with a delay of 7 samples",
                   {{"SamplesPerTrigger", Number("SamplesPerTrigger", 20)},
                    {"TriggerDelayUnits", Text("TriggerDelayUnits", "Samples")},
                    {"TriggerDelay", Number("TriggerDelay", 7)}},
                   Silent,
                   4,
                   {{"Start", 0, 0}, {"Trigger", 0, 1}, {"Stop", 27, 1}},
                   {{7, 27}},
                   false},
        EngineCase{"Rising: an equal sample is not above; the crossing lies at a block edge",
                   With(kSoftware, {{"TriggerConditionValue", Number("TriggerConditionValue", 0.5)}}),
                   RisesAtBlockEdge,
                   3,
                   {{"Start", 0, 0}, {"Trigger", 15, 1}, {"Stop", 25, 1}},
                   {{15, 25}},
                   false},
        EngineCase{"Falling onto the level",
                   With(kSoftware, {{"TriggerCondition", Text("TriggerCondition", "Falling")},
                                    {"TriggerConditionValue", Number("TriggerConditionValue", 0.5)}}),
                   FallsAt30,
                   4,
                   {{"Start", 0, 0}, {"Trigger", 30, 1}, {"Stop", 40, 1}},
                   {{30, 40}},
                   false},
        EngineCase{"Leaving onto a bound",
                   With(kSoftware, {{"TriggerCondition", Text("TriggerCondition", "Leaving")},
                                    {"TriggerConditionValue", Property("TriggerConditionValue", std::vector<double>{-1, 1}, 1, 2)}}),
                   LeavesAt20,
                   3,
                   {{"Start", 0, 0}, {"Trigger", 20, 1}, {"Stop", 30, 1}},
                   {{20, 30}},
                   false},
        EngineCase{"None selects entering",
                   With(kSoftware, {{"TriggerCondition", Text("TriggerCondition", "None")},
                                    {"TriggerConditionValue", Property("TriggerConditionValue", std::vector<double>{-1, 1}, 1, 2)}}),
                   EntersAt17,
                   3,
                   {{"Start", 0, 0}, {"Trigger", 17, 1}, {"Stop", 27, 1}},
                   {{17, 27}},
                   false},
        EngineCase{"A stretch ending inside a block: only the samples after it are scanned",
                   With(kSoftware, {{"TriggerConditionValue", Number("TriggerConditionValue", 0.5)},
                                    {"TriggerRepeat", Number("TriggerRepeat", 1)},
                                    {"SamplesPerTrigger", Number("SamplesPerTrigger", 20)}}),
                   CrossesAt15_32_40,
                   4,
                   {{"Start", 0, 0}, {"Trigger", 15, 1}, {"Trigger", 40, 2}, {"Stop", 60, 2}},
                   {{15, 35}, {40, 60}},
                   false},
        EngineCase{"Software with a pretrigger reach of 5 samples",
                   With(kSoftware, {{"TriggerConditionValue", Number("TriggerConditionValue", 0.5)},
                                    {"TriggerDelay", Number("TriggerDelay", -5)}}),
                   RisesAtBlockEdge,
                   3,
                   {{"Start", 0, 0}, {"Trigger", 15, 1}, {"Stop", 20, 1}},
                   {{10, 20}},
                   false},
        EngineCase{"A negative delay that reaches before the first sample is ignored",
                   With(kSoftware, {{"TriggerConditionValue", Number("TriggerConditionValue", 0.5)},
                                    {"TriggerDelay", Number("TriggerDelay", -500)}}),
                   RisesAtBlockEdge,
                   3,
                   {{"Start", 0, 0}},
                   {},
                   true},
        EngineCase{"Inf SamplesPerTrigger logs until stop",
                   {{"SamplesPerTrigger", Number("SamplesPerTrigger", kInf)}},
                   Silent,
                   5,
                   {{"Start", 0, 0}, {"Trigger", 0, 1}},
                   {{0, 75}},
                   true}));

TEST(TriggerEngine, StopClosesTheOpenStretchAndRestartBeginsAfresh)
{
    InputDevice task(1, 1000);
    task.addchannel(1, -1, 1);
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", kInf));
    task.start();
    task.deliver_blocks(2, 15, [](size_t f, int) { return float(f); });
    // Two blocks make 30 frames, so Stop is logged at 30. The second stop must add no second Stop
    // event.
    task.stop();
    task.stop(); // a second stop changes nothing
    EXPECT_EQ(EventsOf(task), (std::vector<Logged>{{"Start", 0, 0}, {"Trigger", 0, 1}, {"Stop", 30, 1}}));
    EXPECT_FALSE(task.device_running());

    // A restart begins a fresh log and count: events start again from 0, and samplesAcquired
    // covers only the new 15 frames.
    task.start();
    task.deliver_blocks(1, 15, [](size_t f, int) { return float(f); });
    EXPECT_EQ(EventsOf(task), (std::vector<Logged>{{"Start", 0, 0}, {"Trigger", 0, 1}}));
    EXPECT_EQ(task.samplesAcquired(), 15u);
    task.stop();
}

TEST(TriggerEngine, ManualNegativeDelayTooEarlyThenInTime)
{
    InputDevice task(1, 1000);
    task.addchannel(1, -1, 1);
    Apply(task, {{"TriggerType", Text("TriggerType", "Manual")},
                 {"TriggerDelayUnits", Text("TriggerDelayUnits", "Samples")},
                 {"TriggerDelay", Number("TriggerDelay", -10)},
                 {"SamplesPerTrigger", Number("SamplesPerTrigger", 20)}});
    task.start();
    auto ramp = [](size_t f, int) { return float(f); };
    // These are frames 0 to 4 only, fewer than the 10 pretrigger samples a delay of -10 needs, so
    // the trigger below is refused with a warning.
    task.deliver(soundharness::Frames(0, 5, 1, ramp));
    try {
        task.trigger(0);
        FAIL() << "a trigger before the pretrigger data must warn";
    } catch (const daq_warning& w) {
        EXPECT_STREQ(w.what(), "TRIGGER called before pretrigger data has been acquired. TRIGGER ignored.");
    }
    EXPECT_FALSE(task.logging());
    // A refused trigger leaves logging off and TriggersExecuted at 0.
    EXPECT_EQ(task.get("TriggersExecuted", false).scalar(), 0);

    // Frames 5 to 14 bring the count to 15, so the trigger falls at sample 15. Logging reaches
    // back 10 samples to frame 5, and the 20 samples end at 25.
    task.deliver(soundharness::Frames(5, 10, 1, ramp));
    task.trigger(0);
    EXPECT_TRUE(task.logging());
    EXPECT_NE(task.get("InitialTriggerTime", false).scalar(), 0);
    task.deliver_blocks(1, 15, ramp);
    EXPECT_EQ(EventsOf(task), (std::vector<Logged>{{"Start", 0, 0}, {"Trigger", 15, 1}, {"Stop", 25, 1}}));
    EXPECT_EQ(RampOf(task), Stretches({{5, 25}}));
    EXPECT_FALSE(task.running());
}

TEST(TriggerEngine, ManualOnTriggerRunsTheDeviceFromTriggerToStretchEnd)
{
    InputDevice task(1, 1000);
    task.addchannel(1, -1, 1);
    Apply(task, {{"TriggerType", Text("TriggerType", "Manual")},
                 {"ManualTriggerHwOn", Text("ManualTriggerHwOn", "Trigger")},
                 {"SamplesPerTrigger", Number("SamplesPerTrigger", 20)},
                 {"TriggerRepeat", Number("TriggerRepeat", 1)}});
    task.start();
    // With ManualTriggerHwOn set to 'Trigger', the device stays idle between start and the
    // trigger.
    EXPECT_FALSE(task.device_running());
    auto ramp = [](size_t f, int) { return float(f); };
    task.trigger(0);
    EXPECT_TRUE(task.device_running());
    task.deliver_blocks(2, 15, ramp);
    // After 30 frames the first 20-sample stretch is done and one repeat remains. The engine
    // therefore halts the device until the next trigger, while the task itself keeps running.
    EXPECT_EQ(task.last_verdict(), BlockVerdict::HaltUntilTrigger);
    EXPECT_FALSE(task.device_running());
    EXPECT_TRUE(task.running());
    // Frames offered while the device is halted are refused and not counted. That is why the
    // second trigger falls at sample 30 and frames 20 to 29 never appear in the ramp.
    EXPECT_FALSE(task.deliver(soundharness::Frames(30, 15, 1, ramp)));
    task.trigger(0);
    task.deliver_blocks(2, 15, ramp);
    EXPECT_EQ(task.last_verdict(), BlockVerdict::Finished);
    EXPECT_FALSE(task.running());
    EXPECT_EQ(EventsOf(task),
              (std::vector<Logged>{{"Start", 0, 0}, {"Trigger", 0, 1}, {"Trigger", 30, 2}, {"Stop", 50, 2}}));
    EXPECT_EQ(RampOf(task), Stretches({{0, 20}, {30, 50}}));
}

TEST(TriggerEngine, SetRules)
{
    struct Case
    {
        const char* name;
        Settings before;
        Property value;
        const char* error; // null: accepted
    };
    const char* kMinimum = "SamplesPerTrigger: Property value can not be set below the minimum value constraint.";
    // The rule is checked from each side. Setting TriggerDelay negative is refused, and so is
    // setting TriggerType or ManualTriggerHwOn in a way that puts an existing negative delay under
    // the rule.
    const char* kNegative = "Negative TriggerDelay is invalid if TriggerType is set to 'Immediate' or 'Manual' with "
                            "ManualTriggerHwOn being 'Trigger'.";
    // Infinity is accepted for SamplesPerTrigger and means logging until stop. NaN fails the
    // minimum check just as 0 and -3 do.
    const Case cases[] = {
        {"SamplesPerTrigger", {}, Number("SamplesPerTrigger", 0), kMinimum},
        {"SamplesPerTrigger", {}, Number("SamplesPerTrigger", -3), kMinimum},
        {"SamplesPerTrigger", {}, Number("SamplesPerTrigger", kNaN), kMinimum},
        {"SamplesPerTrigger", {}, Number("SamplesPerTrigger", kInf), nullptr},
        {"TriggerDelay", {}, Number("TriggerDelay", -1), kNegative},
        {"TriggerDelay", {{"TriggerType", Text("TriggerType", "Software")}}, Number("TriggerDelay", -1), nullptr},
        {"TriggerDelay", {{"TriggerType", Text("TriggerType", "Manual")}}, Number("TriggerDelay", -1), nullptr},
        {"ManualTriggerHwOn",
         {{"TriggerType", Text("TriggerType", "Manual")}, {"TriggerDelay", Number("TriggerDelay", -1)}},
         Text("ManualTriggerHwOn", "Trigger"),
         kNegative},
        {"TriggerType",
         {{"TriggerType", Text("TriggerType", "Software")}, {"TriggerDelay", Number("TriggerDelay", -1)}},
         Text("TriggerType", "Immediate"),
         kNegative},
        {"TriggerDelay", {}, Number("TriggerDelay", kNaN), "TriggerDelay: Property value must be a finite number."},
    };
    for (const Case& c : cases) {
        InputDevice task(2, 1000);
        Apply(task, c.before);
        // The value before the attempt. A refused set must leave it unchanged, checked with
        // operator==.
        const Property before = task.get(c.name, false);
        if (c.error) {
            try {
                task.set(c.name, c.value);
                ADD_FAILURE() << c.name << " should be refused";
            } catch (const daq_error& e) {
                EXPECT_STREQ(e.what(), c.error) << c.name;
            }
            EXPECT_TRUE(task.get(c.name, false) == before) << c.name << " was stored";
        } else {
            EXPECT_NO_THROW(task.set(c.name, c.value)) << c.name;
        }
    }
}

TEST(TriggerEngine, TriggerTypeSetsTheConditionAndRunningRefusesChanges)
{
    InputDevice task(1, 1000);
    task.set("TriggerType", Property("TriggerType", "Software"));
    // Choosing Software sets TriggerCondition to Rising, and choosing Immediate sets it back to
    // None.
    EXPECT_EQ(task.get("TriggerCondition", false).text(), "Rising");
    task.set("TriggerType", Property("TriggerType", "Immediate"));
    EXPECT_EQ(task.get("TriggerCondition", false).text(), "None");

    task.addchannel(1, -1, 1);
    task.set("SamplesPerTrigger", Property("SamplesPerTrigger", kInf));
    task.start();
    // While running, SamplesPerTrigger can still be set here but TriggerRepeat cannot; the refused
    // TriggerRepeat keeps its 0.
    EXPECT_NO_THROW(task.set("SamplesPerTrigger", Property("SamplesPerTrigger", kInf)));
    try {
        task.set("TriggerRepeat", Property("TriggerRepeat", 4.0));
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "TriggerRepeat: Property can not be set while Running is set to 'On'.");
    }
    EXPECT_EQ(task.get("TriggerRepeat", false).scalar(), 0);
    task.addchannel(2, -1, 1); // ignored while running
    EXPECT_EQ(task.nchan(), 1u);
    task.stop();
}

TEST(TriggerEngine, StartRefusesBadTriggerSettingsAndStaysStopped)
{
    struct Case
    {
        Settings settings;
        const char* error;
    };
    // Each message is exactly what start throws. An empty TriggerConditionValue surfaces as a
    // standard-library subscript error. A TriggerChannel of 3 or NaN matches neither added channel
    // and gives the invalid-object error.
    const Case cases[] = {
        {{{"TriggerType", Text("TriggerType", "Software")}, {"TriggerChannel", Number("TriggerChannel", 1)},
          {"TriggerConditionValue", Property("TriggerConditionValue", std::vector<double>{0, 1}, 1, 2)}},
         "Edge triggering requires a single value for TriggerConditionValue."},
        {{{"TriggerType", Text("TriggerType", "Software")}, {"TriggerChannel", Number("TriggerChannel", 1)},
          {"TriggerCondition", Text("TriggerCondition", "Leaving")}},
         "Range triggering requires two values for TriggerConditionValue."},
        {{{"TriggerType", Text("TriggerType", "Software")}, {"TriggerChannel", Number("TriggerChannel", 1)},
          {"TriggerConditionValue", Property("TriggerConditionValue", std::vector<double>{}, 0, 0)}},
         "invalid vector<T> subscript"},
        {{{"TriggerType", Text("TriggerType", "Software")}},
         "TriggerChannel must be assigned when TriggerType is 'Software'."},
        {{{"TriggerType", Text("TriggerType", "Software")}, {"TriggerChannel", Number("TriggerChannel", 3)}},
         "Invalid or deleted object."},
        {{{"TriggerType", Text("TriggerType", "Software")}, {"TriggerChannel", Number("TriggerChannel", kNaN)}},
         "Invalid or deleted object."},
    };
    for (const Case& c : cases) {
        InputDevice task(2, 1000);
        task.addchannel(1, -1, 1);
        task.addchannel(2, -1, 1);
        Apply(task, c.settings);
        try {
            task.start();
            ADD_FAILURE() << c.error;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // A refused start must leave neither the task nor the device running.
        EXPECT_FALSE(task.running()) << c.error;
        EXPECT_FALSE(task.device_running()) << c.error;
    }
}

TEST(TriggerEngine, RefusesWhatWouldReadOutsideTheDevice)
{
    InputDevice task(2, 1000);
    // Valid IDs run from 1 to 2 on this device, so 0, 3 and -1 are all refused and the channel
    // count stays 0.
    for (int id : {0, 3, -1}) {
        try {
            task.addchannel(id, -1, 1);
            ADD_FAILURE() << id;
        } catch (const daq_error& e) {
            EXPECT_NE(std::string(e.what()).find("Invalid channel ID"), std::string::npos);
        }
    }
    EXPECT_EQ(task.nchan(), 0u);
    EXPECT_THROW(task.start(), daq_error); // no channel
    EXPECT_FALSE(task.running());
    EXPECT_THROW(task.trigger(0), daq_error); // never started
    try {
        double out[2];
        task.getsample(out, 2, nullptr);
        ADD_FAILURE();
    } catch (const daq_error& e) {
        EXPECT_STREQ(e.what(), "This hardware supports GETSAMPLE only when OBJ is running.");
    }
}

TEST(TriggerEngine, GetsampleGivesUpWhenNothingArrives)
{
    InputDevice task(1, 1000);
    task.addchannel(1, -1, 1);
    Apply(task, {{"TriggerType", Text("TriggerType", "Manual")}, {"ManualTriggerHwOn", Text("ManualTriggerHwOn", "Trigger")}});
    task.start();
    double out[1];
    // Nothing arrives before the trigger, so getsample throws instead of waiting, and the task
    // stays running.
    EXPECT_THROW(task.getsample(out, 1, nullptr), daq_error);
    EXPECT_TRUE(task.running()); // the task keeps working
    task.trigger(0);
    task.deliver_blocks(1, 15, [](size_t f, int) { return float(f); });
    EXPECT_EQ(task.getsample(out, 1, nullptr), 1u);
    // getsample gives the newest frame: 14, the last of the first 15-frame block.
    EXPECT_EQ(out[0], 14);
    task.stop();
}

TEST(TriggerEngine, GetdataReportsRateAndTriggerSample)
{
    InputDevice task(1, 1000);
    task.addchannel(1, -1, 1);
    Apply(task, {{"TriggerType", Text("TriggerType", "Manual")}, {"SamplesPerTrigger", Number("SamplesPerTrigger", 10)}});
    task.start();
    auto ramp = [](size_t f, int) { return float(f); };
    task.deliver_blocks(1, 15, ramp);
    task.trigger(0);
    task.deliver_blocks(1, 15, ramp);
    GetDataInfo info;
    std::vector<double> out(10);
    // The trigger comes after 15 frames, so info.trigger is 15 and the 10 values returned are
    // frames 15 to 24. Frames 0 to 14 before the trigger are not logged.
    EXPECT_EQ(task.getdata(out.data(), out.size(), 10, &info, nullptr), 10u);
    EXPECT_EQ(info.rate, 1000);
    EXPECT_EQ(info.trigger, 15u);
    EXPECT_EQ(out.front(), 15);
    EXPECT_EQ(out.back(), 24);
}

} // namespace
