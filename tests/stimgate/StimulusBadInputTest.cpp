// Every stimulus handler fed too few arguments, wrong classes, empty arrays
// and numbers it cannot use answers with a MATLAB error, reads nothing
// beyond its inputs (the stand-in puts an inaccessible page right after each
// array's data), changes nothing, and leaves the module working.
#include "StimulusSession.h"

#include <functional>
#include <limits>

using namespace mexhost;
using namespace gatewayfake;

namespace {

// NaN and the infinities feed both tests: some refused calls use them, and in the second test
// handlers must take them and still succeed.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The empty subclass only gives these cases their own suite name; open_subject, ok, refused, draw
// and capture all come from the session fixture unchanged.
class StimulusBadInput : public StimulusSession {};

using Args = std::vector<Array>;
// Moves each argument into the vector left to right, so the handler receives them in the order
// written, with the handler index first.
template <class... A>
Args args(A... a) {
  Args v;
  (v.push_back(std::move(a)), ...);
  return v;
}

TEST_F(StimulusBadInput, EveryHandlerRefusesWhatItCannotRead) {
  // A 160 by 120 subject screen is what the Rect check after the loop expects back.
  open_subject(0, 0, 160, 120);
  ok(0, {D(42), D(101), U64(0)});
  // The first graphic made gets id 1; after every refused call the next graphic must get 2, which
  // shows that none of them made one.
  ASSERT_EQ(scalar(ok(1, {D(2), D(5), D({255, 0, 0}), D({10, 10}), D(1)}).out(0)), 1.0);
  // bytes and one_sample are captured by reference in the lambdas below; that is sound only
  // because those lambdas run inside this test, while both still exist.
  const uint8_t bytes[] = {1, 2, 3};
  const float one_sample = 0.5f;
  // Each entry builds its arrays only when the loop runs it, so every call gets fresh inputs and a
  // failure names its position in this list, counted from 0.
  std::vector<std::function<Args()>> calls = {
      // index 0
      [] { return args(D(0)); },
      [] { return args(D(0), D(2)); },
      [] { return args(D(0), D(3), Cell(D(0))); },
      [] { return args(D(0), D(4), Empty()); },
      // index 1
      [] { return args(D(1)); },
      [] { return args(D(1), D(1), D(0), D({1, 2}), D({0, 0, 10, 10}), L(true)); },
      [] { return args(D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 10}), L(true)); },
      [] { return args(D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 10, 10}), Empty()); },
      [] { return args(D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 10, 10})); },
      [] { return args(D(1), D(101), D(0), S("red"), D({0, 0, 10, 10})); },
      [] { return args(D(1), D(105), D({1, 2, 3})); },
      [] { return args(D(1), D(106)); },
      [] { return args(D(1), D(107), Empty()); },
      [] { return args(D(1), D(201)); },
      [] { return args(D(1), D(202), D(1)); },
      [] { return args(D(1), D(203), D(1), Empty()); },
      [] { return args(D(1), D(205), L(true), L(true)); },
      [] { return args(D(1), D(207), L(true)); },
      [] { return args(D(1), D(209), Empty()); },
      [] { return args(D(1), D(301), D({640}), D({0, 0, 0}), D({0, 0, 320, 240}), D({0, 0, 0}), D(60)); },
      [] { return args(D(1), D(301), D({640, 480}), D({0, 0, 0}), D({0, 0, 320, 240}), D({0, 0, 0}), D(kNaN)); },
      [] { return args(D(1), D(301), D({640, 480}), D({0, 0, 0}), D({0, 0, 320, 240}), D({0, 0, 0}), D(-kInf)); },
      // index 2, shapes
      [] { return args(D(2), D(5)); },
      [] { return args(D(2), D(5), D({1, 2}), D({10, 10}), D(1)); },
      [&] { return args(D(2), D(5), Numeric(mxUINT8_CLASS, 1, 3, bytes), D({10, 10}), D(1)); },
      [] { return args(D(2), D(4), D({1, 0, 0}), D(10), D(1)); },
      [] { return args(D(2), D(6), D({1, 0, 0}), D({10, 10})); },
      [] { return args(D(2), D(5), D({1, 0, 0}), D({1e12, 10}), D(1)); },
      [] { return args(D(2), D(5), D({1, 0, 0}), D({10, 10}), Cell(D(1))); },
      [] { return args(D(2), D(7), D({1, 0, 0}), D({10, 10}), D(0), D(1)); },
      [] { return args(D(2), D(8), D({1, 0, 0}), D({10, 10}), D({0, 1, 0.5}), D({0, 0}), D(1)); },
      [] { return args(D(2), D(8), D({1, 0, 0}), D({10, 10}), Cell(D(0)), D({0}), D(1)); },
      // index 2, text and sounds
      [] { return args(D(2), D(9), S("a")); },
      [] { return args(D(2), D(10)); },
      [] { return args(D(2), D(10), D({0.5, 0.5}), D(44100)); },
      [&] { return args(D(2), D(10), Numeric(mxSINGLE_CLASS, 1, 1, &one_sample)); },
      [&] { return args(D(2), D(10), Numeric(mxSINGLE_CLASS, 1, 1, &one_sample), Cell(D(44100))); },
      [] { return args(D(2), D(10), Numeric(mxSINGLE_CLASS, 0, 0), D(44100)); },
      // indices 3, 4, 5
      [] { return args(D(3), D(1)); },
      [] { return args(D(3), D(1), S("1")); },
      [] { return args(D(4), D(1), D(1)); },
      [] { return args(D(4), D(1), D(1), Empty()); },
      [] { return args(D(4), D(1), Cell(D(1)), L(true)); },
      [] { return args(D(5), D(1)); },
      [] { return args(D(5), D(1), Matrix(0, 2, {})); },
      [] { return args(D(5), D(1), D(3)); },
      [] { return args(D(5), S("a"), D({1, 2})); },
      // indices 8, 9, 10
      [] { return args(D(8)); },
      [] { return args(D(8), D(0), D(1)); },
      [] { return args(D(8), D(0), D(1), Empty()); },
      [] { return args(D(8), D(0), Cell(D(1)), L(true)); },
      [] { return args(D(9)); },
      [] { return args(D(9), D(1)); },
      [] { return args(D(9), D(4), L(true)); },
      [] { return args(D(9), D(4), L(true), S("5")); },
      [] { return args(D(9), D(4), Empty(), D(5)); },
      [] { return args(D(9), D(4), L(false), D(5), Empty()); },
      [] { return args(D(9), D(3)); },
      [] { return args(D(10), D(1)); },
      [] { return args(D(10), D(1), Empty()); },
      [] { return args(D(10), Cell(D(1)), L(true)); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    // a must stay alive until refused returns, because raw holds only pointers borrowed from its
    // arrays.
    Args a = calls[k]();
    std::vector<const mxArray*> raw;
    for (const Array& x : a) raw.push_back(x.get());
    refused(raw, "call " + std::to_string(k));
  }
  // Nothing was made, recorded or moved, and the module still works.
  EXPECT_EQ(scalar(ok(1, {D(2), D(5), D({255, 0, 0}), D({10, 10}), D(1)}).out(0)), 2.0);
  // No refused flip recorded a code, so the list of recorded codes is still empty.
  EXPECT_TRUE(mxIsEmpty(ok(2, {D(42), D(2)}).out(1)));
  // Screen 1 keeps exactly the rectangle it was opened with, 0 0 160 120.
  EXPECT_EQ(doubles(mxGetField(ok(1, {D(1), D(201), D(1)}).out(0), 0, "Rect")),
            (std::vector<double>{0, 0, 160, 120}));
  // The query with 2 still answers empty after all the refused screen calls.
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(201), D(2)}).out(0)));
  draw();
  // The red shape made before the loop is still there and covers the top-left pixel.
  EXPECT_EQ(capture().at(0, 0), (Rgb{255, 0, 0}));
}

