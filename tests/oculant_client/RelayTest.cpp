// The relay: the fake server's packets, through the transport, into
// GZX_Relay's shared data, read back through the relay's accessors and seen
// as notifications by a callback in a second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CallbackPeer.h"
#include "ClientFixture.h"
#include "ClientRelay.h"
#include "FakeGzx2Server.h"
#include "GZX2Packet.h"
#include "GZX_Relay.h"

using olctest::Texts;
using Strings = std::vector<std::string>;

namespace {

// The suite shares one callback peer in a second process, while each test gets its own fake server
// and message-box capture.
class Relay : public ::testing::Test {
 protected:
  // The peer lives for the whole suite; what each test sees comes only from its own During call.
  static void SetUpTestSuite() { peer_ = new olctest::CallbackPeer; }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    // Starts from cleared flags, and installs the error box so that reported texts land in boxes_.
    olctest::ResetFlags();
    InstallOculantErrorBox();
    server_.setKeepAlive(false);
    // Attaches and waits for the negotiation packet, so the client is connected before the test
    // body runs; boxes raised during the attach are then discarded.
    ASSERT_EQ(client_Attach("127.0.0.1", server_.port()), 0);
    ASSERT_TRUE(server_.waitForPacket(NegotiationSolicitation_EtherPacket));
    boxes_.Take();
  }
  void TearDown() override {
    // Each test must end detached with its connection stopped, and with no message sink left
    // behind.
    client_Detach();
    EXPECT_TRUE(olctest::StopConnection());
    GZX2_SetMessageSink(nullptr);
  }

  // Sends the packets and returns once the client has acted on them: a
  // PING sent after them is answered only then.
  void Deliver(const std::vector<std::pair<uint32_t, std::string>>& packets) {
    for (const auto& p : packets) server_.send(p.first, p.second);
    // The token is new on every call (sync1, sync2, ...), so a pong left over from an earlier
    // Deliver cannot end this wait. The client handles packets in order, so the pong for this ping
    // also means the earlier packets are done.
    const std::string token = "sync" + std::to_string(++syncs_);
    server_.send(PING_EtherPacket, token);
    ASSERT_TRUE(server_.waitFor([&](const std::vector<FakeGzx2Server::Packet>& got) {
      for (const auto& g : got)
        if (g.type == PONG_EtherPacket && g.payload == token) return true;
      return false;
    }));
  }
  // What the peer's callback saw while the packets were handled.
  Strings Notified(const std::vector<std::pair<uint32_t, std::string>>& packets) {
    // During runs the delivery and returns the strings the peer's callback recorded in the
    // meantime.
    return peer_->During([&] { Deliver(packets); });
  }
  // The packets the client sent to the server, apart from pongs.
  std::vector<FakeGzx2Server::Packet> Sent() {
    // Every Deliver adds a pong, so pongs are dropped to leave only what the client chose to send.
    std::vector<FakeGzx2Server::Packet> out;
    for (const auto& p : server_.received())
      if (p.type != PONG_EtherPacket) out.push_back(p);
    return out;
  }

  static olctest::CallbackPeer* peer_;
  FakeGzx2Server server_;
  // Captures the message boxes raised by this process's module.
  gzxtest::MessageBoxCapture boxes_{GetModuleHandleA(nullptr)};
  // Counts Deliver calls to make each sync token unique.
  int syncs_ = 0;
};

olctest::CallbackPeer* Relay::peer_ = nullptr;

TEST_F(Relay, AttachNegotiatesAndMarksTheClientAttached) {
  const auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].type, NegotiationSolicitation_EtherPacket);
  // The client's first packet is its negotiation, in the same text form the writer tests check.
  EXPECT_EQ(sent[0].payload, "1:295.11100;2:0.00000;");
  EXPECT_EQ(GZX_GetStatus(GZX_STATUS_DistributorAttached), 3);
  // Attaching while attached returns 1. A detach returns 0 and clears item 0 → 3 back to 0, and a
  // detach once the connection has stopped returns 1.
  EXPECT_EQ(client_Attach("127.0.0.1", server_.port()), 1);
  EXPECT_EQ(client_Detach(), 0);
  EXPECT_EQ(GZX_GetStatus(GZX_STATUS_DistributorAttached), 0);
  EXPECT_TRUE(olctest::StopConnection());
  EXPECT_EQ(client_Detach(), 1);
}

struct EyeCase {
  // The predicate reads the value back through the relay's accessor for the given eye.
  std::string payload;
  std::function<bool(int eye)> stored;
};

