// Every acquisition and special-task handler fed too few arguments, wrong
// classes, empty arrays and odd numbers answers with a MATLAB error, reads
// nothing beyond its inputs (the stand-in puts an inaccessible page right
// after each array's data), and the module keeps working.
#include "GatewaySession.h"

#include <cstring>
#include <functional>
#include <limits>

using namespace mexhost;
using namespace gatewayfake;

namespace {

class BadInput : public GatewaySession {};

TEST_F(BadInput, EveryHandlerRefusesWhatItCannotRead) {
  create(kAI, 1);
  create(kDIO, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  uint8_t small = 1;
  std::vector<std::function<std::vector<Array>()>> calls = {
      // too few arguments
      [] { std::vector<Array> a; a.push_back(D(20)); return a; },
      [] { std::vector<Array> a; a.push_back(D(20)); a.push_back(D(3)); a.push_back(S("nidaq")); return a; },
      [] { std::vector<Array> a; a.push_back(D(21)); a.push_back(D(1)); a.push_back(S("nidaq")); return a; },
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(1)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); return a; },
      [] { std::vector<Array> a; a.push_back(D(25)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(D(1)); a.push_back(U64(1)); a.push_back(S("X")); return a; },
      [] { std::vector<Array> a; a.push_back(D(26)); a.push_back(S("nidaq")); return a; },
      [] { std::vector<Array> a; a.push_back(D(28)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(1)); return a; },
      [] { std::vector<Array> a; a.push_back(D(29)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(2)); a.push_back(D(0)); return a; },
      [] { std::vector<Array> a; a.push_back(D(40)); a.push_back(D(1)); a.push_back(S("nidaq")); return a; },
      [] { std::vector<Array> a; a.push_back(D(42)); a.push_back(D(1)); return a; },
      [] { std::vector<Array> a; a.push_back(D(43)); a.push_back(D(1)); a.push_back(D(3)); return a; },
      // task numbers with fewer than 8 bytes of data
      [&] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(4)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(Numeric(mxUINT8_CLASS, 1, 1, &small)); return a; },
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(4)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(Empty()); return a; },
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(4)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(Cell(U64(1))); return a; },
      [] { std::vector<Array> a; a.push_back(D(42)); a.push_back(D(101)); a.push_back(S("abc")); return a; },
      // sub-codes that are no number
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(Empty()); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(1)); return a; },
      [] { std::vector<Array> a; a.push_back(D(41)); a.push_back(Cell(D(0))); return a; },
      // channel and line matrices that are not n-by-3
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(6)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(1)); a.push_back(D({0, -10})); return a; },
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(6)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(1)); a.push_back(S("abc")); return a; },
      [] { std::vector<Array> a; a.push_back(D(24)); a.push_back(D(6)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(2)); a.push_back(Cell(D(1), D(2), D(3))); return a; },
      // output data of the wrong class
      [] { std::vector<Array> a; a.push_back(D(24)); a.push_back(D(101)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(2)); a.push_back(S("101")); return a; },
      [] { std::vector<Array> a; a.push_back(D(42)); a.push_back(D(1)); a.push_back(Cell(D(3))); return a; },
      // counts that are NaN or huge
      [&] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(101)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(1)); a.push_back(D(nan)); return a; },
      [] { std::vector<Array> a; a.push_back(D(22)); a.push_back(D(101)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(1)); a.push_back(D(1e300)); return a; },
      // a serial text that is no text
      [] { std::vector<Array> a; a.push_back(D(29)); a.push_back(S("nidaq")); a.push_back(S("Dev1")); a.push_back(U64(2)); a.push_back(D(0)); a.push_back(D(65)); return a; },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    std::vector<Array> args = calls[k]();
    std::vector<const mxArray*> raw;
    for (const Array& a : args) raw.push_back(a.get());
    CallResult r = module.call(1, raw);
    EXPECT_TRUE(r.error) << "call " << k << " was accepted";
    EXPECT_TRUE(r.error && !r.error->message.empty()) << "call " << k;
    EXPECT_TRUE(r.escaped.empty()) << "call " << k << ": " << r.escaped;
    EXPECT_TRUE(r.output_slots_intact) << "call " << k;
    EXPECT_TRUE(r.inputs_intact) << "call " << k;
    EXPECT_TRUE(r.report.violations.empty()) << "call " << k << ": " << r.report.violations.front();
  }
  // Still working.
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(22), D(4), S("nidaq"), S("Dev1"), U64(1)}).out(0)));
}

TEST_F(BadInput, TaskNumbersAreReadAsTheirBitPattern) {
  create(kAI, 42);
  // A double whose bit pattern is 42 names the same task as uint64(42).
  double same;
  const uint64_t bits = 42;
  std::memcpy(&same, &bits, sizeof same);
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(22), D(4), S("nidaq"), S("Dev1"), D(same)}).out(0)));
  // The plain double 42 is another number altogether.
  EXPECT_FALSE(fails(1, {D(22), D(4), S("nidaq"), S("Dev1"), D(42)}).empty());
}

}  // namespace
