// The myeye, tomrs and gzx2 adaptors and their tasks, in process, against
// fake trackers on loopback.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ComApartment.h"
#include "DaqAdaptorManager.h"
#include "DaqGZX2.h"
#include "DaqMyEyeTracker.h"
#include "DaqTOMrs.h"
#include "FakeGzx2Server.h"
#include "IscanSender.h"
#include "TextPeers.h"
#include "TomrsServer.h"
#include "Eventually.h"

namespace {

// Registers the COM apartment as a global environment; gtest takes ownership of it and sets it up
// before any test.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

// Runs the action on a thread of its own and reports whether it ended
// within a deadline meant only to catch a hang; a hung action is left to
// end with the peer that holds it.
bool EndsWithoutHanging(const std::function<void()>& action)
{
    // A manual-reset event, unsignalled until the action returns.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread runner([&] {
        action();
        SetEvent(done);
    });
    // Waits up to 30 s; join still waits for the action itself, however long it takes.
    const bool ended = WaitForSingleObject(done, 30000) == WAIT_OBJECT_0;
    runner.join();
    CloseHandle(done);
    return ended;
}

// Wraps a string as a text property for settings such as Protocol, Port and IP_address.
Property Text(const char* name, const std::string& text)
{
    return Property(name, CStringEx(text));
}

// A matrix of rows, stored column after column as scripts pass it.
Property Rows(const std::vector<std::vector<double>>& rows)
{
    // Column-major order: rows {{2,0,1},{4,10,2}} become 2,4,0,10,1,2 with 2 rows and 3 columns.
    // The first row sets the column count.
    std::vector<double> numbers;
    for (size_t c = 0; c < rows.front().size(); ++c)
        for (const auto& row : rows)
            numbers.push_back(row[c]);
    return Property("Source", numbers, rows.size(), rows.front().size());
}

std::vector<double> Latest(AITask& task)
{
    // Resizing to the count getsample returns makes comparisons check the channel count as well as
    // the values.
    std::vector<double> values(16);
    values.resize(task.getsample(values.data(), values.size(), nullptr));
    return values;
}

double PacketCount(AITask& task)
{
    return task.get("PacketCount", false).scalar();
}

template <typename Adaptor>
class TrackerFixture : public ::testing::Test
{
protected:
    // Always uses device "0"; a failed create or activity check is reported but the test goes on.
    AITask& Task(uint64_t number = 1)
    {
        EXPECT_TRUE(adaptor.active());
        EXPECT_TRUE(adaptor.CreateAITask("0", number));
        return *adaptor.GetAITask("0", number);
    }

    Adaptor adaptor;
};

// ---- myeye ----

class MyEye : public TrackerFixture<DaqMyEyeTracker>
{
protected:
    // A UDP task on a fresh port, attached with the given Source.
    AITask& UdpTask(const Property& source, uint16_t& port)
    {
        // Protocol and Source are set before Port, and the task is expected to be logging once
        // Port is set.
        AITask& task = Task();
        port = IscanSender::FreePort();
        task.set("Protocol", Text("Protocol", "UDP"));
        task.set("Source", source);
        task.set("Port", Text("Port", std::to_string(port)));
        EXPECT_TRUE(task.logging());
        return task;
    }

    // Sends the packet until the task shows the expected values.
    static bool Shows(AITask& task, UdpTextSender& sender, const std::string& packet, const std::vector<double>& expected)
    {
        // The packet is re-sent on every poll, so a datagram lost or sent before the task listened
        // does not fail the wait.
        return WaitFor([&] {
            sender.send(packet);
            Sleep(10);
            return Latest(task) == expected;
        });
    }
};