TEST_F(Relay, EyeDataReachesTheAccessorsAndIsAnnounced) {
  // Each payload carries a single variable. The frame rate is compared as double(59.94f) because
  // it was stored as a float and widened.
  const EyeCase cases[] = {
      {"1:12.5;", [](int e) { double v; GZX_GetTorsion2(e, &v); return v == 12.5; }},
      {"10:0.5,0.25;", [](int e) { GZX_RealPoint p; GZX_GetGazePoint2(e, &p); return p.x == 0.5f && p.y == 0.25f; }},
      {"35:-1,2;", [](int e) { GZX_RealPoint p; GZX_GetGazePointCorrected2(e, &p); return p.x == -1 && p.y == 2; }},
      {"22:1,2,3,4;", [](int e) { GZX_RealRect r; GZX_GetPupilOvalRect2(e, &r); return r.left == 1 && r.bottom == 4; }},
      {"17:1;", [](int e) { return GZX_GetBlinkEvent2(e) == 1; }},
      {"26:7;", [](int e) { int v; GZX_GetDataQuality2(e, &v); return v == 7; }},
      {"31:4.75;", [](int e) { double v; GZX_GetPupilDiameter2(e, &v); return v == 4.75; }},
      {"34:59.94;", [](int e) { return GZX_GetFramesPerSecond2(e) == double(59.94f); }},
      {"29:3;", [](int e) { return GZX_ROI_GetHitListLength(e) == 3; }},
  };
  for (int eye = 0; eye < 2; ++eye) {
    for (const EyeCase& c : cases) {
      // The packet type picks the eye: EyeDataA plus 0 or 1.
      const Strings seen = Notified({{EyeDataA_EtherPacket + eye, c.payload}});
      EXPECT_TRUE(c.stored(eye)) << "eye " << eye << ": " << c.payload;
      // Each record, whatever it carries, gives exactly one notification, whose second number is
      // the eye.
      EXPECT_EQ(seen, Strings{"2 " + std::to_string(eye) + " 0 0"}) << c.payload;
    }
  }
  // A 100-entry hit list 0..99 sent for eye B, so entry 42 of eye 1 reads 42.
  std::string hits = "27:100:";
  for (int i = 0; i < 100; ++i) hits += std::to_string(i) + (i < 99 ? "|" : ";");
  Deliver({{EyeDataB_EtherPacket, hits}});
  EXPECT_EQ(GZX_ROI_GetHitListItem(1, 42), 42);
  EXPECT_TRUE(boxes_.Take().empty());
}

TEST_F(Relay, EyeDataThatFailsIsNotAnnounced) {
  // A record that fails is neither announced nor hidden: its error text is shown.
  Strings seen = Notified({{EyeDataA_EtherPacket, "3:1.5;10:0.5;"}});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Texts(boxes_.Take()), Strings{"Error: FINISH_READ: sscanf field count (1) != expected field count (3).\n"});
  // With the critical flag set, a second text names the record reader that failed.
  olc_flags().critical = 1;
  seen = Notified({{EyeDataA_EtherPacket, "3:1.5;10:0.5;"}});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(Texts(boxes_.Take()), (Strings{"Error: FINISH_READ: sscanf field count (1) != expected field count (3).\n",
                                           "Error: client_ParseEyeData: EthernetEyeDataRecordRead Failed.\n"}));
}

// Builds a 16-item array holding 100 + i at each index except index 10, which takes the given
// value.
std::string StatusArray(int item10) {
  std::string s = "1:16:";
  for (int i = 0; i < 16; ++i) s += std::to_string(i == 10 ? item10 : 100 + i) + (i < 15 ? "|" : ";");
  return s;
}

// Whether a client is attached is the client's to say: neither a status
// change nor a status array from the server moves item 10 off 3.
TEST_F(Relay, StatusItem10IsShieldedFromTheServer) {
  // The change to item 10 is dropped and not announced.
  Strings seen = Notified({{StatusChange_EtherPacket, "10:0;"}});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(GZX_GetStatus(10), 3);

  // Every other item is stored, so index 4 holds 104 and index 15 holds 115, and one notification
  // follows.
  seen = Notified({{statusRecord_EtherPacket, StatusArray(0)}});
  EXPECT_EQ(GZX_GetStatus(10), 3);
  EXPECT_EQ(GZX_GetStatus(4), 104);
  EXPECT_EQ(GZX_GetStatus(15), 115);
  EXPECT_EQ(seen, Strings{"21 0 3 10"});
  EXPECT_TRUE(boxes_.Take().empty());

  // A status array that fails after item 10 keeps the items read before
  // the failure, item 10 apart, and announces nothing.
  std::string broken = StatusArray(0);
  // The find lands on the '|' before 112, so +4 is the '|' after it; that becomes ';' and ends the
  // array early.
  broken[broken.find("|112|") + 4] = ';';
  seen = Notified({{statusRecord_EtherPacket, broken}});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(GZX_GetStatus(10), 3);
  EXPECT_EQ(GZX_GetStatus(11), 111);
  EXPECT_EQ(Texts(boxes_.Take()), (Strings{"Error: FINISH_READ: sscanf delimeter (|) != expected delimeter (;).\n",
                                           "Error: client_ParseStatusArray: EthernetStatusArrayRead Failed.\n"}));
}

