// The "serial" adaptor on COM ports a fake WMI lists. COM5 and COM6 of the
// test prefix are linked to each other (the comports fixture): the task
// drives COM5 and the test plays the device on COM6.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ComApartment.h"
#include "ComPeer.h"
#include "DaqSerialPort.h"
#include "FakeWmi.h"
#include "Eventually.h"

namespace {

// Registers the ComApartment environment with gtest during static initialization, before any test
// of this program runs.
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComApartment);

// Each test gets a fresh fake WMI and an adaptor built in SetUp after the fake has registered.
// Members are destroyed in reverse order, so the adaptor goes before the fake WMI it was built on.
class SerialFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wmi.registered());
        adaptor = std::make_unique<DaqSerialPort>();
        ASSERT_TRUE(adaptor->active());
    }

    // The result of the creation is not checked here. A refused creation or a missing task
    // surfaces as a throw from one of the two calls, as the adaptor test shows.
    DIOTask& Task(const char* port, uint64_t number = 1)
    {
        adaptor->CreateDIOTask(port, number);
        return *adaptor->GetDIOTask(port, number);
    }

    // Waits (up to a generous deadline) until the task has n bytes queued.
    size_t WaitQueued(DIOTask& task, size_t n)
    {
        // getvalue with no buffer returns the count of queued bytes. This polls every 10 ms for at
        // most 2000 rounds, about 20 s, and returns the last count seen, so a shortfall shows up
        // in the caller's assertion.
        size_t queued = 0;
        for (int i = 0; i < 2000 && queued < n; ++i) {
            queued = task.getvalue(nullptr, 0, nullptr);
            if (queued < n)
                Sleep(10);
        }
        return queued;
    }

    // Only the three Communications Port entries become boards. The modem named com8 and the
    // printer port are not listed. COM7 has no linked partner, so opening it fails with code 2.
    FakeWmi wmi{{{L"Communications Port (COM5)", L"ACPI\\PNP0501\\5", L"", L""},
                 {L"Communications Port (COM6)", L"ACPI\\PNP0501\\6", L"", L""},
                 {L"Communications Port (COM7)", L"ACPI\\PNP0501\\7", L"", L""},
                 {L"Modem (com8)", L"ACPI\\PNP0501\\8", L"", L""},
                 {L"Printer Port (LPT1)", L"ACPI\\PNP0401\\1", L"", L""}}};
    std::unique_ptr<DaqSerialPort> adaptor;
};

using SerialAdaptor = SerialFixture;
using SerialTask = SerialFixture;

TEST_F(SerialAdaptor, ListsTheComPortsAndOneTaskEach)
{
    std::vector<Property> boards, info;
    adaptor->GetBoardInfo(boards, info);
    EXPECT_EQ(boards[2].strings, (std::vector<CStringEx>{"COM5", "COM6", "COM7"}));
    EXPECT_EQ(boards[3].strings[6], "serialport('serial','COM5')");
    EXPECT_EQ(info[0].text(), "SerialPort");
    EXPECT_EQ(info[1].text(), "Ostrel Acqkit");

    adaptor->GetDIOInfo("COM5", 0, info);
    std::vector<std::string> names;
    for (const Property& p : info)
        names.push_back(p.name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"AdaptorName", "DeviceName", "ID", "SubsystemType",
                                               "VendorDriverDiscription", "VendorDriverVersion"}));
    EXPECT_EQ(info[1].text(), "Communications Port (COM5)");
    EXPECT_EQ(info[3].text(), "SerialPort");
    EXPECT_EQ(ErrorOf([&] { adaptor->GetDIOInfo("COM9", 0, info); }),
              "Failure to find the requested COM device: COM9");

    Task("COM5", 1);
    // Only one task is allowed per port. A second task number on the same port is refused, and
    // deleting number 2, which was never made, leaves task 1 holding COM5 until it is deleted too.
    EXPECT_EQ(ErrorOf([&] { adaptor->CreateDIOTask("COM5", 2); }), "COM5 is created already.");
    EXPECT_EQ(ErrorOf([&] { adaptor->GetDIOTask("COM5", 2); }), "Failure to find the requested COM task: COM5 Task2");
    adaptor->DeleteDIOTask("COM5", 2);
    adaptor->DeleteDIOTask("COM5", 1);
    EXPECT_TRUE(adaptor->CreateDIOTask("COM5", 2)) << "a deleted task frees its port";
}

