// OculantClient as a program, driven from outside against
// fake_gzx2_server.exe, its state read back through bin's GZX_Relay. Needs a
// display: the dialog and its boxes are real windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "GZX_Relay.h"
#include "ServerProcess.h"

using olctest::DialogDriver;
using olctest::ServerProcess;

namespace {

// Control ids in the client's dialog, used with DialogDriver to read texts and press buttons.
constexpr int kQuit = 1, kDataCount = 1002, kEyeARate = 1004, kAddress = 1014, kAttach = 1015, kStatus = 1019,
              kPort = 1021;

// Finds the shared section from one of its exports: the address of gzxdll_roiArray minus the
// offset of roi gives the section's start. The relay DLL name follows the pointer size.
int32_t CommandTarget() {
  const HMODULE relay = GetModuleHandleA(sizeof(void*) == 8 ? "GZX_Relay_64.dll" : "GZX_Relay_32.dll");
  const auto* roi = reinterpret_cast<const char*>(GetProcAddress(relay, "gzxdll_roiArray"));
  return reinterpret_cast<const GZX_SharedSection*>(roi - offsetof(GZX_SharedSection, roi))->commandTarget;
}

// Polls every 20 ms, because the client updates the shared status from its own process.
bool WaitForStatus(unsigned item, int value, int timeoutMs = 20000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GZX_GetStatus(item) != value) {
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
  return true;
}

// rfind starting at 0 can only match at the start of the string.
bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

class Dialog : public ::testing::Test {
 protected:
  // Clears everything a previous client could have left in the shared status, so each test starts
  // detached with no target window.
  void SetUp() override {
    GZX_SetStatus_PRIVATE(1, 0);
    GZX_SetStatus_PRIVATE(10, 0);
    GZX_SetOculantAppCount(0);
    GZX_SetCommandTargetWindow(nullptr);
  }
  std::string Attached() const { return "-a127.0.0.1 -p" + std::to_string(server_.port()) + " -c"; }
  // The history report the client sends with the local address it found.
  static bool IsReport(const std::string& command, const std::string& what) {
    // Checks both the fixed prefix and the given ending, so the local address in the middle may be
    // anything.
    return StartsWith(command, "historyReport \"OculantClient at ") &&
           command.size() > what.size() && command.compare(command.size() - what.size(), what.size(), what) == 0;
  }
  bool WaitForReport(const std::string& what) const {
    return server_.WaitFor([&](const std::vector<olctest::LoggedPacket>& packets) {
      for (const auto& p : packets)
        if (p.type == 220 && IsReport(p.payload, what)) return true;
      return false;
    });
  }

  ServerProcess server_;
};

// With -m the client minimises itself after attaching, so the test waits for that below.
TEST_F(Dialog, AttachesFromTheCommandLine) {
  DialogDriver client(Attached() + " -m");
  EXPECT_TRUE(client.WaitForText(kStatus, "Client is attached to server."));
  EXPECT_EQ(client.Text(kAddress), "127.0.0.1");
  EXPECT_EQ(client.Text(kPort), std::to_string(server_.port()));
  EXPECT_EQ(client.Text(kAttach), "Detach");
  EXPECT_TRUE(StartsWith(client.Title(), "OculantClient: ")) << client.Title();
  EXPECT_TRUE(WaitForStatus(1, 1));
  // In these tests, status item 10 reads 3 while attached and 0 after detaching.
  EXPECT_EQ(GZX_GetStatus(10), 3);
  EXPECT_EQ(CommandTarget(), HandleToLong(client.dialog()));
  EXPECT_TRUE(WaitForReport(" is connected.\" "));
  const auto packets = server_.Packets();
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets[0].type, 200u);
  EXPECT_EQ(packets[0].payload, "1:295.11100;2:0.00000;");
  const ULONGLONG end = GetTickCount64() + 10000;
  while (!client.IsMinimised() && GetTickCount64() < end) Sleep(20);
  EXPECT_TRUE(client.IsMinimised());

  // Eye data is counted and rated.
  server_.Command("repeat 30 20 230 10:0.5,0.25;");
  // The server repeats 30 packets, so the count field is expected to reach exactly "30".
  EXPECT_TRUE(client.WaitForText(kDataCount, "30"));
  EXPECT_FALSE(client.Text(kEyeARate).empty());