TEST_F(MyEye, SourceShapesChooseTheFields)
{
    uint16_t port = 0;
    AITask& task = UdpTask(Property(std::vector<double>{0, 0}), port);
    UdpTextSender sender(port);
    struct Case
    {
        std::vector<double> source;
        std::vector<double> values;
    };
    // The cases show fields 0 and 1 always come first. A positive first number adds fields 2 and
    // 3, and the second number, truncated, adds that many fields from 4 on. So {1,2} gives 0 to 5,
    // {0,2} gives 0, 1, 4 and 5, and {0.5,1.9} gives 0 to 4.
    const Case cases[] = {
        {{0, 0}, {10, 11}},
        {{1, 2}, {10, 11, 12, 13, 14, 15}},
        {{0, 2}, {10, 11, 14, 15}},
        {{-1, -3}, {10, 11}},
        {{0.5, 1.9}, {10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source[0]);
        task.set("Source", Property(c.source));
        EXPECT_EQ(task.nchan(), c.values.size());
        EXPECT_TRUE(Shows(task, sender, "10,11,12,13,14,15", c.values));
    }
    // One number: refused before anything changes.
    EXPECT_THROW(task.set("Source", Property(std::vector<double>{1})), std::out_of_range);
    EXPECT_EQ(task.nchan(), 5u);
    EXPECT_EQ(Latest(task).size(), 5u);
}

// However many extra values a Source asks for, its channels end at the last
// field that a 512-byte packet can carry a number in: 511 commas, then one
// digit.
TEST_F(MyEye, ExtraValuesEndAtTheLastFieldAPacketCanHold)
{
    uint16_t port = 0;
    AITask& task = UdpTask(Property(std::vector<double>{0, 0}), port);
    struct Case
    {
        std::vector<double> source;
        size_t channels;
    };
    // {0,508} gives 2 + 508 = 510 channels. 2e9 is cut to the same 508 extra fields, and {1,509}
    // gives 4 + 508 = 512.
    const Case cases[] = {
        {{0, 508}, 510}, // fields 0, 1, 4 ... 511
        {{0, 2e9}, 510},
        {{1, 509}, 512}, // fields 0 ... 511
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source[1]);
        task.set("Source", Property(c.source));
        EXPECT_EQ(task.nchan(), c.channels);
    }
    // The last channel reads the last field.
    UdpTextSender sender(port);
    // Empty fields between the commas do not convert, so those channels keep 0 and only the last
    // reads 7.
    std::vector<double> expected(512, 0.0);
    expected.back() = 7;
    EXPECT_TRUE(WaitFor([&] {
        sender.send(std::string(511, ',') + "7");
        Sleep(10);
        std::vector<double> values(600);
        values.resize(task.getsample(values.data(), values.size(), nullptr));
        return values == expected;
    }));
}

TEST_F(MyEye, OnlyFieldsThatConvertChangeTheirChannels)
{
    uint16_t port = 0;
    AITask& task = UdpTask(Property(std::vector<double>{0, 0}), port);
    UdpTextSender sender(port);
    // The count is taken after a first packet is shown, so the later rise comes from the packets
    // that follow.
    ASSERT_TRUE(Shows(task, sender, "100.5,200.25", {100.5, 200.25}));
    const double counted = PacketCount(task);
    EXPECT_GE(counted, 1);
    // A field that fails to convert, is missing or is empty keeps its previous value, yet the
    // packet is still counted.
    EXPECT_TRUE(Shows(task, sender, "7,abc", {7, 200.25}));
    EXPECT_TRUE(Shows(task, sender, "8", {8, 200.25}));
    EXPECT_TRUE(Shows(task, sender, "1.5,,3", {1.5, 200.25}));
    EXPECT_GT(PacketCount(task), counted);
    task.set("Source", Property(std::vector<double>{1, 0}));
    // Source {1,0} gives four channels; the trailing CR LF does not stop 3 converting, and the
    // missing field 3 stays 0.
    EXPECT_TRUE(Shows(task, sender, "1,2,3\r\n", {1, 2, 3, 0}));
}