// A status array puts back the item 10 it found. One handled while the
// user detaches must not put the attached value back after the detach
// cleared it: acqoculant would believe a client is still attached. Packets
// of thousands of arrays each keep the receive thread inside that handler
// much of the time; each cycle detaches while they stream in.
TEST_F(Relay, ADetachDuringStatusArraysLeavesItem10Clear) {
  std::string slow;
  // One payload holding 3000 arrays keeps the receive thread busy in the array handler for a long
  // stretch.
  for (int i = 0; i < 3000; ++i) slow += StatusArray(0);
  struct Feeder {
    FakeGzx2Server& server;
    const std::string& payload;
    // The flag must stay declared before the thread: members are initialised in order, and the
    // thread reads it at once.
    std::atomic<bool> on{true};
    std::thread thread{[this] {
      while (on) {
        if (server.connectedClients() == 0)
          Sleep(1);
        else
          server.send(statusRecord_EtherPacket, payload);
      }
    }};
    // Stops and joins the thread before the server and payload it refers to go away.
    ~Feeder() {
      on = false;
      thread.join();
    }
  } feeder{server_, slow};
  for (int cycle = 0; cycle < 20; ++cycle) {
    // Item 15 is reset to 0, and seeing 115 again proves that an array was handled in this cycle;
    // the wait gives up after 10 seconds.
    gzxdll_statusArray[15] = 0;
    const ULONGLONG end = GetTickCount64() + 10000;
    while (gzxdll_statusArray[15] != 115 && GetTickCount64() < end) Sleep(1);
    ASSERT_EQ(gzxdll_statusArray[15], 115) << "no status array handled in cycle " << cycle;
    EXPECT_EQ(client_Detach(), 0);
    ASSERT_TRUE(olctest::StopConnection());
    // Whatever array was in flight during the detach, item 10 must read 0 once the connection has
    // stopped; the client then reattaches for the next cycle.
    EXPECT_EQ(GZX_GetStatus(GZX_STATUS_DistributorAttached), 0) << "cycle " << cycle;
    ASSERT_EQ(client_Attach("127.0.0.1", server_.port()), 0);
  }
}

TEST_F(Relay, AStatusChangeReachesLocalCallbacksOnce) {
  const Strings seen = Notified({{StatusChange_EtherPacket, "5:7;"}});
  // A status change from the server is stored and gives exactly one notification.
  EXPECT_EQ(seen, Strings{"21 0 7 5"});
  EXPECT_EQ(GZX_GetStatus(5), 7);
}

TEST_F(Relay, ServerMessagesPassButStatusChanges) {
  // Two server messages are delivered, but the callback sees exactly one notification.
  const Strings seen = Notified({{Message_EtherPacket, "1:" + std::to_string(0x150005) + ";2:7;"},
                                 {Message_EtherPacket, "1:" + std::to_string(0xD0003) + ";2:0;"}});
  EXPECT_EQ(seen, Strings{"13 3 0 0"});
}

TEST_F(Relay, CalibrationPointsAreStoredWithoutANotice) {
  std::string points = "1:72:";
  // Each point is "i.25,i.75", with i from 0 to 71.
  for (int i = 0; i < 72; ++i) points += std::to_string(i) + ".25," + std::to_string(i) + ".75" + (i < 71 ? "|" : ";");
  const Strings seen = Notified({{calLocationArray_EtherPacket, points}});
  EXPECT_TRUE(seen.empty());
  GZX_RealPoint p{};
  // Asking for number 72 returns the last point sent, the one with i = 71.
  ASSERT_EQ(GZX_GetCalibrationStimulusPoint2(0, 72, &p), 0);
  EXPECT_EQ(p.x, 71.25f);
  EXPECT_EQ(p.y, 71.75f);
}

// Builds the DIB text form: the five fields, each closed by ';', followed by the raw pixel bytes.
std::string Dib(int source, int width, int height, int depth, int color, const std::string& pixels) {
  return std::to_string(source) + ";" + std::to_string(width) + ";" + std::to_string(height) + ";" +
         std::to_string(depth) + ";" + std::to_string(color) + ";" + pixels;
}

