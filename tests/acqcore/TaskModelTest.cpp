/*
 * Tests the shared task base classes through the stub tasks. Compile-time checks require every
 * sample count and sample position to be 64-bit. Runtime tests then cover the running and logging
 * flags, the named property table, event logging and windowed reading, the local-time clock,
 * channel and line lists, copying, and deletion through base pointers. Each test builds its own
 * stubs, so the only state shared between tests is the process time zone, which one test changes
 * and then restores.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "AIBlob.h"
#include "AITask.h"
#include "AOBlob.h"
#include "AOTask.h"
#include "DIOTask.h"
#include "PlainTasks.h"

namespace {

// No trigger: all bits of a 64-bit sample number, in both words.
constexpr uint64_t kNoTrigger = UINT64_MAX;
// Samples placed just past 2^32 catch any count cut to 32 bits, which would wrap to a small
// number.
constexpr uint64_t k2to32 = uint64_t(1) << 32;

// Sample counts and positions run from the start of acquisition and pass
// 2^32 within the hour (192 kHz x 8 channels), so every one of them is
// 64-bit whatever the word; memory sizes may stay size_t.
template <typename T>
constexpr bool Is64 = std::is_same<std::remove_cv_t<T>, uint64_t>::value;
// Each assertion names the member it checks, so a compile error points at the member that is not
// uint64_t.
static_assert(Is64<decltype(std::declval<StartableEx&>().samplesAcquired())>, "samplesAcquired");
static_assert(Is64<decltype(std::declval<StartableEx&>().samplesAvailable())>, "samplesAvailable");
static_assert(Is64<decltype(std::declval<StartableEx&>().flushmarker())>, "flushmarker");
static_assert(Is64<decltype(std::declval<StartableEx&>().frontmarker())>, "frontmarker");
static_assert(Is64<decltype(std::declval<StartableEx&>().backmarker())>, "backmarker");
static_assert(Is64<decltype(std::declval<StartableEx&>().peekfront(nullptr, 0, nullptr))>, "peekfront's distance");
static_assert(Is64<decltype(std::declval<AOTask&>().samplesOutput())>, "samplesOutput");
static_assert(Is64<decltype(std::declval<AOTask&>().samplesAvailable())>, "AO samplesAvailable");
// Event and Events, and GetDataInfo below, carry sample numbers too, so their fields must be as
// wide as the counters.
static_assert(Is64<decltype(Event::sample)> && Is64<decltype(Events::trigger)>, "events");
static_assert(Is64<decltype(GetDataInfo::trigger)>, "GetDataInfo trigger");
static_assert(Is64<decltype(GetDataInfo::ranges)::value_type::first_type> &&
                  Is64<decltype(GetDataInfo::ranges)::value_type::second_type>,
              "GetDataInfo ranges");
// The blob types' segment starts, their None position and their counts must be 64-bit as well.
static_assert(Is64<decltype(BlobSegment::start)> && Is64<decltype(AIBlob<float>::None)>, "buffer positions");
static_assert(Is64<decltype(std::declval<AIBlob<float>&>().acquired())>, "AIBlob counts");
static_assert(Is64<decltype(std::declval<AOBlob<float>&>().remaining())>, "AOBlob counts");

// A task whose own get answers every name: peek must go through it.
class OverridingAI : public PlainAI
{
public:
    OverridingAI() : PlainAI(1) {}
    // Answers every name with 42 and records the clear flag, so the test can see that peek
    // dispatches to this override and asks for no clearing.
    Property get(const CStringEx& name, bool clear) override
    {
        lastClear = clear;
        return Property(name, 42.0);
    }
    bool lastClear = true;
};

// A fresh task has no channels, properties, events or external buffer, and it is neither running
// nor logging.
TEST(TaskModel, NewAITaskIsEmpty)
{
    PlainAI task(77);
    EXPECT_FALSE(task.running());
    EXPECT_FALSE(task.logging());
    EXPECT_EQ(task.nchan(), 0u);
    EXPECT_FALSE(task.exist("Rate"));
    EXPECT_EQ(task.triggerSampleValue(), kNoTrigger);
    EXPECT_EQ(task.number(), 77u);
    EXPECT_EQ(task.buffer(), nullptr);
    Events out;
    task.eventreader(out);
    EXPECT_TRUE(out.events.empty());
    EXPECT_EQ(out.trigger, kNoTrigger);
    EXPECT_EQ(Events().trigger, kNoTrigger);
    // Events, the task's reader output and GetDataInfo must all default the trigger to every bit
    // set.
    EXPECT_EQ(GetDataInfo().trigger, kNoTrigger) << "what getdata reports when there is no trigger";
}

TEST(TaskModel, StartableFlags)
{
    PlainAI task(1);
    task.start();
    EXPECT_TRUE(task.running());
    task.stop();
    EXPECT_FALSE(task.running());
    // running(bool) and logging(bool) set the flags directly, without a start call.
    task.running(true);
    task.logging(true);
    EXPECT_TRUE(task.running());
    EXPECT_TRUE(task.logging());

    PlainAO ao(2);
    ao.start();
    ao.stop();
    EXPECT_FALSE(ao.running());
    // The plain stop must not reach the sized overload.
    EXPECT_FALSE(ao.stoppedWithValue);
    ao.stop(size_t(0));
    EXPECT_TRUE(ao.stoppedWithValue);
}

// set replaces an existing entry. updated stays set through get(name, false) and through peek.
// Only get(name, true) clears it, both in the returned copy and in the table.
TEST(TaskModel, SetableTable)
{
    PlainAI task(1);
    task.set("Rate", Property(CStringEx("Rate"), 100.0));
    task.set("Rate", Property(CStringEx("Rate"), 250.0));
    EXPECT_TRUE(task.exist("Rate"));
    EXPECT_FALSE(task.exist("rate")); // names are case-sensitive
    EXPECT_EQ(task.get("Rate", false).scalar(), 250.0);

    EXPECT_TRUE(task.updated("Rate"));
    EXPECT_TRUE(task.get("Rate", false).updated);
    EXPECT_TRUE(task.updated("Rate"));
    Property cleared = task.get("Rate", true);
    EXPECT_FALSE(cleared.updated);
    EXPECT_FALSE(task.updated("Rate"));
    EXPECT_EQ(task.peek("Rate").scalar(), 250.0);

    // A stored flag is the Property's own.
    Property quiet(CStringEx("Mode"), CStringEx("x"));
    quiet.updated = false;
    task.set("Mode", quiet);
    EXPECT_FALSE(task.updated("Mode"));

    // A missing name gives a default Property (type 0, 0 by 0, updated), and get must not insert
    // it.
    Property absent = task.get("Missing", true);
    EXPECT_EQ(absent.type, 0u);
    EXPECT_EQ(absent.rows, 0u);
    EXPECT_EQ(absent.cols, 0u);
    EXPECT_TRUE(absent.updated);
    EXPECT_FALSE(task.updated("Missing"));
    EXPECT_FALSE(task.exist("Missing"));
}

TEST(TaskModel, PeekGoesThroughTheTasksGet)
{
    OverridingAI task;
    Setable& table = task;
    EXPECT_EQ(table.peek("Anything").scalar(), 42.0);
    EXPECT_FALSE(task.lastClear);
}

// Only events named exactly Trigger count; the first one fixes the trigger sample and later ones
// leave it.
TEST(TaskModel, TriggerSampleIsTheFirstTrigger)
{
    PlainAI task(1);
    task.eventmarker("Triggered", 1.0, 100, 0, 0);
    EXPECT_EQ(task.triggerSampleValue(), kNoTrigger);
    // The last two arguments land in the event's channel and trigger fields, as the checks below
    // read back.
    task.eventmarker("Trigger", 1.0, k2to32 + 500, 2, 1);
    task.eventmarker("Trigger", 2.0, k2to32 + 900, 2, 2);
    EXPECT_EQ(task.triggerSampleValue(), k2to32 + 500) << "an hour into a fast run";
    Events out;
    task.eventreader(out);
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.trigger, k2to32 + 500);
    EXPECT_EQ(out.events[2].sample, k2to32 + 900);
    EXPECT_EQ(out.events[2].trigger, 2);
    EXPECT_EQ(out.events[1].channel, 2);
}

// Window rules, traced in the first case: for 50..200 the Trigger at 100 lies inside and the Start
// at 0 before the window is pulled in, while the Stop at 300 is left out. Bounds are inclusive. A
// Stop or Trigger before the window is not pulled in.
TEST(TaskModel, EventWindow)
{
    struct Logged {
        const char* name;
        uint64_t sample;
    };
    struct Case {
        std::vector<Logged> log;
        uint64_t from, to;
        std::vector<uint64_t> samples;
    };
    const Case cases[] = {
        {{{"Start", 0}, {"Trigger", 100}, {"Stop", 300}}, 50, 200, {0, 100}},
        {{{"Start", 0}, {"Trigger", 100}, {"Stop", 300}}, 250, 400, {300}},
        {{{"Start", 0}}, 50, 200, {}},                         // the last event is never pulled in
        {{{"Stop", 0}, {"Trigger", 100}}, 50, 200, {100}},     // only a Start is pulled in
        {{{"Started", 0}, {"Trigger", 100}}, 50, 200, {100}},
        {{{"Start", 0}, {"Trigger", 50}, {"Stop", 200}}, 50, 200, {0, 50, 200}}, // both bounds inside
        {{{"Trigger", 10}, {"Start", 500}, {"Stop", 600}}, 550, 700, {500, 600}},
        // Past 2^32 samples the window and the samples keep all their bits.
        {{{"Start", k2to32 - 10}, {"Trigger", k2to32 + 100}, {"Stop", k2to32 + 300}}, k2to32 + 50, k2to32 + 200,
         {k2to32 - 10, k2to32 + 100}},
        {{{"Trigger", 60}, {"Trigger", k2to32 + 60}}, k2to32 + 50, k2to32 + 70, {k2to32 + 60}},
    };
    for (const Case& c : cases) {
        PlainAI task(1);
        for (const Logged& l : c.log)
            task.eventmarker(l.name, 0.0, l.sample, 0, 0);
        Events out;
        // A placeholder event at the front checks that eventreader appends rather than clearing;
        // the loop below skips it.
        out.events.push_back(Event{}); // the reader appends
        task.eventreader(out, c.from, c.to);
        std::vector<uint64_t> got;
        for (size_t i = 1; i < out.events.size(); ++i)
            got.push_back(out.events[i].sample);
        EXPECT_EQ(got, c.samples) << c.from << ".." << c.to;
    }
}

// Current UTC as a day count on the same scale as EventLogger::now. The FILETIME value minus the
// Windows-to-Unix epoch offset, divided by 10000, gives Unix milliseconds. Dividing by a day's
// milliseconds and adding the fixed day count moves it onto that scale.
double UtcSerialDay()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // The integer division drops sub-millisecond ticks before the conversion to double.
    const double unixMs = static_cast<double>((t.QuadPart - 116444736000000000ull) / 10000);
    return unixMs / 86400000.0 + 719529.0;
}

TEST(TaskModel, NowIsLocalStandardTime)
{
    // EST5EDT has daylight-saving rules; the result must follow standard
    // time (UTC-5) all year.
    struct Case {
        const char* tz;
        double hours;
    };
    // Under POSIX TZ signs XYZ-3 is three hours east of UTC, so the expected offset is +3 hours.
    const Case cases[] = {{"TZ=UTC0", 0.0}, {"TZ=XYZ-3", 3.0}, {"TZ=EST5EDT", -5.0}};
    for (const Case& c : cases) {
        _putenv(c.tz);
        _tzset();
        const double before = UtcSerialDay();
        const double now = EventLogger::now();
        const double after = UtcSerialDay();
        const double offset = c.hours / 24.0;
        // Two milliseconds expressed in days, to absorb rounding between the three clock reads.
        const double slack = 2.0 / 86400000.0;
        EXPECT_GE(now, before + offset - slack) << c.tz;
        EXPECT_LE(now, after + offset + slack) << c.tz;
    }
    // Clearing TZ and re-reading it gives the process back its own time zone for later tests.
    _putenv("TZ=");
    _tzset();
}

TEST(TaskModel, ChannelsAndLines)
{
    PlainAI ai(1);
    ai.addchannel(0, -10.f, 10.f);
    ai.addchannel(3, -5.f, 5.f);
    EXPECT_EQ(ai.nchan(), 2u);
    ai.clearchannels();
    EXPECT_EQ(ai.nchan(), 0u);

    PlainDIO dio(2);
    dio.addline(2, 5, DigitalLines::Input);
    ASSERT_EQ(dio.nline(), 1u);
    EXPECT_EQ(dio.lineAt(0), 5);
    EXPECT_EQ(dio.portAt(0), 2);
    EXPECT_EQ(dio.directionAt(0), DigitalLines::Input);
    dio.clearlines();
    EXPECT_EQ(dio.nline(), 0u);
}

// A copy keeps the number, flags, property table, channels and trigger, and it points at the same
// external buffer; assignment also overwrites the target's own number.
TEST(TaskModel, CopiesShareTheExternalBuffer)
{
    double slots[10] = {};
    PlainAI a(5);
    a.set_extbuf(slots, 10);
    a.set("Rate", Property(CStringEx("Rate"), 1000.0));
    a.addchannel(1, 0.f, 1.f);
    a.eventmarker("Trigger", 0.0, 7, 0, 0);
    a.running(true);

    PlainAI b(a);
    EXPECT_EQ(b.buffer(), slots);
    EXPECT_EQ(b.bufferSize(), 10u);
    EXPECT_EQ(b.number(), 5u);
    EXPECT_TRUE(b.running());
    EXPECT_EQ(b.get("Rate", false).scalar(), 1000.0);
    EXPECT_EQ(b.nchan(), 1u);
    EXPECT_EQ(b.triggerSampleValue(), 7u);

    PlainAI c(9);
    c = a;
    EXPECT_EQ(c.number(), 5u);
    EXPECT_EQ(c.buffer(), slots);
}

// Counts destructions through a reference, so the test can see that the most-derived destructor
// ran.
template <typename Task>
class Counted : public Task
{
public:
    explicit Counted(int& deaths) : Task(1), deaths_(deaths) {}
    ~Counted() override { ++deaths_; }

private:
    int& deaths_;
};

TEST(TaskModel, DeletedThroughTheirBases)
{
    // Device records own their tasks as task-base pointers; the whole task
    // must go, through the channel or line list's virtual destructor.
    int deaths = 0;
    AITask* ai = new Counted<PlainAI>(deaths);
    delete ai;
    // Deleting through AnalogChannels checks that this base's destructor is virtual too.
    AnalogChannels* channels = new Counted<PlainAI>(deaths);
    delete channels;
    AOTask* ao = new Counted<PlainAO>(deaths);
    delete ao;
    DIOTask* dio = new Counted<PlainDIO>(deaths);
    delete dio;
    EXPECT_EQ(deaths, 4);
}

} // namespace