TEST_F(SerialTask, SettingsFollowTheirTables)
{
    DIOTask& task = Task("COM5");
    EXPECT_EQ(task.peek("BaudRate").scalar(), 9600);
    EXPECT_EQ(task.peek("ByteSize").scalar(), 8);
    EXPECT_EQ(task.peek("StopBits").text(), "OneStopBit");
    EXPECT_EQ(task.peek("Parity").text(), "NoParity");
    EXPECT_EQ(task.peek("Timeout").scalar(), 1000);

    struct Case
    {
        const char* name;
        Property value;
        const char* error;
    };
    // NaN, negative, out-of-range and text values must all be refused for numeric settings.
    // Mistyped or wrongly cased names are refused for the enumerated settings.
    const double nan = std::nan("");
    const Case cases[] = {
        {"BaudRate", Property("BaudRate", 19201.0), "Unknown baud rate value!!!"},
        {"BaudRate", Property("BaudRate", -9600.0), "Unknown baud rate value!!!"},
        {"BaudRate", Property("BaudRate", nan), "Unknown baud rate value!!!"},
        {"BaudRate", Property("BaudRate", "9600"), "Unknown baud rate value!!!"},
        {"StopBits", Property("StopBits", 1.0), "Unknown stop bits value!!!"},
        {"StopBits", Property("StopBits", "onestopbit"), "Unknown stop bits value!!!"},
        {"Parity", Property("Parity", "evenparity"), "Unknown parity value!!!"},
        {"Timeout", Property("Timeout", -1.0), "Unknown timeout value!!!"},
        {"Timeout", Property("Timeout", nan), "Unknown timeout value!!!"},
        {"Timeout", Property("Timeout", 1e12), "Unknown timeout value!!!"},
    };
    // The rate is moved off its default first, so each refused BaudRate case is compared against
    // 19200. This shows that a refusal keeps the previous value rather than resetting it.
    task.set("BaudRate", Property("BaudRate", 19200.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Property before = task.peek(c.name);
        EXPECT_EQ(ErrorOf([&] { task.set(c.name, c.value); }), c.error);
        EXPECT_TRUE(task.peek(c.name) == before) << "a refused value is not stored";
    }
    // A fractional rate is kept in the property exactly as given.
    task.set("BaudRate", Property("BaudRate", 9600.5));
    EXPECT_EQ(task.peek("BaudRate").scalar(), 9600.5) << "stored as given, applied as 9600";
    task.set("ByteSize", Property("ByteSize", 9.0));
    EXPECT_EQ(task.peek("ByteSize").scalar(), 9) << "stored, not applied";
}

TEST_F(SerialTask, StartAppliesTheSettingsAndReopens)
{
    DIOTask& task = Task("COM5");
    task.set("BaudRate", Property("BaudRate", 57600.0));
    task.set("StopBits", Property("StopBits", "TwoStopBits"));
    EXPECT_FALSE(task.running());
    task.start();
    EXPECT_TRUE(task.running());
    // Wine lets a second handle open the port: it reads the applied state.
    HANDLE probe = CreateFileA("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    DCB state = {};
    state.DCBlength = sizeof state;
    ASSERT_TRUE(GetCommState(probe, &state));
    EXPECT_EQ(state.BaudRate, 57600u);
    EXPECT_EQ(state.StopBits, TWOSTOPBITS);
    CloseHandle(probe);

    // Starting again while running must reopen with the new rate. The second stop shows that
    // stopping a stopped task does not throw.
    task.set("BaudRate", Property("BaudRate", 115200.0));
    task.start();
    EXPECT_TRUE(task.running()) << "a second start reopens the port";
    task.stop();
    EXPECT_FALSE(task.running());
    task.stop();
}

TEST_F(SerialTask, AMissingPortFailsToOpen)
{
    DIOTask& task = Task("COM7");
    // Code 2 is the Win32 error for a file that does not exist, which is what opening a port with
    // no device behind it reports.
    EXPECT_EQ(ErrorOf([&] { task.start(); }), "SerialPort, CreateFile(), Failed to open the port, COM7. (Code: 2)");
    EXPECT_FALSE(task.running());
    EXPECT_EQ(task.getvalue(nullptr, 0, nullptr), 0u) << "a closed port has nothing waiting";
    unsigned char byte = 'x';
    EXPECT_EQ(task.putvalue(&byte, 1, nullptr), 0u);
}

TEST_F(SerialTask, BytesTravelExactlyInEveryReadMode)
{
    // The peer end is COM6, which is linked to the COM5 that the task drives.
    ComPeer peer;
    ASSERT_TRUE(peer.open()) << "COM6 is not linked: the comports fixture did not run";
    DIOTask& task = Task("COM5");
    // The 200 ms time-out bounds the count read below, which asks for 4 bytes when only 1 remains.
    task.set("Timeout", Property("Timeout", 200.0));
    task.start();

    // The embedded NUL checks that writes go by the given length, not by the end of a C string.
    std::string text("hello\0world", 11);
    EXPECT_EQ(task.putvalue(reinterpret_cast<unsigned char*>(&text[0]), text.size(), nullptr), text.size());
    EXPECT_EQ(peer.receive(text.size()), text);

    // Up to the terminator, which is not stored; the rest stays queued.
    peer.send("AB\nC");
    ASSERT_EQ(WaitQueued(task, 4), 4u);
    std::vector<unsigned char> line;
    unsigned char newline = '\n';
    // A terminator pointer with size 0 reads into line up to the terminator and returns the count
    // stored. Sending "AB\nC" stores 2 bytes, drops the newline and leaves 'C' queued, so the next
    // count query returns 1.
    EXPECT_EQ(task.getvalue(&newline, 0, &line), 2u);
    EXPECT_EQ(line, (std::vector<unsigned char>{'A', 'B'}));
    EXPECT_EQ(task.getvalue(nullptr, 0, nullptr), 1u);
    unsigned char rest[4] = {};
    EXPECT_EQ(task.getvalue(rest, 4, nullptr), 1u) << "a read of n ends at the time-out with what came";
    EXPECT_EQ(rest[0], 'C');

    // A terminator with the high bit set ends the read as well.
    peer.send(std::string("\x41\xFF\x42", 3));
    ASSERT_EQ(WaitQueued(task, 3), 3u);
    unsigned char high = 0xFF;
    // The terminator is the unsigned byte 0xFF, matching the sent byte exactly. The read stops
    // after 0x41 and leaves 0x42 queued.
    EXPECT_EQ(task.getvalue(&high, 0, &line), 1u);
    EXPECT_EQ(line, std::vector<unsigned char>{0x41});

    // Without a terminator: everything until the line is silent.
    EXPECT_EQ(task.getvalue(nullptr, 0, &line), 1u);
    EXPECT_EQ(line, std::vector<unsigned char>{0x42});
    EXPECT_EQ(task.getvalue(nullptr, 0, &line), 0u);
    EXPECT_TRUE(line.empty());
    task.stop();
}

// A line that never ends must not grow without bound: the read stops after
// 1 MiB and what follows stays queued for the next read.
TEST_F(SerialTask, AReadUpToATerminatorStopsAfterOneMebibyte)
{
    ComPeer peer;
    ASSERT_TRUE(peer.open()) << "COM6 is not linked: the comports fixture did not run";
    DIOTask& task = Task("COM5");
    task.set("Timeout", Property("Timeout", 10000.0)); // only a stalled relay waits this long
    task.start();

    // cap is 2^20 = 1048576. The stream is cap + 10 letters, a newline, then "rest". The first
    // read must stop at cap, and the second must return the 10 letters before the newline.
    const size_t cap = size_t(1) << 20;
    std::string stream(cap + 10, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<char>('a' + i % 26);
    stream += "\nrest";
    // A pty queues a few kB: the far end writes while the task reads.
    std::atomic<bool> done{false};
    bool sent = false;
    // The send runs on its own thread because the link buffers only a few kB, so it cannot finish
    // until the task reads.
    std::thread writer([&] {
        sent = peer.send(stream);
        done = true;
    });

    std::vector<unsigned char> line;
    unsigned char newline = '\n';
    EXPECT_EQ(task.getvalue(&newline, 0, &line), cap);
    EXPECT_TRUE(line.size() == cap && std::equal(line.begin(), line.end(), stream.begin()));
    EXPECT_EQ(task.getvalue(&newline, 0, &line), 10u);
    EXPECT_TRUE(std::equal(line.begin(), line.end(), stream.begin() + cap, stream.begin() + cap + 10));

    // Whatever the reads got, the writer must be able to finish.
    for (int i = 0; i < 3000 && !done; ++i)
        Sleep(10);
    // If the writer is still blocked, the port is drained in 4096-byte reads until the send
    // finishes, so join cannot hang.
    unsigned char sink[4096];
    while (!done)
        task.getvalue(sink, sizeof sink, nullptr);
    writer.join();
    EXPECT_TRUE(sent);
    // "rest" followed the newline, so it must be queued whole after the send, and exactly 4 bytes
    // are read back.
    ASSERT_EQ(WaitQueued(task, 4), 4u);
    unsigned char rest[4] = {};
    EXPECT_EQ(task.getvalue(rest, 4, nullptr), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 4), "rest");
    task.stop();
}

} // namespace
