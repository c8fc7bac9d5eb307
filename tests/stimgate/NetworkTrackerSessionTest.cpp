// Scripts on the network trackers through the gateway: each creates a task,
// sets it up, starts it, reads what its fake tracker sent, stops and
// deletes it. Channels that a script sets with rows (index 22 code 6, in
// place of the Source's) sample like those of a Source.
#include "FakeGzx2Server.h"
#include "GatewaySession.h"
#include "IscanSender.h"
#include "TextPeers.h"
#include "TomrsServer.h"

#include <windows.h>

#include <functional>
#include <string>

using namespace mexhost;
using namespace gatewayfake;

namespace {

class NetworkTrackerSession : public GatewaySession {
 protected:
  void use(const char* adaptor) { adaptor_ = adaptor; }
  CallResult ai(int nlhs, double code) { return ok(nlhs, {D(22), D(code), S(adaptor_), S("0"), U64(1)}); }
  void create() { ok(0, {D(21), D(1), S(adaptor_), S("0"), D(1), U64(1)}); }
  void remove() { ok(0, {D(21), D(2), S(adaptor_), S("0"), D(1), U64(1)}); }
  void set(const char* name, Array value) {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S(adaptor_), S("0"), D(1), U64(1), S(name)};
    for (Array& a : parts) args.push_back(a.get());
    args.push_back(value.get());
    CallResult r = module.call(0, args);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error_text();
  }
  // Rows [id, lo, hi] in place of the channels, as index 22 code 6 does.
  void add_channels(size_t rows, std::vector<double> column_major) {
    ok(0, {D(22), D(6), S(adaptor_), S("0"), U64(1), Matrix(rows, 3, std::move(column_major))});
  }
  std::vector<double> latest() { return doubles(ai(1, 102).out(0)); }
  bool shows(const std::vector<double>& expected, const std::function<void()>& feed = [] {}) {
    for (int k = 0; k < 3000; ++k) {
      feed();
      if (latest() == expected) return true;
      Sleep(10);
    }
    return false;
  }

  // Starts, lets the clock sample for a while, stops, and checks that every
  // stored sample holds the expected values.
  void run_and_read(const std::vector<double>& expected) {
    ai(0, 1);
    Sleep(300);
    ai(0, 2);
    const double acquired = scalar(ai(1, 7).out(0));
    ASSERT_GT(acquired, 0);
    CallResult data = ai(2, 101);
    const mxArray* m = data.out(0);
    ASSERT_EQ(mxGetM(m), expected.size());
    ASSERT_EQ(double(mxGetN(m)), acquired);
    const double* v = mxGetPr(m);
    for (size_t s = 0; s < mxGetN(m); ++s)
      for (size_t c = 0; c < expected.size(); ++c) ASSERT_EQ(v[s * expected.size() + c], expected[c]) << s;
    EXPECT_GT(packet_count(), 0);
  }
  double packet_count() { return scalar(ok(1, {D(26), S(adaptor_), S("0"), D(1), U64(1), S("PacketCount")}).out(0)); }
  void deleted() {
    remove();
    EXPECT_FALSE(fails(1, {D(22), D(7), S(adaptor_), S("0"), U64(1)}).empty());
  }

  const char* adaptor_ = "";
};

TEST_F(NetworkTrackerSession, MyEyeOverUdp) {
  use("myeye");
  create();
  const uint16_t port = IscanSender::FreePort();
  UdpTextSender tracker(port);
  set("SampleRate", D(500));
  set("Protocol", S("UDP"));
  set("Source", D({1, 1}));
  set("Port", S(std::to_string(port)));
  ASSERT_TRUE(shows({1.5, -2, 3, 4, 5}, [&] { tracker.send("1.5,-2,3,4,5,6"); }));
  run_and_read({1.5, -2, 3, 4, 5});
  deleted();
}

TEST_F(NetworkTrackerSession, TomrsWithItsCommands) {
  use("tomrs");
  TomrsServer tracker;
  tracker.setReply("select_profile", "<ok/>");
  tracker.setReply("start_recording", "<ok/>");
  tracker.setReply("stop_recording", "<ok/>");
  tracker.setReply("measurement_result", "<result state=\"true\" value=\"1.5;2.5;3.5;12\"/>");
  create();
  set("CameraProfile", S("Near"));
  set("IP_address", S("127.0.0.1"));
  set("Port", S(std::to_string(tracker.port())));
  set("Source", Matrix(2, 3, {2, 4, 0, 10, 1, 2}));  // rows [2 0 1] and [4 10 2]
  ASSERT_TRUE(shows({2.5, 4}));
  run_and_read({2.5, 4});
  deleted();
  ASSERT_TRUE(tracker.waitForCommand("stop_recording"));
  EXPECT_EQ(tracker.commands().front(), "<command type=\"select_profile\" name=\"Near\"/>");
  EXPECT_EQ(tracker.commands().back(), "<command type=\"stop_recording\"/>");
}

TEST_F(NetworkTrackerSession, Gzx2WithChannelsSetByRows) {
  use("gzx2");
  FakeGzx2Server server;
  create();
  set("IP_address", S("127.0.0.1"));
  set("Port", S(std::to_string(server.port())));
  set("Source", Matrix(1, 4, {1, 2, 0, 1}));  // eye B's gaze x
  ASSERT_TRUE(server.waitForClients(1));
  // The gateway's rows name no eye: eye A's gaze x, and its gaze y scaled.
  add_channels(2, {2, 10, 0, 0, 1, 2});
  ASSERT_TRUE(shows({1.5, 6}, [&] {
    server.send(230, "10:1.5,3;");
    server.send(231, "10:6,7;");
  }));
  run_and_read({1.5, 6});
  deleted();
}

TEST_F(NetworkTrackerSession, IscanWithChannelsSetByRows) {
  use("iscan");
  create();
  const uint16_t port = IscanSender::FreePort();
  set("Source", Matrix(1, 3, {2, 0, 1}));
  set("Port", D(port));
  add_channels(2, {2, 3, 0, 10, 1, 2});
  IscanSender tracker(port);
  uint32_t sequence = 1;
  // Channel i takes value i: 4, and (5 - 10) * 2.
  ASSERT_TRUE(shows({4, -10}, [&] { tracker.send(sequence++, {40, 50, 560}); }));
  run_and_read({4, -10});
  deleted();
}

}  // namespace
