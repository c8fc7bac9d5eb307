// The module's entry through the MATLAB test host: index checks, the
// no-operation indices, and failures reaching MATLAB as errors.
#include "MexHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mexhost;

namespace {

#ifdef _WIN64
const wchar_t kModule[] = L"stimgate.mexw64";
#else
const wchar_t kModule[] = L"stimgate.mexw32";
#endif

const char kBadIndex[] = "Invalid function index.\n";

class Entry : public ::testing::Test {
 protected:
  MexModule module{kModule};

  void expect_clean(const CallResult& r) {
    EXPECT_TRUE(r.escaped.empty()) << r.escaped;
    EXPECT_TRUE(r.output_slots_intact);
    EXPECT_TRUE(r.inputs_intact);
    EXPECT_TRUE(r.report.violations.empty()) << r.report.violations.front();
  }
};

TEST_F(Entry, NoArgumentAsksForAnIndex) {
  CallResult r = module.call(0, std::vector<const mxArray*>{});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->kind, MexCallAborted::MexErrMsg);
  EXPECT_EQ(r.error->message, "Please provide a function index.\n");
  expect_clean(r);
}

TEST_F(Entry, IndicesOutsideTheTableAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double index : {-1.0, 44.0, 44.5, nan, inf, -inf, 1e10, -1e10, 4294967296.0}) {
    CallResult r = module.call(0, {D(index)});
    ASSERT_TRUE(r.error) << index;
    EXPECT_EQ(r.error->kind, MexCallAborted::MexErrMsg) << index;
    EXPECT_EQ(r.error->message, kBadIndex) << index;
    expect_clean(r);
  }
}

TEST_F(Entry, IndicesThatAreNoNumberAreRefused) {
  std::vector<Array> args;
  args.push_back(Empty());
  args.push_back(Cell(D(13)));
  args.push_back(Array(mxCreateStructMatrix(1, 1, 0, nullptr)));
  for (const Array& a : args) {
    CallResult r = module.call(0, {a.get()});
    ASSERT_TRUE(r.error) << mxGetClassName(a.get());
    EXPECT_EQ(r.error->message, kBadIndex);
    expect_clean(r);
  }
}

TEST_F(Entry, NoOperationIndicesReturnNothing) {
  std::vector<double> indices;
  for (int i = 13; i <= 19; ++i) indices.push_back(i);
  for (int i = 30; i <= 39; ++i) indices.push_back(i);
  indices.push_back(19.99);  // truncated to 19
  for (double index : indices) {
    CallResult r = module.call(1, {D(index), D(1), S("ignored")});
    EXPECT_TRUE(r.ok()) << index << ": " << r.error_text();
    EXPECT_TRUE(r.outputs.empty()) << index;
    EXPECT_TRUE(r.warnings.empty()) << index;
    expect_clean(r);
  }
}

// The index is the first input's value, of any numeric class, truncated
// toward zero. Each case lands on an index whose answer differs from that
// of the index rounding (or reading the wrong class) would give.
TEST_F(Entry, IndexOfAnyNumericClassIsTruncatedTowardZero) {
  const uint8_t u8 = 41;
  const int16_t i16 = -1;
  const float f20 = 20.9f, f43 = 43.99f;
  const double none = 18446744073709551615.0;  // 41 code 7 with nothing registered

  CallResult smallest = module.call(1, {Numeric(mxUINT8_CLASS, 1, 1, &u8), D(7)});
  ASSERT_TRUE(smallest.ok()) << smallest.error_text();
  EXPECT_EQ(scalar(smallest.out(0)), none);
  CallResult also_41 = module.call(1, {D(41.999), D(7)});  // 42 code 7 gives no output
  ASSERT_TRUE(also_41.ok()) << also_41.error_text();
  EXPECT_EQ(scalar(also_41.out(0)), none);

  CallResult adaptors = module.call(1, {Numeric(mxSINGLE_CLASS, 1, 1, &f20), D(1)});  // 21 would want more inputs
  ASSERT_TRUE(adaptors.ok()) << adaptors.error_text();
  EXPECT_TRUE(mxIsCell(adaptors.out(0)));

  CallResult rewards = module.call(2, {Numeric(mxSINGLE_CLASS, 1, 1, &f43), D(4)});  // 44 is no index
  ASSERT_TRUE(rewards.ok()) << rewards.error_text();
  EXPECT_EQ(rewards.outputs.size(), 2u);

  CallResult negative = module.call(0, {Numeric(mxINT16_CLASS, 1, 1, &i16)});
  ASSERT_TRUE(negative.error);
  EXPECT_EQ(negative.error->message, kBadIndex);
  CallResult zero = module.call(0, {D(-0.5)});  // index 0, whatever it answers
  EXPECT_NE(zero.error_text(), kBadIndex);
  for (const CallResult* r : {&smallest, &also_41, &adaptors, &rewards, &negative, &zero}) expect_clean(*r);
}

// A handler's exception arrives as a MATLAB error raised through MATLAB's
// "error" function, with the handler's message; input checks end the call
// through the MEX error function. The fractional index shows which handler
// ran. The failing handlers here throw before they need an adaptor.
TEST_F(Entry, FailuresOfHandlersArriveAsMatlabErrors) {
  const char kBadSubsystem[] = "Invalid subsystem type!!! Input 3 should be 1-3 (1: AI, 2: AO, 3: DIO).";
  struct Case {
    const char* label;
    std::function<CallResult()> call;
    MexCallAborted::Kind kind;
    const char* message;
  } cases[] = {
      {"43", [&] { return module.call(0, {D(43.9)}); }, MexCallAborted::MexErrMsg, "Not enough input arguments."},
      {"0", [&] { return module.call(0, {D(-0.5)}); }, MexCallAborted::MexErrMsg, "Not enough input arguments."},
      {"6", [&] { return module.call(0, {D(6.5)}); }, MexCallAborted::MexErrMsg, "Not enough input arguments."},
      {"12", [&] { return module.call(0, {D(12.99)}); }, MexCallAborted::MexErrMsg, "Not enough input arguments."},
      {"40", [&] { return module.call(0, {D(40.5), D(1), S("a"), S("b"), D(4), U64(1), S("TTL")}); },
       MexCallAborted::ErrorFunction, kBadSubsystem},
      {"25", [&] { return module.call(0, {D(25.5), S("a"), S("b"), D(4), U64(1), S("Name"), D(1)}); },
       MexCallAborted::ErrorFunction, kBadSubsystem},
      {"27", [&] { return module.call(1, {D(27.5), S("a"), S("b"), D(3), U64(1)}); }, MexCallAborted::ErrorFunction,
       "Invalid subsystem type!!! Input 3 should be 1 or 2 (1: AI, 2: AO)."},
  };
  for (const Case& c : cases) {
    CallResult r = c.call();
    ASSERT_TRUE(r.error) << c.label;
    EXPECT_EQ(r.error->kind, c.kind) << c.label;
    EXPECT_EQ(r.error->message, c.message) << c.label;
    EXPECT_TRUE(r.outputs.empty()) << c.label;
    EXPECT_TRUE(r.warnings.empty()) << c.label;
    expect_clean(r);
  }
}

TEST_F(Entry, ModuleUnloadsCleanly) {
  EXPECT_TRUE(module.call(0, {D(13)}).ok());
  module.unload();
  EXPECT_FALSE(module.loaded());
}

}  // namespace
