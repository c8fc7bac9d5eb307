// The connection to the tracker's server, against the fake server on
// loopback: starting, cutting the stream, sending, losing and regaining the
// connection, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ClientFixture.h"
#include "FakeGzx2Server.h"
#include "GZX2Packet.h"

using olctest::Notice;
using olctest::PacketRecorder;
using olctest::Texts;
using Strings = std::vector<std::string>;

namespace {

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    olctest::ResetFlags();
    InstallOculantErrorBox();
    PacketRecorder::Instance().Clear();
    olc_set_packet_callback(&PacketRecorder::Callback);
    olc_connection().noticeWindow = notices_.handle();
    boxes_.Take();
  }
  void TearDown() override {
    EXPECT_TRUE(olctest::StopConnection());
    olc_set_packet_callback(nullptr);
    olc_connection().noticeWindow = nullptr;
    GZX2_SetMessageSink(nullptr);
  }
  static int Connect(uint16_t port) { return olc_client_start(&olc_connection(), "127.0.0.1", port); }
  // Lets the receive thread wait `n` more times for data; everything sent
  // before has been read by then.
  static void LetItWait(uint64_t n) {
    const uint64_t target = olc_connection().receiveWaits + n;
    const ULONGLONG end = GetTickCount64() + 20000;
    while (olc_connection().receiveWaits < target && GetTickCount64() < end) Sleep(5);
  }
  static Strings PacketsOfType(uint32_t type) {
    Strings out;
    for (const std::string& p : PacketRecorder::Instance().Packets())
      if (std::stoul(p.substr(15, 10)) == type) out.push_back(p);
    return out;
  }

  gzxtest::MessageBoxCapture boxes_{GetModuleHandleA(nullptr)};
  olctest::NoticeWindow notices_;
};

TEST_F(Transport, PortsOutside2048To65535AreRefusedBeforeAnySocketIsMade) {
  const uint64_t sockets = olc_connection().socketsCreated;
  const struct {
    unsigned port;
    const char* text;
  } refused[] = {
      {2047, "Error: olc_client_start: The Port Number (2047) cannot be less than 2048.\n"},
      // Above 16 bits a port would wrap round: 70000 to 4464.
      {65536, "Error: olc_client_start: The Port Number (65536) cannot be greater than 65535.\n"},
      {70000, "Error: olc_client_start: The Port Number (70000) cannot be greater than 65535.\n"},
      {4294967295u, "Error: olc_client_start: The Port Number (4294967295) cannot be greater than 65535.\n"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(olc_client_start(&olc_connection(), "127.0.0.1", r.port), -1);
    EXPECT_EQ(Texts(boxes_.Take()), Strings{r.text});
  }
  EXPECT_EQ(olc_connection().socketsCreated, sockets);

  // 2048 and 65535 pass the check: a socket is made and the connect is tried.
  Connect(2048);
  Connect(65535);
  EXPECT_EQ(olc_connection().socketsCreated, sockets + 2);
  for (const std::string& text : Texts(boxes_.Take())) EXPECT_EQ(text.find("Port Number"), std::string::npos);
}

TEST_F(Transport, RefusedAndUnansweredConnectsSayWhy) {
  EXPECT_EQ(Connect(FakeGzx2Server::RefusingPort()), -1);
  const auto refused = boxes_.Take();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].text, "Error: olc_client_start: connect() failed with error code (10061).\n");
  EXPECT_EQ(refused[0].caption, "Oculant SDK");
  EXPECT_EQ(refused[0].type, static_cast<UINT>(MB_SYSTEMMODAL));

  FakeGzx2Server silent(FakeGzx2Server::Mode::NotResponding);
  EXPECT_EQ(Connect(silent.port()), -1);
  EXPECT_EQ(Texts(boxes_.Take()),
            Strings{"Error: Oculant Server not responding at IP Address: \"127.0.0.1\", Port: " +
                    std::to_string(silent.port()) + "\n"});
  EXPECT_EQ(olc_connection().connected, 0);
}