TEST_F(StimulusBadInput, NumbersOutsideTheirRangeGiveDefinedResults) {
  open_subject(0, 0, 160, 120);
  // NaN ids are skipped, NaN adapters and selectors name nothing, NaN
  // refresh counts and sizes are the conversions' defined values.
  ok(0, {D(3), D(1), D({kNaN})});
  ok(0, {D(10), D({kNaN}), L(true)});
  // A NaN selector here gives 0 rather than an error.
  EXPECT_EQ(scalar(ok(1, {D(0), D(2), D(kNaN)}).out(0)), 0.0);
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(201), D(kNaN)}).out(0)));
  ok(0, {D(8), D(kNaN), D(kInf), L(true)});
  ok(0, {D(8), D(-1e300), D(kNaN), L(true)});
  // A colour of 1e300 and infinity, a NaN size and a NaN last argument still make a graphic; its
  // id is used by the move below.
  const double id = scalar(ok(1, {D(2), D(5), D({1e300, kInf, 0}), D({kNaN, kInf}), D(kNaN)}).out(0));
  // A negative size is accepted too.
  ok(1, {D(2), D(5), D({1, 0, 0}), D({-1, -1}), D(1)});
  // Moving that graphic to an infinite or hugely negative point succeeds.
  ok(0, {D(5), D(id), D({kInf, -1e300})});
  ok(0, {D(2), D(7), D({1, 0, 0}), D({20, 20}), D(kNaN), D(kInf), D(1)});
  ok(0, {D(2), D(8), D({1, 0, 0}), D({20, 20}), D({kNaN, kInf}), D({1e300, 0}), D(1)});
  // Drawing must still succeed with every graphic given these sizes and points.
  draw();
  // A NaN last argument to the flip is accepted, and the flip still returns a value.
  ok(1, {D(9), D(1), D(kNaN)});
}

}  // namespace