  // A local "client:" command switches a flag and reaches no server; the
  // next command goes through.
  EXPECT_EQ(GZX_SendCommandString("client:verbose"), 0);
  EXPECT_EQ(GZX_SendCommandString("marker"), 0);
  EXPECT_TRUE(server_.WaitForCommand("marker"));
  // The second command switches the flag back, and it must not reach the server either.
  EXPECT_EQ(GZX_SendCommandString("client:verbose"), 0);
  for (const std::string& c : server_.Commands()) EXPECT_EQ(c.find("client:"), std::string::npos) << c;
  // Verbose shows the server's pings meanwhile; nothing went wrong.
  for (const std::string& b : client.Boxes()) EXPECT_FALSE(StartsWith(b, "Error")) << b;
}

TEST_F(Dialog, HidesOnceAttachedWhenAsked) {
  DialogDriver client(Attached() + " -h");
  ASSERT_TRUE(client.WaitForText(kStatus, "Client is attached to server."));
  const ULONGLONG end = GetTickCount64() + 10000;
  while (client.IsVisible() && GetTickCount64() < end) Sleep(20);
  EXPECT_FALSE(client.IsVisible());
}

// The eye-B rates go blank when status item 8 says its stream stopped.
TEST_F(Dialog, AStoppedEyeBStreamClearsItsRates) {
  constexpr int kEyeBRate = 1005;
  DialogDriver client(Attached());
  ASSERT_TRUE(client.WaitForText(kStatus, "Client is attached to server."));
  // Eye-B packets carry type 231, where the eye-A test uses 230.
  server_.Command("repeat 5 20 231 10:0.5,0.25;");
  ASSERT_TRUE(client.WaitForText(kEyeBRate, [](const std::string& t) { return !t.empty(); }));
  server_.Command("send 21 8:0;");
  EXPECT_TRUE(client.WaitForText(kEyeBRate, ""));
}

TEST_F(Dialog, CountsReconnectAttemptsUntilTheServerIsBack) {
  DialogDriver client(Attached());
  ASSERT_TRUE(client.WaitForText(kStatus, "Client is attached to server."));
  server_.Command("stop");
  // Attempts are numbered from 1 and shown in the status line until the server listens again.
  EXPECT_TRUE(client.WaitForText(kStatus, "Oculant Server disconnected, attempting reconnect: 1"));
  EXPECT_TRUE(WaitForStatus(1, 0));
  EXPECT_TRUE(client.WaitForText(kStatus, "Oculant Server disconnected, attempting reconnect: 2"));
  EXPECT_TRUE(client.WaitForText(kStatus, "Oculant Server disconnected, attempting reconnect: 3"));
  server_.Command("listen");
  EXPECT_TRUE(client.WaitForText(kStatus, "Client is attached to server"));
  EXPECT_TRUE(WaitForStatus(1, 1));
  EXPECT_TRUE(WaitForReport(" is reconnected.\" "));
  EXPECT_EQ(GZX_GetStatus(10), 3);
  EXPECT_TRUE(client.Boxes().empty());
}

TEST_F(Dialog, NoServerLeavesTheWindowUpAndSaysSo) {
  // The port is read before the server stops, so the client connects to a port where nothing
  // listens; 10061 is the Winsock code for a refused connection.
  const std::string refusing = std::to_string(server_.port());
  server_.Command("stop");
  DialogDriver client("-a127.0.0.1 -p" + refusing + " -c -m");
  EXPECT_TRUE(client.WaitForText(kStatus, "Failed to connect."));
  EXPECT_TRUE(client.WaitForBox("Error: olc_client_start: connect() failed with error code (10061).\n"));
  EXPECT_TRUE(client.IsVisible());
  EXPECT_FALSE(client.IsMinimised());
  EXPECT_TRUE(client.IsEnabled(kAddress));
  EXPECT_EQ(client.Text(kAttach), "Attach Server");
  EXPECT_EQ(GZX_GetStatus(10), 0);
}