TEST_F(Transport, NoiseBeforeAPacketIsSkipped) {
  FakeGzx2Server server;
  server.setKeepAlive(false);
  ASSERT_EQ(Connect(server.port()), 0);
  ASSERT_TRUE(server.waitForClients(1));
  const std::string packet = FakeGzx2Server::PacketBytes(230, "10:0.5,0.25;");
  server.sendRaw("x1GZ9" + packet);
  ASSERT_TRUE(PacketRecorder::Instance().WaitForCount(1));
  LetItWait(3);
  EXPECT_EQ(PacketRecorder::Instance().Packets(), Strings{packet});
}

TEST_F(Transport, ASplitPacketIsDeliveredOnceWhenWhole) {
  FakeGzx2Server server;
  server.setKeepAlive(false);
  ASSERT_EQ(Connect(server.port()), 0);
  ASSERT_TRUE(server.waitForClients(1));
  const std::string packet = FakeGzx2Server::PacketBytes(212, std::string(300, '7'));
  server.sendRaw(packet.substr(0, 100));
  LetItWait(3);
  EXPECT_TRUE(PacketRecorder::Instance().Packets().empty());
  server.sendRaw(packet.substr(100));
  ASSERT_TRUE(PacketRecorder::Instance().WaitForCount(1));
  LetItWait(3);
  EXPECT_EQ(PacketRecorder::Instance().Packets(), Strings{packet});
}

// Headers that do not read, whose size is not 26, or whose length could
// never fit the receive buffer are dropped, and the packet after them comes
// through on the same connection.
TEST_F(Transport, BadAndHugeHeadersAreSkipped) {
  FakeGzx2Server server;
  server.setKeepAlive(false);
  ASSERT_EQ(Connect(server.port()), 0);
  ASSERT_TRUE(server.waitForClients(1));
  const std::string packet = FakeGzx2Server::PacketBytes(13, "after");
  const std::string bad[] = {
      "GZX24294967295;       230;",      // a length beyond any buffer
      "GZX2    524263;       230;",      // one byte too long for the buffer
      "GZX2         5;        230;abcde",  // size 27
      "GZX2       abc;       230;",
  };
  for (const std::string& header : bad) {
    PacketRecorder::Instance().Clear();
    server.sendRaw(header + packet);
    ASSERT_TRUE(PacketRecorder::Instance().WaitForCount(1)) << header;
    EXPECT_EQ(PacketRecorder::Instance().Packets(), Strings{packet}) << header;
  }
  EXPECT_EQ(server.acceptedClients(), 1);
  EXPECT_TRUE(notices_.notices().empty());
  EXPECT_TRUE(boxes_.Take().empty());  // header errors only under the critical flag
}

TEST_F(Transport, PacketsUpTo0x80000BytesAreSent) {
  FakeGzx2Server server;
  server.setKeepAlive(false);
  ASSERT_EQ(Connect(server.port()), 0);
  const std::string payload(0x80000 - 26, 'p');
  EXPECT_EQ(clientSend_Bytes(Command_EtherPacket, payload.data(), static_cast<int>(payload.size())), 0);
  ASSERT_TRUE(server.waitForPacket(Command_EtherPacket));
  EXPECT_EQ(server.received()[0].payload, payload);

  const std::string longer(0x80000 - 25, 'p');
  EXPECT_EQ(clientSend_Bytes(Command_EtherPacket, longer.data(), static_cast<int>(longer.size())), -1);
  EXPECT_EQ(Texts(boxes_.Take()), Strings{"Error: clientSend_Bytes: outPacketTotal (524289) > MAX_BUFFER_BYTES (524288)\n"});
}

