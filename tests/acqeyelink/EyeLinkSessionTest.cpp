// An EyeLink task as a script drives it through the gateway: create, set,
// start, read, stop, delete, over our simulated eyelink_core (a sample every
// millisecond of the recording).
#include "EyeLinkSimHooks.h"
#include "GatewaySession.h"

#include <windows.h>

using namespace mexhost;
using namespace gatewayfake;

namespace {

#ifdef _WIN64
const char kCore[] = "eyelink_core64.dll";
#else
const char kCore[] = "eyelink_core.dll";
#endif

class EyeLinkSession : public GatewaySession {
 protected:
  CallResult eyelink(int nlhs, double code) { return ok(nlhs, {D(22), D(code), S("eyelink"), S("0"), U64(1)}); }
  void set(const char* name, Array value) {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S("eyelink"), S("0"), D(1), U64(1), S(name)};
    for (Array& a : parts) args.push_back(a.get());
    args.push_back(value.get());
    CallResult r = module.call(0, args);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error_text();
  }
};

TEST_F(EyeLinkSession, ScriptReadsTheTrackersSamples) {
  ok(0, {D(21), D(1), S("eyelink"), S("0"), D(1), U64(1)});
  const HMODULE core = GetModuleHandleA(kCore);
  ASSERT_NE(core, nullptr) << "acqeyelink or its library beside it did not load";
  auto connected = reinterpret_cast<eyelink_sim_state_fn>(GetProcAddress(core, "eyelink_sim_connected"));
  ASSERT_NE(connected, nullptr);

  set("SampleRate", D(500));
  set("IP_address", S("100.1.1.1"));
  set("Source", Matrix(2, 4, {0, 1, 4, 8, 0, 10, 1, 2}));  // rows [0 4 0 1] and [1 8 10 2]
  EXPECT_EQ(connected(), 1);

  eyelink(0, 1);
  Sleep(300);
  eyelink(0, 2);

  std::vector<double> latest = doubles(eyelink(1, 102).out(0));
  ASSERT_EQ(latest.size(), 2u);
  const double acquired = scalar(eyelink(1, 7).out(0));
  ASSERT_GT(acquired, 0);
  CallResult data = eyelink(2, 101);
  const mxArray* m = data.out(0);
  ASSERT_EQ(mxGetM(m), 2u);
  ASSERT_EQ(double(mxGetN(m)), acquired);
  const double* v = mxGetPr(m);
  for (size_t s = 0; s < mxGetN(m); ++s) {
    // Both channels come from one sample: left gaze x of sample n, and
    // (right pupil of sample n - 10) * 2.
    const uint32_t n = static_cast<uint32_t>(v[2 * s] - EyeLinkSimValue(SimGx, 0, 0));
    ASSERT_GE(n, 1u) << s;
    ASSERT_EQ(v[2 * s + 1], (EyeLinkSimValue(SimPa, 1, n) - 10) * 2) << s;
  }
  EXPECT_EQ(scalar(mxGetField(data.out(1), 0, "Rate")), 500);
  EXPECT_GE(scalar(ok(1, {D(26), S("eyelink"), S("0"), D(1), U64(1), S("PacketCount")}).out(0)), 1);

  ok(0, {D(21), D(2), S("eyelink"), S("0"), D(1), U64(1)});
  EXPECT_EQ(connected(), 0);
  EXPECT_FALSE(fails(1, {D(22), D(7), S("eyelink"), S("0"), U64(1)}).empty());
}

}  // namespace