TEST_F(MyEye, AnyProtocolButUdpIsTcpAndAUdpPortIsText)
{
    TcpTextServer server;
    server.setReply("4,5");
    AITask& tcp = Task(1);
    // Lowercase udp is not UDP, so this task connects over TCP and waits for IP_address too.
    tcp.set("Protocol", Text("Protocol", "udp"));
    tcp.set("Source", Property(std::vector<double>{0, 0}));
    tcp.set("Port", Text("Port", std::to_string(server.port())));
    EXPECT_FALSE(tcp.logging()) << "TCP needs IP_address too";
    tcp.set("IP_address", Text("IP_address", "127.0.0.1"));
    ASSERT_TRUE(tcp.logging());
    EXPECT_TRUE(WaitFor([&] { return Latest(tcp) == std::vector<double>{4, 5}; }));
    EXPECT_GE(server.requests(), 1u);

    AITask& udp = Task(2);
    udp.set("Protocol", Text("Protocol", "UDP"));
    udp.set("Source", Property(std::vector<double>{0, 0}));
    // A numeric Port is refused with invalid_argument and the UDP task never attaches.
    EXPECT_THROW(udp.set("Port", Property("Port", 5000.0)), std::invalid_argument);
    EXPECT_FALSE(udp.logging());
}

TEST_F(MyEye, TcpFollowsTheServerUntilItFallsSilentOrCloses)
{
    TcpTextServer server;
    server.setReply("1.25,2.5");
    AITask& task = Task();
    task.set("Protocol", Text("Protocol", "TCP"));
    task.set("Source", Property(std::vector<double>{0, 0}));
    task.set("IP_address", Text("IP_address", "localhost"));
    task.set("Port", Text("Port", std::to_string(server.port())));
    ASSERT_TRUE(task.logging());
    ASSERT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{1.25, 2.5}; }));
    // The TCP task keeps polling, so a changed reply shows up without any action from the task's
    // user.
    server.setReply("3,4");
    EXPECT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{3, 4}; }));

    // A closing server ends the thread: nothing more is counted, and a
    // start attaches again.
    server.closeConnection();
    // A closed connection ends the reading thread; logging turns off and the packet count freezes,
    // as the 100 ms check confirms.
    ASSERT_TRUE(WaitFor([&] { return !task.logging(); }));
    const double counted = PacketCount(task);
    Sleep(100);
    EXPECT_EQ(PacketCount(task), counted);
    // start connects again, and the server sees a second connection.
    task.start();
    EXPECT_TRUE(task.logging());
    // The server accepts the new connection in its own time.
    EXPECT_TRUE(WaitFor([&] { return server.connections() == 2; }));
    task.stop();

    // A silent server holds no detach.
    server.setSilent(true);
    // Waiting for a request sent after silencing makes sure the task is blocked on a reply before
    // the delete is timed.
    const uint32_t asked = server.requests();
    ASSERT_TRUE(WaitFor([&] { return server.requests() > asked; }));
    EXPECT_TRUE(EndsWithoutHanging([&] { adaptor.DeleteAITask("0", 1); }));
}

// ---- tomrs ----

const char* const TrueReply = "<result state=\"true\" value=\"1.5;2.5;3.5;12\"/>";

class Tomrs : public TrackerFixture<DaqTOMrs>
{
protected:
    // Every command the task sends gets an answer; measurement_result answers with TrueReply's
    // values.
    void SetUp() override
    {
        server.setReply("select_profile", "<ok/>");
        server.setReply("start_recording", "<ok/>");
        server.setReply("stop_recording", "<ok/>");
        server.setReply("measurement_result", TrueReply);
    }

    // IP_address and Port are set before Source.
    void Attach(AITask& task, const Property& source)
    {
        task.set("IP_address", Text("IP_address", "127.0.0.1"));
        task.set("Port", Text("Port", std::to_string(server.port())));
        task.set("Source", source);
    }

    TomrsServer server;
};

