// The "eyelink" adaptor and its tasks through the manager, over our
// simulated eyelink_core: the commands a connection sends, the sample fields
// channels follow, failures, the hook table and tasks sharing the one
// connection of the process.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "ComApartment.h"
#include "EyeLinkCore.h"
#include "EyeLinkFixture.h"

namespace {

// Registers the ComApartment environment with gtest at static initialisation; the variable exists
// only so the registration runs.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

using Lines = std::vector<std::string>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// In these tests this command always follows the three setting commands of an attach.
const Lines kLinkSampleData = {"link_sample_data  = LEFT,RIGHT,GAZE,GAZERES,HREF,PUPIL,AREA"};

Lines Join(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The value a channel should hold: the simulated field of that eye for sample n, minus the row's
// a, times its b. It is computed in float so the comparison matches float arithmetic.
float Expected(int field, int eye, uint32_t n, float a, float b)
{
    return (EyeLinkSimValue(field, eye, n) - a) * b;
}

class InEyeLink : public ::testing::Test
{
protected:
    // The manager is created first, because it loads acqeyelink, which loads the library
    // EyeLinkSim looks up. setManual(1) makes samples arrive only through push, which the sample
    // counts below rely on.
    void SetUp() override
    {
        if (!PluginLayout::InChild())
            GTEST_SKIP() << "runs in its EyeLink folder layout";
        manager = std::make_unique<DaqAdaptorManager>();
        ASSERT_TRUE(Registered(*manager, "eyelink")) << "acqeyelink or eyelink_core beside it did not load";
        sim = std::make_unique<EyeLinkSim>();
        sim->reset();
        sim->setManual(1);
    }

    void TearDown() override
    {
        // The sim goes before the manager, while the library whose hooks it holds is still loaded.
        sim.reset();
        manager.reset();
    }

    // The manager owns the task; the returned reference is good until Delete or the manager's
    // reset.
    AITask& Task(uint64_t number)
    {
        manager->CreateAITask("eyelink", "0", number);
        return *manager->GetAITask("eyelink", "0", number);
    }

    void Delete(uint64_t number) { manager->DeleteAITask("eyelink", "0", number); }

    // IP_address, then Source: the second set attaches.
    static void Attach(AITask& task, std::vector<double> source, size_t rows)
    {
        task.set("IP_address", Text("IP_address", "100.1.1.1"));
        // Source rows are eye, type, a, b, stored column by column. Two rows [e1 t1 a1 b1] and [e2
        // t2 a2 b2] are therefore passed as e1, e2, t1, t2, a1, a2, b1, b2.
        task.set("Source", Numbers("Source", std::move(source), rows, 4));
    }

    static double Sample(AITask& task)
    {
        // Starting at -1 shows whether getsample wrote a value; it must report exactly one.
        double value = -1;
        EXPECT_EQ(task.getsample(&value, 1, nullptr), 1u);
        return value;
    }

    std::unique_ptr<DaqAdaptorManager> manager;
    std::unique_ptr<EyeLinkSim> sim;
};

} // namespace

TEST(EyeLinkLayouts, PluginBesideItsLibrary)
{
    // The parent builds the folder and runs the InEyeLink suite in a child there; in the parent,
    // those fixture tests skip.
    EyeLinkLayout layout(L"eyelink");
    EXPECT_EQ(layout.runSuite("InEyeLink"), 0);
}

TEST_F(InEyeLink, AdaptorAndDeviceTexts)
{
    std::vector<Property> boards, adaptor, info;
    manager->GetBoardInfo("eyelink", boards, adaptor);
    ASSERT_EQ(adaptor.size(), 5u);
    EXPECT_EQ(adaptor[0].text(), "EyeLink EyeTracker");
    EXPECT_EQ(adaptor[1].text(), "SR Research");
    EXPECT_EQ(adaptor[3].text(), "1.11.5");
    EXPECT_EQ(adaptor[4].scalar(), 1.0);
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[3].strings[0], "eyetracker('eyelink','0')");
    manager->GetAIInfo("eyelink", "0", 1, info);
    ASSERT_EQ(info.size(), 9u);
    EXPECT_EQ(info[1].text(), "eyelink");
    EXPECT_EQ(info[7].text(), "EyeLink SDK");
}