TEST_F(Transport, SendingNeedsAConnection) {
  EXPECT_EQ(clientSend_Bytes(Command_EtherPacket, "x", 1), -1);
  EXPECT_EQ(Texts(boxes_.Take()), Strings{"Error: clientSend_Bytes: Socket Not Connected.\n"});
  EXPECT_EQ(olc_client_send(nullptr, "x", 1), -1);
  EXPECT_EQ(olc_client_send(&olc_connection(), "x", 1), -2);
}

// A packet that cannot go out whole in time must not be followed by another
// on the same connection: the server would read that one as the rest of
// this one. The connection is closed instead and reopened, and the next
// packet reaches the server whole.
TEST_F(Transport, APacketCutShortIsNeverFollowedOnItsConnection) {
  // The server's pings keep the connection from counting as silent, and
  // each is answered with a pong on it.
  FakeGzx2Server server;
  ASSERT_EQ(Connect(server.port()), 0);
  ASSERT_TRUE(server.waitForClients(1));
  server.setReading(false);
  // A small send buffer: with the server not reading, the packet cannot
  // all go out, whatever the loopback buffers hold.
  const int small = 4096;
  setsockopt(olc_connection().socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
  const std::string cut = FakeGzx2Server::PacketBytes(Command_EtherPacket, std::string(0x80000 - 26, 'c'));
  const int result = olc_client_send(&olc_connection(), cut.data(), static_cast<int>(cut.size()));
  EXPECT_TRUE(result == -4 || result == -6) << result;
  server.setReading(true);

  ASSERT_TRUE(notices_.WaitFor([](const std::vector<Notice>& n) { return !n.empty() && n.back().reconnected; }, 20000));
  const std::string next = FakeGzx2Server::PacketBytes(Command_EtherPacket, "next");
  EXPECT_EQ(olc_client_send(&olc_connection(), next.data(), static_cast<int>(next.size())), 0);
  ASSERT_TRUE(server.waitFor([](const std::vector<FakeGzx2Server::Packet>& got) {
    return std::any_of(got.begin(), got.end(), [](const FakeGzx2Server::Packet& p) { return p.payload == "next"; });
  }));
  const auto received = server.received();
  EXPECT_EQ(std::count_if(received.begin(), received.end(),
                          [](const FakeGzx2Server::Packet& p) { return p.type == Command_EtherPacket; }),
            1);  // "next": the cut packet never counts as one
  EXPECT_EQ(server.framingErrors(), 0);
}

// Pongs from the receive thread and commands from the dialog share the
// socket: each packet must reach the server whole and in one piece.
TEST_F(Transport, TwoThreadsSendingKeepEveryPacketWhole) {
  FakeGzx2Server server;
  server.setKeepAlive(false);
  server.setSlowReading(true);
  ASSERT_EQ(Connect(server.port()), 0);
  constexpr int kEach = 60;
  std::atomic<int> failures{0};
  auto sender = [&](char mark) {
    for (int i = 0; i < kEach; ++i) {
      const std::string payload = std::string(1, mark) + std::to_string(i) + std::string(40000 + i * 97, mark);
      if (clientSend_Bytes(Command_EtherPacket, payload.data(), static_cast<int>(payload.size())) != 0) ++failures;
    }
  };
  std::thread a(sender, 'a'), b(sender, 'b');
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  ASSERT_TRUE(server.waitForPacket(Command_EtherPacket, 2 * kEach, 30000));
  EXPECT_EQ(server.framingErrors(), 0);
  for (const auto& p : server.received()) {
    const char mark = p.payload[0];
    EXPECT_EQ(p.payload.find_first_not_of(mark, p.payload.find_first_not_of("0123456789", 1)), std::string::npos);
  }
}

// After 100 quiet waits the connection counts as lost; a second later the
// client reconnects, and the new connection starts with no silence counted.
TEST_F(Transport, SilenceClosesAndTheNewConnectionStays) {
  FakeGzx2Server server;
  server.setKeepAlive(false);
  ASSERT_EQ(Connect(server.port()), 0);
  const uint64_t waits = olc_connection().receiveWaits;
  ASSERT_TRUE(notices_.WaitFor([](const std::vector<Notice>& n) { return n.size() >= 2; }, 30000));
  EXPECT_GE(olc_connection().receiveWaits - waits, 100u);
  EXPECT_EQ(notices_.notices(), (std::vector<Notice>{{0, 0}, {0, 1}}));
  ASSERT_TRUE(server.waitForClients(1));
  EXPECT_EQ(server.acceptedClients(), 2);

  LetItWait(5);
  server.send(PING_EtherPacket, "still");
  ASSERT_TRUE(PacketRecorder::Instance().WaitForCount(1));
  EXPECT_EQ(PacketRecorder::Instance().Packets(), Strings{FakeGzx2Server::PacketBytes(PING_EtherPacket, "still")});
  notices_.WaitFor([](const std::vector<Notice>&) { return false; }, 200);
  EXPECT_EQ(notices_.notices().size(), 2u);
}

// Wine closes a socket with a FIN even under a zero linger, so the reset
// may arrive as an orderly shutdown; either way the client reopens.
TEST_F(Transport, ClosedAndResetConnectionsAreReopened) {
  const std::string orderly = "Error: olc_client_ex: recv failed, the peer has performed an orderly shutdown.\n";
  const std::string reset = "Warning: Oculant Server shutdown unexpectedly.  Ending socket thread.\n";
  struct {
    void (FakeGzx2Server::*end)();
    Strings messages;
  } cases[] = {
      {&FakeGzx2Server::closeClients, {orderly}},
      {&FakeGzx2Server::resetClients, {reset, orderly}},
  };
  olc_flags().critical = 1;
  for (const auto& c : cases) {
    FakeGzx2Server server;
    ASSERT_EQ(Connect(server.port()), 0);
    ASSERT_TRUE(server.waitForClients(1));
    (server.*c.end)();
    ASSERT_TRUE(notices_.WaitFor([](const std::vector<Notice>& n) { return n.size() >= 2; }, 20000));
    EXPECT_EQ(notices_.notices(), (std::vector<Notice>{{0, 0}, {0, 1}}));
    const Strings shown = Texts(boxes_.Take());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(std::find(c.messages.begin(), c.messages.end(), shown[0]), c.messages.end()) << shown[0];
    ASSERT_TRUE(olctest::StopConnection());
    notices_.Clear();
  }
}

// While the server is down each attempt fails quietly (no box per second
// on the receive thread) and the attempts are counted.
TEST_F(Transport, ReconnectAttemptsAreCountedWithoutBoxes) {
  FakeGzx2Server server;
  ASSERT_EQ(Connect(server.port()), 0);
  ASSERT_TRUE(server.waitForClients(1));
  server.stopListening();
  ASSERT_TRUE(notices_.WaitFor([](const std::vector<Notice>& n) { return n.size() >= 3; }, 20000));
  server.listen();
  ASSERT_TRUE(notices_.WaitFor([](const std::vector<Notice>& n) { return n.back().reconnected == 1; }, 20000));
  const std::vector<Notice> seen = notices_.notices();
  for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], (Notice{static_cast<int>(i), 0}));
  EXPECT_EQ(seen.back(), (Notice{static_cast<int>(seen.size()) - 2, 1}));
  EXPECT_TRUE(boxes_.Take().empty());
}

TEST_F(Transport, StopEndsTheThreadWithinOneWait) {
  FakeGzx2Server server;
  ASSERT_EQ(Connect(server.port()), 0);
  LetItWait(2);
  const uint64_t waits = olc_connection().receiveWaits;
  olc_client_stop(&olc_connection());
  ASSERT_TRUE(olctest::StopConnection());
  EXPECT_LE(olc_connection().receiveWaits - waits, 1u);
  EXPECT_TRUE(server.waitForClients(0));
}

}  // namespace
