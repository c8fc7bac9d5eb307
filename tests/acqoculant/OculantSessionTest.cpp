// An Oculant task as a script drives it through the gateway: create, set,
// start, read, stop, delete. The folder holds acqoculant with a relay of its
// own and gzx_peer as OculantClient_64.exe, which the plug-in starts.
#include "GZX_Records.h"
#include "GatewaySession.h"

#include <windows.h>

#include <atomic>
#include <thread>

using namespace mexhost;
using namespace gatewayfake;

namespace {

class OculantSession : public GatewaySession {
 protected:
  CallResult oculant(int nlhs, double code) { return ok(nlhs, {D(22), D(code), S("oculant"), S("0"), U64(1)}); }
  void set(const char* name, Array value) {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S("oculant"), S("0"), D(1), U64(1), S(name)};
    for (Array& a : parts) args.push_back(a.get());
    args.push_back(value.get());
    CallResult r = module.call(0, args);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error_text();
  }
};

TEST_F(OculantSession, ScriptReadsTheRelaysEyeData) {
  SetEnvironmentVariableW(L"GZX_PEER_CLIENT_DELAY_MS", L"0");
  ok(0, {D(21), D(1), S("oculant"), S("0"), D(1), U64(1)});
  const HMODULE relay = GetModuleHandleW(L"GZX_Relay_64.dll");
  ASSERT_NE(relay, nullptr) << "acqoculant or its relay did not load";
  auto setStatus = reinterpret_cast<int (*)(unsigned, int)>(GetProcAddress(relay, "GZX_SetStatus_PRIVATE"));
  auto setGaze = reinterpret_cast<int (*)(int, GZX_RealPoint)>(GetProcAddress(relay, "GZX_SetGazePoint2"));
  auto distribute = reinterpret_cast<int (*)(WPARAM, LPARAM)>(GetProcAddress(relay, "GZX_DistributeMessages"));
  auto callbacks = reinterpret_cast<int (*)()>(GetProcAddress(relay, "GZX_GetCallbackListLength"));
  ASSERT_TRUE(setStatus && setGaze && distribute && callbacks);
  setStatus(10, 0);

  set("SampleRate", D(500));
  set("Source", Matrix(2, 4, {0, 1, 2, 10, 0, 1, 1, 2}));  // rows [0 2 0 1] and [1 10 1 2]
  set("IP_address", S("127.0.0.1"));
  // Port starts the client. On a loaded machine its process may take longer
  // than the plug-in's one-second wait to start; the script then starts the
  // task once the client is there.
  {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S("oculant"), S("0"), D(1), U64(1), S("Port"), S("5000")};
    for (Array& a : parts) args.push_back(a.get());
    CallResult r = module.call(0, args);
    if (!r.ok()) {
      EXPECT_EQ(r.error_text(), "AcqOculant::Cannot connect to the Oculant server.");
    }
  }
  auto getStatus = reinterpret_cast<int (*)(unsigned)>(GetProcAddress(relay, "GZX_GetStatus"));
  ASSERT_NE(getStatus, nullptr);
  for (int i = 0; i < 3000 && getStatus(10) != 3; ++i) Sleep(10);
  ASSERT_EQ(getStatus(10), 3) << "the client did not attach";
  setGaze(0, GZX_RealPoint{100, 0});
  setGaze(1, GZX_RealPoint{0, 21});

  // Eye data while the task runs, as the client sends them.
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      distribute(WPARAM(0x02) << 16, 0);
      Sleep(2);
    }
  });
  oculant(0, 1);
  Sleep(300);
  oculant(0, 2);
  feeding = false;
  feeder.join();

  EXPECT_EQ(doubles(oculant(1, 102).out(0)), (std::vector<double>{100, (21 - 1) * 2}));
  const double acquired = scalar(oculant(1, 7).out(0));
  ASSERT_GT(acquired, 0);
  CallResult data = oculant(2, 101);
  const mxArray* m = data.out(0);
  ASSERT_EQ(mxGetM(m), 2u);
  ASSERT_EQ(double(mxGetN(m)), acquired);
  const double* v = mxGetPr(m);
  // From the first notification on, every sample holds the relay's values.
  const size_t last = mxGetN(m) - 1;
  EXPECT_EQ(v[2 * last], 100);
  EXPECT_EQ(v[2 * last + 1], 40);
  EXPECT_EQ(scalar(mxGetField(data.out(1), 0, "Rate")), 500);
  EXPECT_GE(scalar(ok(1, {D(26), S("oculant"), S("0"), D(1), U64(1), S("PacketCount")}).out(0)), 1);

  ok(0, {D(21), D(2), S("oculant"), S("0"), D(1), U64(1)});
  EXPECT_EQ(callbacks(), 0);
  EXPECT_FALSE(fails(1, {D(22), D(7), S("oculant"), S("0"), U64(1)}).empty());
  setStatus(10, 0);
}

}  // namespace