TEST_F(Relay, AnImageWithoutAWindowIsStillAnnounced) {
  // Source 2 has no window, yet its image is still announced.
  GZX_SetEyeImageWindow(2, nullptr);
  const Strings seen = Notified({{DIB_EtherPacket, Dib(2, 4, 2, 8, 0, std::string(8, '\x40'))}});
  EXPECT_EQ(seen, Strings{"25 2 0 0"});
  // Sources -1 and 4 are refused, with one text each.
  Notified({{DIB_EtherPacket, Dib(-1, 1, 1, 8, 0, "x")}, {DIB_EtherPacket, Dib(4, 1, 1, 8, 0, "x")}});
  EXPECT_EQ(Texts(boxes_.Take()),
            (Strings{"Error: client_ParseDIB: Invalid eye type -1.\n", "Error: client_ParseDIB: Invalid eye type 4.\n"}));
}

// A window of the test's own on the display, registered as the eye-image
// window of source 0 with a display rectangle the size of the image.
class ImageWindow {
 public:
  // A topmost, visible 32 x 32 popup at the screen origin, so GetPixel reads what was drawn. A 4 x
  // 2 display rectangle maps each image pixel to one window pixel.
  ImageWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "olc_test_image";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 32, 32, nullptr,
                              nullptr, wc.hInstance, nullptr);
    if (window_) UpdateWindow(window_);
    GZX_SetEyeImageWindow(0, window_);
    GZX_SetEyeImageDisplayRect(0, RECT{0, 0, 4, 2});
  }
  ~ImageWindow() {
    // Puts source 0 back to no window and a 320 x 240 rectangle.
    GZX_SetEyeImageWindow(0, nullptr);
    GZX_SetEyeImageDisplayRect(0, RECT{0, 0, 320, 240});
    if (window_) DestroyWindow(window_);
  }
  HWND handle() const { return window_; }
  COLORREF Pixel(int x, int y) const {
    // Reads the colour on screen through the window's device context, releasing it afterwards.
    const HDC dc = GetDC(window_);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window_, dc);
    return c;
  }

 private:
  HWND window_;
};

TEST_F(Relay, ImagesAreDrawnIntoTheEyeImageWindow) {
  ImageWindow window;
  ASSERT_NE(window.handle(), nullptr) << "no window on the display: " << GetLastError();
  // At 8 bits each byte v is shown as grey RGB(v, v, v), pixel i at column i % 4 and row i / 4.
  const std::string grey = "\x00\x10\x20\x30\x40\x50\x60\xff";
  Deliver({{DIB_EtherPacket, Dib(0, 4, 2, 8, 0, std::string(grey.data(), 8))}});
  for (int i = 0; i < 8; ++i) {
    const int v = static_cast<unsigned char>(grey[i]);
    EXPECT_EQ(window.Pixel(i % 4, i / 4), RGB(v, v, v)) << i;
  }
  // 16-bit words, little-endian: blue = high byte & F8, green = (word >> 3) & FC, red = low byte << 3.
  const unsigned words[8] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0xABCD, 0x8001};
  std::string pixels;
  // Each word is sent low byte first.
  for (unsigned w : words) pixels += {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
  Deliver({{DIB_EtherPacket, Dib(0, 4, 2, 16, 1, pixels)}});
  for (int i = 0; i < 8; ++i) {
    const unsigned w = words[i], low = w & 0xFF, high = w >> 8;
    // For example, 0x1234 gives red (0x34 << 3) & 0xFF = 0xA0, green 0x246 & 0xFC = 0x44 and blue
    // 0x12 & 0xF8 = 0x10.
    EXPECT_EQ(window.Pixel(i % 4, i / 4), RGB((low << 3) & 0xFF, (w >> 3) & 0xFC, high & 0xF8)) << std::hex << w;
  }
  EXPECT_TRUE(boxes_.Take().empty());
}

