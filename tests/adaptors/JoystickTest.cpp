// The "joystick" adaptor on Wine's DirectInput (which lists no game
// controller) and its network joysticks fed by peers on loopback.

#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "DaqJoystick.h"
#include "IscanSender.h"
#include "JoyReading.h"
#include "JoyTask.h"
#include "TextPeers.h"
#include "Eventually.h"

namespace {

// Registered during static initialisation, so every test in this binary runs with COM set up on
// its thread.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);


// Reads a property through get as one number, which also covers computed values such as
// PacketCount and Connected.
double Number(AITask& task, const char* name)
{
    return task.get(name, false).scalar();
}

// Each test gets its own DaqJoystick. Task creates the given task number on a device and casts it
// to JoyTask; if the adaptor gives another type, the reference cast throws std::bad_cast.
class JoystickFixture : public ::testing::Test
{
protected:
    JoyTask& Task(const char* device, uint64_t number = 1)
    {
        EXPECT_TRUE(joystick.CreateAITask(device, number));
        return dynamic_cast<JoyTask&>(*joystick.GetAITask(device, number));
    }
    static Property Text(const char* name, const std::string& text) { return Property(name, CStringEx(text)); }

    DaqJoystick joystick;
};

// With no game controllers, only the network joysticks are listed: A and B over UDP, C and D over
// TCP. A TCP joystick's info has ten entries in the order shown, with 32 buttons.
TEST_F(JoystickFixture, ListsTheNetworkJoysticksWithTheirTexts)
{
    ASSERT_TRUE(joystick.active());
    std::vector<Property> boards, adaptor;
    joystick.GetBoardInfo(boards, adaptor);
    EXPECT_EQ(boards[0].text(), "joystick");
    EXPECT_EQ(boards[1].strings,
              (std::vector<CStringEx>{"UDP Joystick", "UDP Joystick", "TCP Joystick", "TCP Joystick"}));
    EXPECT_EQ(boards[2].strings, (std::vector<CStringEx>{"A", "B", "C", "D"}));
    EXPECT_EQ(boards[3].strings[0], "pointingdevice('joystick','A')");
    EXPECT_EQ(boards[3].strings[4], "");
    EXPECT_EQ(adaptor[0].text(), "joystick");
    EXPECT_EQ(adaptor[1].text(), "Windows");
    EXPECT_EQ(adaptor[3].text(), "DirectInput8");

    std::vector<Property> info;
    joystick.GetAIInfo("C", 0, info);
    std::vector<CStringEx> names;
    for (const Property& p : info)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<CStringEx>{"AdaptorName", "DeviceName", "ID", "MaxSampleRate", "MinSampleRate",
                                             "NativeDataType", "SubsystemType", "Buttons",
                                             "VendorDriverDiscription", "VendorDriverVersion"}));
    EXPECT_EQ(info[1].text(), "TCP Joystick");
    EXPECT_EQ(info[7].scalar(), 32);
    EXPECT_EQ(info[8].text(), "Mice and other pointing devices");
    EXPECT_EQ(ErrorOf([&] { joystick.GetAITask("A", 9); }), "Failure to find the requested AI task: A Task9");
}