TEST_F(Tomrs, CommandsGoByteForByteAndReplyValuesByPosition)
{
    AITask& task = Task();
    EXPECT_EQ(task.peek("CameraProfile").text(), "Default");
    // Quotes, ampersand and angle brackets in the profile name have to arrive XML-escaped in
    // select_profile.
    task.set("CameraProfile", Text("CameraProfile", "Lab \"A\" & <B>"));
    // The first column minus one is the position read, and a value becomes (value − second column)
    // × third column: the row {4,10,2} reads 12 and gives (12 − 10) × 2 = 4.
    Attach(task, Rows({{2, 0, 1}, {4, 10, 2}, {0, 0, 1}, {1, 0, 1}}));
    ASSERT_TRUE(task.logging());
    // Position 1, (12 - 10) * 2 from position 3; position -1 keeps its value.
    ASSERT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{2.5, 4, 0}; }));
    // Waiting for a second measurement_result makes sure the first three commands, in order, are
    // already recorded.
    ASSERT_TRUE(server.waitForCommand("measurement_result", 2));
    const std::vector<std::string> sent = server.commands();
    EXPECT_EQ(sent[0], "<command type=\"select_profile\" name=\"Lab &quot;A&quot; &amp; &lt;B&gt;\"/>");
    EXPECT_EQ(sent[1], "<command type=\"start_recording\"/>");
    EXPECT_EQ(sent[2], "<command type=\"measurement_result\" index=\"-1\"/>");

    // Replies that count but change nothing.
    const char* const ignored[] = {
        "<result state=\"false\" value=\"9;9;9;9\"/>",
        "<result value=\"9;9;9;9\"/>",
        "<?xml version=\"1.0\"?><result state=\"true\" value=\"9;9;9;9\"/>",
        "<result state=\"true\" value=\"9;9",
    };
    for (const char* reply : ignored) {
        SCOPED_TRACE(reply);
        server.setReply("measurement_result", reply);
        const double counted = PacketCount(task);
        // Waiting for three more counted packets makes sure each ignored reply has actually been
        // processed.
        ASSERT_TRUE(WaitFor([&] { return PacketCount(task) >= counted + 3; }));
        EXPECT_EQ(Latest(task), (std::vector<double>{2.5, 4, 0}));
    }

    // Deleting the task stops the recording and ends the connection in order.
    adaptor.DeleteAITask("0", 1);
    ASSERT_TRUE(server.waitForCommand("stop_recording"));
    EXPECT_EQ(server.commands().back(), "<command type=\"stop_recording\"/>");
    EXPECT_TRUE(WaitFor([&] { return server.clientShutdowns() == 1; }));
}

TEST_F(Tomrs, ASilentTrackerFailsTheAttachAndHoldsNoDetach)
{
    AITask& task = Task();
    server.setReply("select_profile", "");
    // An unanswered select_profile makes the attach fail with Winsock's timeout code, and logging
    // stays off.
    EXPECT_EQ(ErrorOf([&] { Attach(task, Rows({{2, 0, 1}})); }),
              "DaqTOMrs::select_profile, recv() failed with error: 10060");
    EXPECT_FALSE(task.logging());

    server.setReply("select_profile", "<ok/>");
    server.setReply("measurement_result", "");
    server.setReply("stop_recording", "");
    task.start();
    ASSERT_TRUE(task.logging());
    ASSERT_TRUE(server.waitForCommand("measurement_result"));
    task.stop();
    // With measurement_result and stop_recording unanswered, the delete must still end, and
    // stop_recording is still sent.
    EXPECT_TRUE(EndsWithoutHanging([&] { adaptor.DeleteAITask("0", 1); }));
    EXPECT_TRUE(server.waitForCommand("stop_recording"));
}

TEST_F(Tomrs, AClosingTrackerEndsTheThreadAndAStartAttachesAgain)
{
    AITask& task = Task();
    Attach(task, Rows({{2, 0, 1}}));
    ASSERT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{2.5}; }));
    server.closeConnection();
    ASSERT_TRUE(WaitFor([&] { return !task.logging(); }));
    // The restart repeats select_profile and start_recording, and the answers come from a second
    // connection.
    task.start();
    EXPECT_TRUE(task.logging());
    EXPECT_TRUE(server.waitForCommand("select_profile", 2));
    EXPECT_TRUE(server.waitForCommand("start_recording", 2));
    EXPECT_EQ(server.connections(), 2u) << "the attach's answers came from the second connection";
    task.stop();
}

// ---- gzx2 ----