TEST_F(InEyeLink, FreshTaskAttachesWithItsDefaults)
{
    AITask& task = Task(1);
    // Defaults before any set: a 1024x768 screen, Filter 0, PupilSize 2, and no logging until
    // attached.
    EXPECT_EQ(task.get("ScreenSize", false).numbers, (std::vector<double>{1024, 768}));
    EXPECT_EQ(task.get("Filter", false).scalar(), 0.0);
    EXPECT_EQ(task.get("PupilSize", false).scalar(), 2.0);
    EXPECT_FALSE(task.logging());

    // Attaching from a set closes first, as every re-attach does.
    Attach(task, {0, 4, 0, 1}, 1);
    EXPECT_TRUE(task.logging());
    // A screen of 1024x768 becomes corner coordinates 0 0 1023 767. Filter 0 gives OFF and
    // PupilSize 2 gives YES.
    EXPECT_EQ(sim->commands(), Join({"screen_pixel_coords = 0 0 1023 767", "heuristic_filter = OFF",
                                     "pupil_size_diameter = YES"},
                                    kLinkSampleData));
    // The hook setup comes from creating the task. stop_recording and close_eyelink_connection
    // come before the address even with nothing open, then the connection, the commands and
    // start_recording follow in that order.
    EXPECT_EQ(sim->calls(),
              (Lines{"setup_graphic_hook_functions", "stop_recording", "close_eyelink_connection",
                     "set_eyelink_address 100.1.1.1", "open_eyelink_connection 0",
                     "eyecmd_printf screen_pixel_coords = 0 0 1023 767", "eyecmd_printf heuristic_filter = OFF",
                     "eyecmd_printf pupil_size_diameter = YES", "eyecmd_printf " + kLinkSampleData[0],
                     "start_recording 0 0 1 0"}));
    EXPECT_EQ(sim->recording(), 1);
}

