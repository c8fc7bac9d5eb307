// The first device end to end: an ISCAN tracker on loopback feeds a task
// that a script creates, starts, reads, stops and deletes through the
// gateway.
#include "GatewaySession.h"
#include "IscanSender.h"

#include <windows.h>

using namespace mexhost;
using namespace gatewayfake;

namespace {

class IscanSession : public GatewaySession {
 protected:
  CallResult iscan(int nlhs, double code) { return ok(nlhs, {D(22), D(code), S("iscan"), S("0"), U64(1)}); }
  void set(const char* name, Array value) {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S("iscan"), S("0"), D(1), U64(1), S(name)};
    for (Array& a : parts) args.push_back(a.get());
    args.push_back(value.get());
    CallResult r = module.call(0, args);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error_text();
  }
};

TEST_F(IscanSession, ScriptReadsWhatTheTrackerSent) {
  ok(0, {D(21), D(1), S("iscan"), S("0"), D(1), U64(1)});
  const uint16_t port = IscanSender::FreePort();
  set("SampleRate", D(500));
  set("Source", Matrix(2, 3, {2, 3, 0, 10, 1, 2}));  // rows [2 0 1] and [3 10 2]
  set("Port", D(port));

  IscanSender tracker(port);
  // Channel 0 carries the datagram's sequence number, channel 1 a constant
  // 56.0 that the second row turns into (56 - 10) * 2 = 92.
  tracker.startStream([](uint32_t seq) { return std::vector<int32_t>{int32_t(seq) * 10, 560}; }, 1000, 1);
  for (int k = 0; k < 500; ++k) {
    std::vector<double> latest = doubles(iscan(1, 102).out(0));
    if (latest.size() == 2 && latest[1] == 92) break;
    Sleep(10);
  }
  ASSERT_EQ(doubles(iscan(1, 102).out(0))[1], 92);

  LARGE_INTEGER f, before, after;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&before);
  iscan(0, 1);
  Sleep(1000);
  iscan(0, 2);
  QueryPerformanceCounter(&after);
  const double elapsed_ms = 1000.0 * double(after.QuadPart - before.QuadPart) / double(f.QuadPart);

  const double acquired = scalar(iscan(1, 7).out(0));
  EXPECT_GE(acquired, 1000 / 2 * 0.9);             // one sample per 2 ms while it ran
  EXPECT_LE(acquired, elapsed_ms / 2 * 1.05 + 2);
  CallResult data = iscan(2, 101);
  const mxArray* m = data.out(0);
  ASSERT_EQ(mxGetM(m), 2u);
  ASSERT_EQ(double(mxGetN(m)), acquired);
  const double* v = mxGetPr(m);
  double previous = 0;
  for (size_t s = 0; s < mxGetN(m); ++s) {
    ASSERT_EQ(v[2 * s + 1], 92) << s;
    ASSERT_GE(v[2 * s], previous) << s;  // sequence numbers never go back
    ASSERT_GE(v[2 * s], 1000) << s;
    previous = v[2 * s];
  }
  EXPECT_EQ(scalar(mxGetField(data.out(1), 0, "Rate")), 500);

  // Tracker tasks log no events: the list is empty.
  CallResult events = ok(1, {D(27), S("iscan"), S("0"), D(1), U64(1)});
  EXPECT_TRUE(mxIsStruct(events.out(0)));
  EXPECT_EQ(mxGetNumberOfElements(events.out(0)), 0u);

  // Deleted while datagrams still arrive.
  ok(0, {D(21), D(2), S("iscan"), S("0"), D(1), U64(1)});
  Sleep(50);
  tracker.stopStream();
  EXPECT_FALSE(fails(1, {D(22), D(7), S("iscan"), S("0"), U64(1)}).empty());
}

}  // namespace