class Gzx2 : public TrackerFixture<DaqGZX2>
{
protected:
    void Attach(AITask& task, const Property& source)
    {
        task.set("IP_address", Text("IP_address", "127.0.0.1"));
        task.set("Port", Text("Port", std::to_string(server.port())));
        task.set("Source", source);
        // ASSERT in this void helper ends only the helper; the test goes on after a failure here.
        ASSERT_TRUE(task.logging());
        ASSERT_TRUE(server.waitForClients(1));
    }

    FakeGzx2Server server;
};

TEST_F(Gzx2, ChannelsFollowTheirEyesAndTypes)
{
    AITask& task = Task();
    Attach(task, Rows({{0, 2, 0, 1}, {1, 10, 0, 1}, {5, 8, 0, 1}, {-3, 16, 1, 2}, {0, 30, 5, 1}, {0, 1, 0, 1}}));
    // Before any packet arrives, every channel reads 0.
    EXPECT_EQ(Latest(task), (std::vector<double>{0, 0, 0, 0, 0}));
    // As the expected values show, tag 230 carries eye A and tag 231 eye B.
    server.send(230, "10:0.5,0.25;14:3;");
    server.send(231, "10:3,4;14:7;");
    server.send(13, "next");
    // Eye A's gaze x; eye B's gaze y; eye 5 is eye B's pupil; eye -3 is
    // eye A, whose one-value pupil has a second value of 0; type 30 names
    // nothing and keeps its value.
    EXPECT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{0.5, 4, 7, -2, 0}; }));
    EXPECT_GE(PacketCount(task), 1);
}

TEST_F(Gzx2, TagsAtChunkEndsAndZerosInChunksGiveTheRightRows)
{
    AITask& task = Task();
    Attach(task, Rows({{0, 2, 0, 1}, {1, 2, 0, 1}}));
    // With keep-alive off, only the bytes sent here reach the task.
    server.setKeepAlive(false);
    const std::string a = FakeGzx2Server::PacketBytes(230, "10:1,0;");
    const std::string b = FakeGzx2Server::PacketBytes(231, "10:2,0;");
    const std::string image = FakeGzx2Server::PacketBytes(232, std::string("0;4;2;8;0;\0\x01\0\x02\0\0\0\x03", 18));
    const std::string a2 = FakeGzx2Server::PacketBytes(230, "10:5,0;");
    // Leading noise and a bare 231 body without a header are skipped. The GZX2 ending the first
    // chunk stands in for b's first four bytes, which b.substr(4) leaves off, so b is whole only
    // once the next chunk arrives. The image body holds zero bytes, and 150 ms separate the
    // chunks.
    server.sendChunks({"noise;231;10:9,9;" + a + "GZX2", b.substr(4) + image + a2 + "GZX2", "GZX2"}, 150);
    // Eye A ends at 5 from a2 and eye B at 2 from the split b; the 9,9 never shows.
    EXPECT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{5, 2}; }));
    EXPECT_EQ(Latest(task), (std::vector<double>{5, 2}));
}

TEST_F(Gzx2, AnImageWhoseBytesHoldTheTagKeepsTheStreamGoing)
{
    AITask& task = Task();
    Attach(task, Rows({{0, 2, 0, 1}, {1, 2, 0, 1}}));
    // Pixels holding the tag, a whole eye-data packet and a tag without a
    // header, as compressed or raw images now and then do. No real eye-B
    // packet follows the image, so a value read from inside it would stay.
    std::string pixels = "GZX2" + FakeGzx2Server::PacketBytes(231, "10:99,0;") + "GZX2 no header";
    // The pixels are padded to 64 × 48 = 3072 bytes, matching the width and height in the image
    // header.
    pixels.resize(64 * 48, '\0');
    server.send(231, "10:2,0;");
    server.send(230, "10:1,0;");
    server.send(232, "0;64;48;8;0;" + pixels);
    server.send(230, "10:3,0;");
    server.send(13, "next");
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<double> latest = Latest(task);
        return !latest.empty() && latest[0] == 3;
    }));
    // Eye B keeps 2 from its real packet, not the 99 hidden in the pixels, and the task is still
    // logging.
    EXPECT_EQ(Latest(task), (std::vector<double>{3, 2}));
    EXPECT_TRUE(task.logging());
}