TEST_F(InEyeLink, SettingsBecomeCommands)
{
    struct Case
    {
        std::vector<double> screen;
        double filter;
        double pupil;
        Lines commands;
    };
    // Only filter values 0, 1 and 2 send a heuristic_filter line (OFF, ON, 2); 3 and -1 send none.
    // PupilSize 1.9 gives NO like 1, while 0 and 2 give YES. Only the first two ScreenSize numbers
    // are used.
    const Case cases[] = {
        {{800, 600}, 1, 1, {"screen_pixel_coords = 0 0 799 599", "heuristic_filter = ON", "pupil_size_diameter = NO"}},
        {{1920, 1080, 5}, 2, 0, {"screen_pixel_coords = 0 0 1919 1079", "heuristic_filter = 2", "pupil_size_diameter = YES"}},
        {{1024, 768}, 3, 1.9, {"screen_pixel_coords = 0 0 1023 767", "pupil_size_diameter = NO"}},
        {{1024, 768}, -1, 2, {"screen_pixel_coords = 0 0 1023 767", "pupil_size_diameter = YES"}},
        // Numbers no int holds: no command from them, nothing undefined.
        {{NaN, 1e20}, NaN, NaN,
         {"screen_pixel_coords = 0 0 -2147483648 -2147483648", "pupil_size_diameter = YES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands[0] + " / " + c.commands.back());
        // Each case starts from a clean simulator and deletes its task, so number 1 is free again.
        // Deleting the only task closes the connection.
        sim->reset();
        AITask& task = Task(1);
        task.set("ScreenSize", Numbers("ScreenSize", c.screen, 1, c.screen.size()));
        task.set("Filter", Numbers("Filter", {c.filter}, 1, 1));
        task.set("PupilSize", Numbers("PupilSize", {c.pupil}, 1, 1));
        Attach(task, {0, 4, 0, 1}, 1);
        EXPECT_EQ(sim->commands(), Join(c.commands, kLinkSampleData));
        Delete(1);
        EXPECT_EQ(sim->connected(), 0);
    }
}

TEST_F(InEyeLink, ScreenSizeNeedsTwoNumbers)
{
    AITask& task = Task(1);
    task.set("ScreenSize", Numbers("ScreenSize", {800}, 1, 1));
    task.set("IP_address", Text("IP_address", "100.1.1.1"));
    // With one ScreenSize number, the attach throws std::out_of_range before any command reaches
    // the tracker.
    EXPECT_THROW(task.set("Source", Numbers("Source", {0, 4, 0, 1}, 1, 4)), std::out_of_range);
    EXPECT_TRUE(sim->commands().empty());
}

TEST_F(InEyeLink, ChannelsFollowTheirEyeAndField)
{
    struct Case
    {
        int16_t eyeAvailable;
        std::vector<double> row; // eye, type, a, b
        int field;               // 0: the channel keeps its value
        int eye;
    };
    // From these cases: row eye 0 or 1 reads that eye directly. Row eye 2 reads the available eye,
    // or the left eye when both or neither are available. Below 0 reads the left eye, and above 2
    // reads the available one. Types 2 to 8 follow Px, Hx, Gx, Py, Hy, Gy, Pa; types 0 and 9 name
    // no field.
    const Case cases[] = {
        {BINOCULAR, {2, 4, 0, 1}, SimGx, 0},   // binocular: the left eye
        {BINOCULAR, {-1, 8, 0, 1}, SimPa, 0},  // eye below 0: left
        {RIGHT_EYE, {2, 7, 10, 0.5}, SimGy, 1},
        {RIGHT_EYE, {5, 2, 0, 1}, SimPx, 1},   // eye above 2: the one available
        {LEFT_EYE, {1, 6, 0, 2}, SimHy, 1},
        {LEFT_EYE, {0, 3, -5, 1}, SimHx, 0},
        {LEFT_EYE, {1, 5, 0, 1}, SimPy, 1},
        {7, {2, 3, 0, 1}, SimHx, 0},           // no eye the sample has: left
        {-1, {2, 5, 0, 1}, SimPy, 0},
        {LEFT_EYE, {0, 9, 0, 1}, 0, 0},        // a type that names no field
        {LEFT_EYE, {0, 0, 0, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("eye available " + std::to_string(c.eyeAvailable) + ", row " + std::to_string(c.row[0]) + " " +
                     std::to_string(c.row[1]));
        sim->reset();
        sim->setManual(1);
        sim->setEye(c.eyeAvailable);
        AITask& task = Task(1);
        // The second row is not in use (type 1) and makes no channel.
        Attach(task, {c.row[0], 0, c.row[1], 1, c.row[2], 0, c.row[3], 1}, 2);
        // Only the first row makes a channel.
        ASSERT_EQ(task.nchan(), 1u);
        EXPECT_EQ(Sample(task), 0.0); // nothing recorded yet
        // Two samples are pushed and the expected value uses the second's number, so an older
        // queued sample must not be taken.
        uint32_t n = sim->push();
        n = sim->push(); // only the newest is taken
        double value = Sample(task);
        if (c.field == 0)
            EXPECT_EQ(value, 0.0);
        else
            EXPECT_EQ(value, Expected(c.field, c.eye, n, float(c.row[2]), float(c.row[3])));
        Delete(1);
    }
}

TEST_F(InEyeLink, PacketCountCountsSamplesTaken)
{
    AITask& task = Task(1);
    Attach(task, {0, 4, 0, 1}, 1);
    // PacketCount counts samples the task took: it is 0 before any is taken and does not rise on
    // repeated reads with no new sample.
    EXPECT_EQ(task.get("PacketCount", false).scalar(), 0.0);
    sim->push();
    double first = Sample(task);
    EXPECT_EQ(task.get("PacketCount", false).scalar(), 1.0);
    // No new sample: the value and the count stay.
    EXPECT_EQ(Sample(task), first);
    EXPECT_EQ(Sample(task), first);
    EXPECT_EQ(task.get("PacketCount", false).scalar(), 1.0);
    uint32_t n = sim->push();
    EXPECT_EQ(Sample(task), Expected(SimGx, 0, n, 0, 1));
    EXPECT_EQ(task.get("PacketCount", false).scalar(), 2.0);
}

TEST_F(InEyeLink, ChannelAddedThroughTheGatewayFollowsTheLeftEye)
{
    AITask& task = Task(1);
    Attach(task, {0, 1, 0, 1}, 1); // no channel from Source
    ASSERT_EQ(task.nchan(), 0u);
    // The added channel reads type 7's field, gaze y, of the left eye.
    task.addchannel(7, 0, 1);
    uint32_t n = sim->push();
    EXPECT_EQ(Sample(task), Expected(SimGy, 0, n, 0, 1));
}

TEST_F(InEyeLink, ConnectionFailuresReachTheCaller)
{
    struct Case
    {
        const char* failing; // nullptr: none
        const char* address;
        const char* text;
        int connectedAfter;
    };
    // The address eyelink-host fails to be set with no simulated failure at all. Failures before
    // the connection opens leave it closed.
    const Case cases[] = {
        {"set_eyelink_address", "100.1.1.1", "AcqEyeLink::Failed to set the IP address!!!", 0},
        {nullptr, "eyelink-host", "AcqEyeLink::Failed to set the IP address!!!", 0},
        {"open_eyelink_connection", "100.1.1.1", "AcqEyeLink::Cannot connect to the EyeLink server!!!", 0},
        // The connection stays open when recording cannot start.
        {"start_recording", "100.1.1.1", "AcqEyeLink::Cannot start recording!!!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim->reset();
        if (c.failing)
            sim->fail(c.failing, -1);
        AITask& task = Task(1);
        task.set("IP_address", Text("IP_address", c.address));
        // Starting an unattached task attaches it, and the attach's failure reaches the caller
        // with the task not running.
        ExpectDaqError([&] { task.start(); }, c.text);
        EXPECT_FALSE(task.running());
        EXPECT_EQ(sim->connected(), c.connectedAfter);
        Delete(1);
        // The same failure from the set that attaches.
        sim->reset();
        if (c.failing)
            sim->fail(c.failing, -1);
        AITask& fresh = Task(1);
        fresh.set("IP_address", Text("IP_address", c.address));
        ExpectDaqError([&] { fresh.set("Source", Numbers("Source", {0, 4, 0, 1}, 1, 4)); }, c.text);
        Delete(1);
    }
}

TEST_F(InEyeLink, TheSeventeenthHookIsSilenced)
{
    // Creating a task installs the hook table. The two tables agree on entries 1 to 16 and differ
    // only at 17, where a non-null function records nothing when called, while entry 3 still
    // records its call.
    Task(1);
    for (int i = 1; i < 17; ++i)
        EXPECT_EQ(sim->hook(1, i), sim->hook(0, i)) << "entry " << i;
    EXPECT_NE(sim->hook(1, 17), sim->hook(0, 17));
    EXPECT_NE(sim->hook(1, 17), nullptr);
    sim->callHook(17);
    EXPECT_TRUE(sim->hookCalls().empty());
    sim->callHook(3);
    EXPECT_EQ(sim->hookCalls(), Lines{"3"});
}

TEST_F(InEyeLink, IpAddressAloneDoesNotReattach)
{
    AITask& task = Task(1);
    task.set("IP_address", Text("IP_address", "100.1.1.1"));
    EXPECT_EQ(sim->connected(), 0);
    task.set("Source", Numbers("Source", {0, 4, 0, 1}, 1, 4));
    EXPECT_EQ(sim->connected(), 1);
    // Source keeps its mark: a new address alone now re-attaches.
    sim->reset();
    // After Source has been set once, a new address alone re-attaches, with the same close-first
    // order as a fresh attach.
    task.set("IP_address", Text("IP_address", "100.1.1.2"));
    Lines calls = sim->calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 4),
              (Lines{"stop_recording", "close_eyelink_connection", "set_eyelink_address 100.1.1.2",
                     "open_eyelink_connection 0"}));
    EXPECT_EQ(sim->connected(), 1);
}

TEST_F(InEyeLink, SamplingTakesTheNewestSampleEachMillisecond)
{
    // Automatic mode: the simulator produces a sample every millisecond of the recording.
    sim->setManual(0); // a sample every millisecond of the recording
    AITask& task = Task(1);
    Attach(task, {0, 4, 0, 1}, 1);
    task.start();
    Sleep(300);
    task.stop();
    size_t count = static_cast<size_t>(task.samplesAvailable());
    ASSERT_GT(count, 0u);
    std::vector<double> values(count);
    GetDataInfo info;
    ASSERT_EQ(task.getdata(values.data(), values.size(), count, &info, nullptr), count);
    // Every stored value is one the tracker sent; they never go back, and
    // more than one sample arrived.
    const double base = EyeLinkSimValue(SimGx, 0, 0);
    std::set<double> distinct;
    for (size_t i = 0; i < count; ++i) {
        // Simulated sample numbers start at 1, so every stored value is at least the value of
        // sample 1. Values never decrease, and each distinct value came from a taken sample, which
        // bounds PacketCount from below.
        ASSERT_GE(values[i], base + 1) << "sample " << i;
        if (i > 0)
            ASSERT_GE(values[i], values[i - 1]) << "sample " << i;
        distinct.insert(values[i]);
    }
    EXPECT_GT(distinct.size(), 1u);
    EXPECT_GE(task.get("PacketCount", false).scalar(), static_cast<double>(distinct.size()));
}

TEST_F(InEyeLink, WithoutNewSamplesTheStoredValueRepeats)
{
    AITask& task = Task(1);
    Attach(task, {0, 2, 0, 1}, 1);
    // A single sample is pushed before the start, so every stored value repeats it and PacketCount
    // stays at 1.
    uint32_t n = sim->push();
    task.start();
    Sleep(50);
    task.stop();
    size_t count = static_cast<size_t>(task.samplesAvailable());
    ASSERT_GT(count, 0u);
    std::vector<double> values(count);
    ASSERT_EQ(task.getdata(values.data(), values.size(), count, nullptr, nullptr), count);
    for (double v : values)
        ASSERT_EQ(v, Expected(SimPx, 0, n, 0, 1));
    EXPECT_EQ(task.get("PacketCount", false).scalar(), 1.0);
}

TEST_F(InEyeLink, TwoTasksBothReceiveAndOutliveEachOther)
{
    AITask& one = Task(1);
    AITask& two = Task(2);
    // Both tasks share the process's one connection, and one push feeds each task's own field.
    Attach(one, {0, 4, 0, 1}, 1);
    Attach(two, {0, 8, 0, 1}, 1);
    uint32_t n = sim->push();
    EXPECT_EQ(Sample(one), Expected(SimGx, 0, n, 0, 1));
    EXPECT_EQ(Sample(two), Expected(SimPa, 0, n, 0, 1));

    Delete(1);
    // Deleting one task leaves the connection open for the other. Deleting the last one ends with
    // stop_recording and close_eyelink_connection as the final calls.
    EXPECT_EQ(sim->connected(), 1);
    EXPECT_TRUE(two.logging());
    n = sim->push();
    EXPECT_EQ(Sample(two), Expected(SimPa, 0, n, 0, 1));

    Delete(2);
    EXPECT_EQ(sim->connected(), 0);
    Lines calls = sim->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(Lines(calls.end() - 2, calls.end()), (Lines{"stop_recording", "close_eyelink_connection"}));
}