TEST_F(Dialog, ATrackerApplicationOnThisPcLocksTheClientOut) {
  // With a tracker application counted as running, the client must neither connect nor take the
  // address. The count is cleared again at the end.
  GZX_SetOculantAppCount(1);
  DialogDriver client(Attached());
  EXPECT_TRUE(client.WaitForText(kStatus, "Already attached directly to Oculant."));
  EXPECT_EQ(client.Text(kAddress), "");
  EXPECT_FALSE(client.IsEnabled(kAttach));
  EXPECT_FALSE(client.IsEnabled(kAddress));
  EXPECT_TRUE(server_.Packets().empty());
  EXPECT_EQ(GZX_GetStatus(10), 0);
  GZX_SetOculantAppCount(0);
}

// However the window is closed, the client detaches and leaves no trace of
// itself in the shared status: acqoculant must be able to start a new one.
TEST_F(Dialog, EveryWayOutDetaches) {
  // A null member pointer means the Quit button is pressed instead.
  const struct {
    const char* name;
    void (DialogDriver::*close)();
  } ways[] = {{"Quit", nullptr}, {"Esc", &DialogDriver::Escape}, {"close box", &DialogDriver::CloseBox}};
  // The server lives through every loop pass, so disconnect reports add up: after the n-th way
  // out, exactly n are expected.
  int reports = 0;
  for (const auto& way : ways) {
    DialogDriver client(Attached());
    ASSERT_TRUE(client.WaitForText(kStatus, "Client is attached to server.")) << way.name;
    ASSERT_TRUE(WaitForStatus(10, 3)) << way.name;
    if (way.close)
      (client.*way.close)();
    else
      client.Press(kQuit);
    EXPECT_EQ(client.WaitForExit(), 0) << way.name;
    EXPECT_EQ(GZX_GetStatus(1), 0) << way.name;
    EXPECT_EQ(GZX_GetStatus(10), 0) << way.name;
    EXPECT_EQ(CommandTarget(), 0) << way.name;
    ++reports;
    EXPECT_TRUE(server_.WaitFor([&](const std::vector<olctest::LoggedPacket>& packets) {
      int n = 0;
      for (const auto& p : packets) n += p.type == 220 && IsReport(p.payload, " has disconnected.\" ");
      return n == reports;
    })) << way.name;
  }
}

TEST_F(Dialog, TheAttachButtonDetachesAndAttachesAgain) {
  DialogDriver client(Attached());
  ASSERT_TRUE(client.WaitForText(kStatus, "Client is attached to server."));
  client.Press(kAttach);
  EXPECT_TRUE(client.WaitForText(kStatus, "Connection closed."));
  EXPECT_EQ(client.Text(kAttach), "Attach Server");
  EXPECT_EQ(GZX_GetStatus(10), 0);
  EXPECT_EQ(GZX_GetStatus(1), 0);
  EXPECT_EQ(CommandTarget(), 0);
  client.Press(kAttach);
  EXPECT_TRUE(client.WaitForText(kStatus, "Client is attached to server."));
  EXPECT_EQ(GZX_GetStatus(10), 3);
}

// Options are read from the arguments only, not from the program's path.
TEST_F(Dialog, APathHoldingAnOptionDoesNotAttach) {
  // The second argument is the program path. It holds "-c" and "-m" as substrings, which must not
  // be taken as options.
  DialogDriver client("-a127.0.0.1 -p" + std::to_string(server_.port()), "C:\\lab-c-m-apps\\OculantClient.exe");
  EXPECT_TRUE(client.WaitForText(kStatus, [](const std::string& s) { return StartsWith(s, "DLL: "); }));
  EXPECT_EQ(client.Text(kPort), std::to_string(server_.port()));
  EXPECT_EQ(client.Text(kAttach), "Attach Server");
  EXPECT_FALSE(client.IsMinimised());
  EXPECT_TRUE(server_.Packets().empty());
}

TEST_F(Dialog, TheStatusLineNamesTheRelayLibrary) {
  // With no arguments the dialog shows its default address and port and an empty count.
  DialogDriver client("");
  EXPECT_TRUE(client.WaitForText(kStatus, [](const std::string& s) {
    // The size check keeps compare from starting before the string; "(295.111)" is 9 characters.
    return StartsWith(s, "DLL: ") && s.find("GZX_Relay_") != std::string::npos &&
           s.size() > 9 && s.compare(s.size() - 9, 9, "(295.111)") == 0;
  }));
  EXPECT_EQ(client.Text(kAddress), "127.0.0.1");
  EXPECT_EQ(client.Text(kPort), "5000");
  EXPECT_EQ(client.Text(kDataCount), "0");
}

}  // namespace