TEST_F(Gzx2, APacketIsShownWithoutWaitingForTheNext)
{
    AITask& task = Task();
    Attach(task, Rows({{1, 10, 0, 1}}));
    server.setKeepAlive(false);
    // With keep-alive off nothing follows this packet, so the wait passes only if it is handled on
    // its own.
    server.send(231, "10:1,4;");
    EXPECT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{4}; }));
}

TEST_F(Gzx2, AClosingServerEndsTheThreadAndASilentOneHoldsNoDetach)
{
    AITask& task = Task();
    task.addchannel(2, 0.0f, 1.0f); // as the gateway adds channels: eye A
    Attach(task, Rows({{1, 2, 0, 1}}));
    // One channel is added before the attach and one after; both end up reading eye B's 6.
    task.addchannel(10, 0.0f, 2.0f);
    server.send(230, "10:1.5,3;");
    server.send(231, "10:6,7;");
    server.send(13, "next");
    ASSERT_TRUE(WaitFor([&] { return Latest(task) == std::vector<double>{6, 6}; }));

    // Closing the clients ends the reading thread; start connects again, making two accepted
    // clients in all.
    server.closeClients();
    ASSERT_TRUE(WaitFor([&] { return !task.logging(); }));
    task.start();
    EXPECT_TRUE(task.logging());
    EXPECT_TRUE(server.waitForClients(1));
    EXPECT_EQ(server.acceptedClients(), 2);
    task.stop();

    // With keep-alive off the server stays silent; the delete must still end and the client
    // disconnects.
    server.setKeepAlive(false);
    EXPECT_TRUE(EndsWithoutHanging([&] { adaptor.DeleteAITask("0", 1); }));
    EXPECT_TRUE(server.waitForClients(0));
}

// ---- the three in the manager ----

TEST(NetworkTrackersInTheManager, AreBuiltInVirtualDeviceAdaptors)
{
    // Each of the three adaptors is listed among those returned for 2, has four board entries and
    // five adaptor entries, and creates a task at 1000 Hz.
    DaqAdaptorManager manager;
    std::vector<CStringEx> virtuals;
    manager.GetInstalledAdaptors(virtuals, 2);
    struct Case
    {
        const char* name;
        const char* id;
        const char* vendor;
        const char* deviceName;
        const char* constructor;
    };
    const Case cases[] = {
        {"myeye", "My EyeTracker", "Morvant", "myeye", "eyetracker('myeye','0')"},
        {"gzx2", "Oculant EyeTracker GZX2", "Tervane Research", "GZX2", "eyetracker('gzx2','0')"},
        {"tomrs", "TOMrs EyeTracker", "ThomasRECORDING", "tomrs", "eyetracker('tomrs','0')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(virtuals.begin(), virtuals.end(), CStringEx(c.name)), virtuals.end());
        std::vector<Property> boards, adaptorInfo;
        manager.GetBoardInfo(c.name, boards, adaptorInfo);
        ASSERT_EQ(boards.size(), 4u);
        // The adaptor lists a single device under this name.
        EXPECT_EQ(boards[1].strings, std::vector<CStringEx>{c.deviceName});
        EXPECT_EQ(boards[3].strings[0], c.constructor);
        ASSERT_EQ(adaptorInfo.size(), 5u);
        EXPECT_EQ(adaptorInfo[0].text(), c.id);
        EXPECT_EQ(adaptorInfo[1].text(), c.vendor);
        EXPECT_EQ(adaptorInfo[4].scalar(), 1);
        ASSERT_TRUE(manager.CreateAITask(c.name, "0", 1));
        EXPECT_EQ(manager.GetAITask(c.name, "0", 1)->peek("SampleRate").scalar(), 1000);
        manager.DeleteAITask(c.name, "0", 1);
    }
}

} // namespace
