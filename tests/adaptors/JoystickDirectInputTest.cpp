// The "joystick" adaptor on game controllers of the stand-in dinput8.dll,
// in a child run of this program in a folder beside that library. CTest
// switches Wine's own dinput8 off for this program (STIMGATE_DLLOVERRIDES),
// so the stand-in is the only DirectInput the child can load.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildFolder.h"
#include "ChildRun.h"
#include "DaqJoystick.h"
#include "FakeJoysticks.h"
#include "JoyReading.h"
#include "JoyTask.h"

namespace {

// Chooses the core library's suffix by pointer size, so the child folder gets the build that
// matches this process.
std::wstring Word()
{
    return sizeof(void*) == 8 ? L"x64" : L"x86";
}

// Two usable controllers around one without a Y axis.
const wchar_t kControllers[] = L"Pad One,XY,12;Wheel,X,4;Pad Two,XYZ,3";


// Looks up an exported hook of the loaded dinput8.dll by name. It gives a null pointer when the
// export is not found, which the caller checks before use.
template <typename Fn>
Fn StandIn(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"dinput8.dll"), name)));
}

// Tests of this fixture only run inside the child started by
// FakeDirectInput.ControllersComeFromTheStandIn; in a plain run they are skipped.
class FakeDirectInputChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!childrun::in_child())
            GTEST_SKIP() << "runs in a child process of FakeDirectInput";
    }
};

// Only controllers with both an X and a Y axis are listed: Wheel, with X only, is left out. The
// two that remain are numbered 0 and 1, ahead of network joysticks A to D. info[7] is the button
// count taken from each controller's description: 12 and 3.
TEST_F(FakeDirectInputChild, ListsControllersWithBothAxesBeforeTheNetworkJoysticks)
{
    DaqJoystick joystick;
    ASSERT_TRUE(joystick.active());
    std::vector<Property> boards, adaptor;
    joystick.GetBoardInfo(boards, adaptor);
    EXPECT_EQ(boards[1].strings, (std::vector<CStringEx>{"Pad One", "Pad Two", "UDP Joystick", "UDP Joystick",
                                                         "TCP Joystick", "TCP Joystick"}));
    EXPECT_EQ(boards[2].strings, (std::vector<CStringEx>{"0", "1", "A", "B", "C", "D"}));
    EXPECT_EQ(boards[3].strings[1], "pointingdevice('joystick','1')");
    std::vector<Property> info;
    joystick.GetAIInfo("0", 0, info);
    EXPECT_EQ(info[7].scalar(), 12);
    joystick.GetAIInfo("1", 0, info);
    EXPECT_EQ(info[7].scalar(), 3);
}

// getsample reads the controller afresh each time, so a FakeJoystickSet value shows in the next
// sample without a run. NumInput is capped at the controller's 12 buttons, and the mask keeps only
// the low NumInput bits of the pressed buttons. For example, 0x1005 gives 0x005 with 12 inputs and
// 0x001 with 2.
TEST_F(FakeDirectInputChild, TasksReadTheControllerAtEveryGrab)
{
    DaqJoystick joystick; // loads the stand-in
    auto set = StandIn<FakeJoystickSetFn>("FakeJoystickSet");
    auto ranged = StandIn<FakeJoystickRangedAxesFn>("FakeJoystickRangedAxes");
    ASSERT_TRUE(set && ranged);
    ASSERT_TRUE(joystick.CreateAITask("0", 1));
    AITask& task = *joystick.GetAITask("0", 1);
    EXPECT_EQ(ranged(0), 2); // both axes report -10000 to 10000

    struct Case
    {
        double numInput, stored;
        DWORD pressed;
        uint32_t mask;
    } cases[] = {
        {40, 12, 0x1005, 0x005}, // the controller's 12 buttons at most
        {2, 2, 0x1005, 0x001},
        {12, 12, 0x0800, 0x800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numInput);
        task.set("NumInput", Property("NumInput", c.numInput));
        EXPECT_EQ(task.get("NumInput", false).scalar(), c.stored);
        set(0, 1234, -10000, c.pressed);
        JoyReading r = JoySample(task);
        EXPECT_EQ(r.x, 1234);
        EXPECT_EQ(r.y, -10000);
        EXPECT_EQ(r.mask, c.mask);
        // Outside a run, the time word is 0.
        EXPECT_EQ(r.time, 0u);
    }

    set(0, -7, 9, 0);
    task.start();
    // Waits up to 30 seconds for ten stored samples. The values set before start must then appear
    // in the last one, with a non-zero time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (task.samplesAvailable() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    task.stop();
    std::vector<double> values(task.peekdata(nullptr, 0, nullptr));
    ASSERT_GE(values.size(), 20u);
    task.peekdata(values.data(), values.size(), nullptr);
    // Each sample is two doubles, so the last sample starts two values from the end.
    JoyReading last = JoyWords(&values[values.size() - 2]);
    EXPECT_EQ(last.x, -7);
    EXPECT_EQ(last.y, 9);
    EXPECT_EQ(last.mask, 0u);
    EXPECT_GT(last.time, 0u);
}

TEST(FakeDirectInput, ControllersComeFromTheStandIn)
{
    if (childrun::in_child())
        GTEST_SKIP() << "starts the child";
    // The child folder holds the core library and the inpout library matching this bitness, plus
    // the dinput8.dll from its subfolder. Only the FakeDirectInputChild tests run there, and their
    // exit code must be 0.
    childrun::ChildFolder folder(L"joystick", {L"acqcore_" + Word() + L".dll",
                                               sizeof(void*) == 8 ? L"inpoutx64.dll" : L"inpout32.dll",
                                               L"dinput8_standin\\dinput8.dll"});
    // The child inherits this controller list through the environment. It is cleared afterwards so
    // later tests in this process do not see it.
    SetEnvironmentVariableW(L"STIMGATE_FAKE_JOYSTICKS", kControllers);
    const int code = folder.run_tests("FakeDirectInputChild.*", 240000);
    SetEnvironmentVariableW(L"STIMGATE_FAKE_JOYSTICKS", nullptr);
    EXPECT_EQ(code, 0);
}

// In the parent, no DirectInput loads, so the adaptor reports itself inactive.
TEST(FakeDirectInput, WithoutDirectInputTheAdaptorIsInactive)
{
    if (childrun::in_child())
        GTEST_SKIP() << "runs in the parent, where no DirectInput loads";
    DaqJoystick joystick;
    EXPECT_FALSE(joystick.active());
}

} // namespace