// apply_text reads comma-separated fields into x, then y, then one button bit per field up to
// NumInput. For example, "100,-50,1,0,1" gives mask 0b101 with NumInput 3 and 0b01 with 2. A field
// that is not a number, or does not fit in 32 bits, leaves its slot as it was, and a trailing
// CR/LF is ignored.
TEST_F(JoystickFixture, TextsFillTheReadingFieldByField)
{
    struct Case
    {
        double numInput;
        const char* text;
        JoyReading expected;
    } cases[] = {
        {3, "100,-50,1,0,1", {100, -50, 0b101, 0}},
        {2, "100,-50,1,0,1", {100, -50, 0b01, 0}},
        {2, "5", {5, 0, 0, 0}},           // only x
        {2, "a,7", {0, 7, 0, 0}},         // a letter leaves x as it was
        {2, "4294967296,2", {0, 2, 0, 0}}, // beyond 32 bits: skipped
        {2, "-1,-2,0,1\r\n", {-1, -2, 0b10, 0}},
        {32, "1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1", {1, 1, 0x80000000u, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JoyTask& task = Task("A");
        task.set("NumInput", Property("NumInput", c.numInput));
        task.apply_text(c.text);
        JoyReading r = JoySample(task);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.mask, c.expected.mask);
        EXPECT_EQ(r.time, 0u);
        // Deleting the task lets the next case start from a fresh reading under the same number.
        joystick.DeleteAITask("A", 1);
    }
}

// NumInput is clamped to at most 32, and negative values or NaN become 0. SampleRate follows the
// same divisor-of-1000 rule as iscan. The channels are fixed. getsample needs room for two
// doubles. Port must be text holding a 16-bit port.
TEST_F(JoystickFixture, PropertiesFollowTheirRules)
{
    JoyTask& task = Task("B");
    EXPECT_EQ(Number(task, "SampleRate"), 1000);
    EXPECT_EQ(Number(task, "NumInput"), 2);
    task.set("NumInput", Property("NumInput", 40.0));
    EXPECT_EQ(Number(task, "NumInput"), 32);
    for (double wrong : {-3.0, std::nan("")}) {
        task.set("NumInput", Property("NumInput", wrong));
        EXPECT_EQ(Number(task, "NumInput"), 0);
    }
    EXPECT_EQ(ErrorOf([&] { task.set("SampleRate", Property("SampleRate", 0.0)); }),
              "The sample rate of this device has to be a divisor of 1000.");
    EXPECT_EQ(ErrorOf([&] { task.addchannel(2, 0, 0); }),
              "PointingTask::addchannel: The channels of this device can not be changed.");
    double out[2];
    EXPECT_EQ(ErrorOf([&] { task.getsample(out, 1, nullptr); }),
              "JoyTask::getsample, The buffer size should be at least 2.");
    // A port given as a number, or not a 16-bit port, opens nothing.
    EXPECT_NE(ErrorOf([&] { task.set("Port", Property("Port", 5000.0)); }), "");
    EXPECT_NE(ErrorOf([&] { task.set("Port", Text("Port", "70000")); }), "");
    EXPECT_NE(ErrorOf([&] { task.set("Port", Text("Port", "-1")); }), "");
    EXPECT_EQ(Number(task, "Connected"), 0);
}

TEST_F(JoystickFixture, UdpTextsReachTheSamples)
{
    const uint16_t port = IscanSender::FreePort();
    JoyTask& task = Task("A");
    task.set("NumInput", Property("NumInput", 3.0));
    // The port alone opens the socket, started or not.
    task.set("Port", Text("Port", std::to_string(port)));
    // Setting the port alone opens the UDP socket, so Connected is 1 before any start.
    EXPECT_EQ(Number(task, "Connected"), 1);
    UdpTextSender sender(port);
    // A text that arrives while the host reads the sample is dropped, so
    // each is sent until it shows, as a joystick sends on.
    auto shows = [&](const std::string& text, int x) {
        return WaitFor([&] {
            sender.send(text);
            Sleep(10);
            return JoySample(task).x == x;
        });
    };
    ASSERT_TRUE(shows("100,-50,1,0,1", 100));
    // PacketCount counts the texts received, so it is at least 1 once one has shown.
    EXPECT_GE(Number(task, "PacketCount"), 1);
    JoyReading r = JoySample(task);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, -50);
    EXPECT_EQ(r.mask, 0b101u);

    task.start();
    // During a run, each stored sample repeats the latest reading with a time. The test waits for
    // at least 20 samples before stopping.
    ASSERT_TRUE(WaitFor([&] { return task.samplesAvailable() >= 20; }));
    task.stop();
    std::vector<double> values(task.peekdata(nullptr, 0, nullptr));
    ASSERT_GE(values.size(), 40u);
    task.peekdata(values.data(), values.size(), nullptr);
    // The last sample's two words start two values from the end.
    JoyReading last = JoyWords(&values[values.size() - 2]);
    EXPECT_EQ(last.x, 100);
    EXPECT_EQ(last.mask, 0b101u);
    EXPECT_GT(last.time, 0u);
    // Stopping leaves the receive thread running.
    EXPECT_TRUE(shows("7,8", 7));
    EXPECT_EQ(Number(task, "Connected"), 1);
}

// For TCP, IP_address alone does not connect; setting the Port then does. The server answers the
// task's requests, and PacketCount rising to 3 shows answers keep arriving. The reading takes
// "7,8,0,1": x 7, y 8, mask 0b10.
TEST_F(JoystickFixture, TcpJoysticksAskAndTakeTheAnswer)
{
    TcpTextServer server;
    server.setReply("7,8,0,1");
    JoyTask& task = Task("C");
    task.set("IP_address", Text("IP_address", "127.0.0.1"));
    EXPECT_EQ(Number(task, "Connected"), 0); // the address alone connects nothing
    task.set("Port", Text("Port", std::to_string(server.port())));
    EXPECT_EQ(Number(task, "Connected"), 1);
    ASSERT_TRUE(WaitFor([&] { return Number(task, "PacketCount") >= 3; }));
    JoyReading r = JoySample(task);
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.y, 8);
    EXPECT_EQ(r.mask, 0b10u);
    // An orderly close ends the thread.
    server.closeConnection();
    EXPECT_TRUE(WaitFor([&] { return Number(task, "Connected") == 0; }));
}

TEST_F(JoystickFixture, DeletingWithASilentServerReturns)
{
    TcpTextServer server;
    server.setSilent(true);
    JoyTask& task = Task("D");
    task.set("IP_address", Text("IP_address", "127.0.0.1"));
    task.set("Port", Text("Port", std::to_string(server.port())));
    // The silent server still receives requests, so the connection is up while no answer ever
    // comes back.
    ASSERT_TRUE(WaitFor([&] { return server.requests() >= 1; }));
    EXPECT_EQ(Number(task, "Connected"), 1);
    joystick.DeleteAITask("D", 1); // a hang here is the fault
    // A new task number on D starts unconnected.
    EXPECT_EQ(Number(Task("D", 2), "Connected"), 0);
}

TEST_F(JoystickFixture, NoServerFailsToConnect)
{
    const uint16_t port = IscanSender::FreePort(); // a UDP port, most likely free on TCP too
    JoyTask& task = Task("C");
    task.set("IP_address", Text("IP_address", "127.0.0.1"));
    // With nothing listening on the port, setting Port throws and Connected stays 0.
    EXPECT_EQ(ErrorOf([&] { task.set("Port", Text("Port", std::to_string(port))); }),
              "JoyTask::Unable to connect to server!!!");
    EXPECT_EQ(Number(task, "Connected"), 0);
}

// joystick is among the adaptors the manager lists with filter 0.
TEST(JoystickInTheManager, IsABuiltInAdaptor)
{
    DaqAdaptorManager manager;
    std::vector<CStringEx> names;
    manager.GetInstalledAdaptors(names, 0);
    EXPECT_NE(std::find(names.begin(), names.end(), CStringEx("joystick")), names.end());
}

} // namespace