TEST_F(Relay, ClientCommandsToggleFlagsAndSendNothing) {
  struct {
    const char* command;
    std::atomic<int>* flag;
    int after;
  } cases[] = {
      {"client:statusarray", &olc_flags().statusarray, 1},
      {"client:verbose", &olc_flags().verbose, 1},
      {"client:verbose", &olc_flags().verbose, 0},
      {"client:critical", &olc_flags().critical, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client_HandleCommand(c.command), 0);
    EXPECT_EQ(*c.flag, c.after) << c.command;
  }
  EXPECT_EQ(olc_flags().status, 0);
  // An unknown flag name, or no name at all, still returns 0 and leaves every other flag at 0.
  EXPECT_EQ(client_HandleCommand("client:nosuchflag"), 0);
  EXPECT_EQ(client_HandleCommand("client:"), 0);
  EXPECT_EQ(olc_flags().senddata + olc_flags().eyedata + olc_flags().status + olc_flags().callocations, 0);

  // A command without the "client:" prefix goes to the server unchanged, as a command packet.
  EXPECT_EQ(client_HandleCommand("historyReport \"x\" "), 0);
  ASSERT_TRUE(server_.waitForPacket(Command_EtherPacket));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);  // the negotiation and the one command
  EXPECT_EQ(sent[1].payload, "historyReport \"x\" ");
}

TEST_F(Relay, PingsArePongedAndPongsTimed) {
  olc_flags().verbose = 1;
  Deliver({{PING_EtherPacket, "abc"}});
  EXPECT_TRUE(server_.waitFor([](const std::vector<FakeGzx2Server::Packet>& got) {
    for (const auto& g : got)
      if (g.type == PONG_EtherPacket && g.payload == "abc") return true;
    return false;
  }));
  // Two PINGs are answered: the test's "abc" (3 bytes) and Deliver's own sync token "sync1" (5
  // bytes).
  EXPECT_EQ(Texts(boxes_.Take()), (Strings{"CLIENT Received a PING, returning a PONG, bytes = 3\n",
                                           "CLIENT Received a PING, returning a PONG, bytes = 5\n"}));  // and the sync's
  const double now = GZX_GetPrecisionDeltaTime(nullptr, 0);
  // A pong of 8 bytes carrying a precision-clock time produces a PingPong line, while one of 7
  // bytes is refused by its size. The third text is the sync ping's.
  Deliver({{PONG_EtherPacket, std::string(reinterpret_cast<const char*>(&now), 8)}, {PONG_EtherPacket, "1234567"}});
  const Strings shown = Texts(boxes_.Take());
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].rfind("PingPong: ", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1], "Error: client_ParsePong: PONG_EtherPacket size error (7 bytes)\n");
}

TEST_F(Relay, OtherPacketTypes) {
  olc_flags().verbose = 1;
  // Types 18, 215 and 216 produce no text. The negotiation response reports the server's numbers,
  // then a warning for the version mismatch and a notice for the revision mismatch.
  const Strings seen = Notified({{18, ""}, {215, "x"}, {216, "y"}, {ServerShutdown_EtherPacket, ""}, {JPG_EtherPacket, "z"},
                                 {999, ""}, {NegotiationResponse_EtherPacket, "1:296.5;2:1.0;"}});
  EXPECT_TRUE(seen.empty());
  Strings shown = Texts(boxes_.Take());
  shown.erase(std::remove_if(shown.begin(), shown.end(),
                             [](const std::string& s) { return s.rfind("CLIENT Received a PING", 0) == 0; }),
              shown.end());
  EXPECT_EQ(shown, (Strings{"Server Shutting Down.\n", "Error: client_ParseJPG not implemented.\n",
                            "Error: client_ParsePacketGZX2: Unknown Packet Type 999\n",
                            "Server Info: version: 296.500000, revision: 1.000000 \n",
                            "WARNING: Client & server dll version mismatch! 295.111000 != 296.500000\n",
                            "NOTICE: Non-critical client & server dll revision mismatch! 0.000000 != 1.000000\n"}));
}

// The print reads the hit-list length from the shared record, where any
// process may have written anything: it lists at most the 100 entries.
TEST_F(Relay, TheEyeRecordPrintKeepsToTheLists) {
  // With the eyedata flag on, each record is printed line by line.
  olc_flags().eyedata = 1;
  // The record claims 1000 hits, but the printed list still stops at 100 entries, which is 99
  // commas.
  Deliver({{EyeDataA_EtherPacket, "29:1000;10:0.5,0.25;"}});
  const Strings shown = Texts(boxes_.Take());
  ASSERT_GT(shown.size(), 5u);
  EXPECT_EQ(shown[1], "Printing EyeA data.\n");
  EXPECT_EQ(shown[3], "X Gaze Point          : 0.5   \n");
  const auto hitList = std::find_if(shown.begin(), shown.end(),
                                    [](const std::string& s) { return s.rfind("roiHitList            :", 0) == 0; });
  ASSERT_NE(hitList, shown.end());
  EXPECT_EQ(std::count(hitList->begin(), hitList->end(), ','), 99) << *hitList;
}

}  // namespace
