// Indices 2 to 5 and 10 through the MATLAB test host: shapes and text made,
// moved, activated and destroyed, seen in the subject screen's back buffer;
// sounds made from a file or from samples and played.
#include "StimulusSession.h"
#include "TempFolder.h"
#include "WavBuilder.h"

#include <cmath>
#include <limits>

using namespace mexhost;
using namespace gatewayfake;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0};

class Objects : public StimulusSession {
 protected:
  void SetUp() override { open_subject(0, 0, 320, 240); }

  double make(std::initializer_list<Array> args) { return scalar(ok(1, args).out(0)); }
  double box(double w, double h) { return make({D(2), D(5), D({255, 0, 0, 0, 255, 0}), D({w, h}), D(1)}); }
  void move(std::vector<double> ids, std::vector<double> xy) {
    ok(0, {D(5), Matrix(1, ids.size(), ids), Matrix(xy.size() / 2, 2, xy)});
  }
  // Non-black pixels in the rect.
  static int lit(const Picture& p, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += p.at(x, y) != kBlack;
    return n;
  }
};

TEST_F(Objects, ShapesAreMadeAroundTheirOwnCentreAndMovedToTheirPlace) {
  EXPECT_EQ(box(40, 20), 1.0);
  Picture p = [&] {
    draw();
    return capture();
  }();
  // Made at the centre of its own picture: (0, 0)-(40, 20).
  EXPECT_EQ(p.at(20, 10), kGreen);
  EXPECT_EQ(p.at(0, 0), kRed);
  move({1}, {100, 80});
  draw();
  p = capture();
  EXPECT_EQ(p.at(100, 80), kGreen);
  EXPECT_EQ(p.at(80, 70), kRed);
  EXPECT_EQ(p.at(20, 10), kBlack);
}

TEST_F(Objects, EveryShapeTypeDrawsWithItsPenAndBrushRules) {
  // Circle with a 3-element colour: the outline only.
  const double circle = make({D(2), D(4), D({1, 0, 0}), D({60, 60}), D(1)});
  const double crossed = make({D(2), D(6), D({255, 0, 0, -1, 0, 0}), D({40, 40}), D(1)});
  const double pie = make({D(2), D(7), D({kNaN, 0, 0, 0, 255, 0}), D({80, 80}), D(0), D(-90), D(1)});
  const double polygon =
      make({D(2), D(8), D({-1, 0, 0, 0, 255, 0}), D({100, 50}), D({0, 1, 0.5}), D({0, 0, 1}), D(1)});
  move({circle, crossed, pie, polygon}, {50, 150, 250, 160, 50, 50, 60, 170});
  draw();
  Picture p = capture();
  EXPECT_EQ(p.at(50, 20), (Rgb{1, 0, 0})) << "circle outline";
  EXPECT_EQ(p.at(50, 50), kBlack) << "circle without fill";
  EXPECT_EQ(p.at(140, 40), kRed) << "crossed box diagonal";
  EXPECT_EQ(p.at(140, 45), kBlack) << "crossed box without fill";
  EXPECT_EQ(p.at(275, 85), kGreen) << "pie's lower right quarter";
  EXPECT_EQ(p.at(225, 35), kBlack) << "pie elsewhere";
  EXPECT_EQ(p.at(160, 150), kGreen) << "polygon";
  EXPECT_EQ(p.at(115, 190), kBlack) << "outside the polygon";
}

TEST_F(Objects, AnOutlineInTheKeyColourIsShiftedRatherThanTransparent) {
  const double id = make({D(2), D(5), D({30, 31, 32, 0, 255, 0}), D({40, 40}), D(1)});
  move({id}, {100, 100});
  draw();
  EXPECT_EQ(capture().at(80, 100), (Rgb{30, 31, 31}));
}

TEST_F(Objects, PlainColoursKeepTheirLowBitsAndEdgeColoursTheNoneRule) {
  // A screen colour is a plain colour: low 8 bits, and the key colour kept.
  ok(0, {D(1), D(202), D(1), D({256, -1, 0})});
  EXPECT_EQ(capture().at(5, 5), (Rgb{0, 255, 0}));
  ok(0, {D(1), D(202), D(1), D({30, 31, 32})});
  EXPECT_EQ(capture().at(5, 5), (Rgb{30, 31, 32}));
  // The same numbers as an edge colour are none: a fill without outline.
  const double id = make({D(2), D(5), D({256, -1, 0, 0, 255, 0}), D({40, 40}), D(1)});
  move({id}, {100, 100});
  draw();
  Picture p = capture();
  EXPECT_EQ(p.at(80, 100), kGreen);
  EXPECT_EQ(p.at(100, 100), kGreen);
}

TEST_F(Objects, TextShowsItsGlyphsRightOfAndBelowItsOrigin) {
  const double id = make({D(2), D(9), S("Hello"), D(1)});
  move({id}, {100, 100});
  draw();
  Picture p = capture();
  EXPECT_GT(lit(p, 100, 100, 160, 125), 10);
  EXPECT_EQ(lit(p, 0, 0, 320, 99), 0);
  EXPECT_EQ(lit(p, 0, 0, 99, 240), 0);
}

TEST_F(Objects, IdsActivateMoveAndDestroyWithTheLastFlagOrRowRepeated) {
  std::vector<double> ids;
  for (int k = 0; k < 3; ++k) ids.push_back(box(10, 10));
  EXPECT_EQ(ids, (std::vector<double>{1, 2, 3}));
  // One row moves them all; a NaN row moves none.
  move(ids, {30, 30});
  move({2}, {kNaN, 100});
  ok(0, {D(4), D(1), D({3, 4, 5, kNaN}), Array(mxCreateLogicalMatrix(1, 2))});  // 3 off, 4 and 5 unknown
  ok(0, {D(4), D(1), D({1, 2}), L(true)});
  draw();
  EXPECT_EQ(capture().at(30, 30), kGreen);
  // [true false]: 1 on, 2 and 3 off.
  mxArray* flags = mxCreateLogicalMatrix(1, 2);
  mxGetLogicals(flags)[0] = true;
  ok(0, {D(4), D(1), D({1, 2, 3}), Array(flags)});
  ok(0, {D(3), D(1), D({1})});
  draw();
  EXPECT_EQ(capture().at(30, 30), kBlack) << "1 destroyed, 2 and 3 inactive";
  ok(0, {D(4), D(1), D(0), L(true)});
  draw();
  EXPECT_EQ(capture().at(30, 30), kGreen);
  ok(0, {D(3), D(1), D(0)});
  draw();
  EXPECT_EQ(capture().at(30, 30), kBlack);
  // Ids keep counting.
  EXPECT_EQ(box(10, 10), 4.0);
}

TEST_F(Objects, DrawingFollowsTheScreenFlags) {
  open_control(400, 0, 720, 240);  // the subject's size: mapped one to one
  const double id = make({D(2), D(5), D({255, 0, 0, 0, 255, 0}), D({40, 40}), D(3)});
  move({id}, {100, 100});
  draw(0, 1);
  EXPECT_EQ(capture(1).at(100, 100), kGreen);
  EXPECT_EQ(capture(2).at(100, 100), kBlack) << "the control screen was not drawn";
  draw(0, 2);
  EXPECT_EQ(capture(2).at(100, 100), kGreen);
  // Closing the control screen erases the graphics; with flags 3 and no
  // control screen the subject screen alone is drawn.
  ok(0, {D(1), D(102)});
  draw(0, 3);
  EXPECT_EQ(capture(1).at(100, 100), kBlack);
  move({box(40, 40)}, {100, 100});
  draw(0, 3);
  EXPECT_EQ(capture(1).at(100, 100), kGreen);
}

TEST_F(Objects, SoundsFromFilesAndSamplesPlayAndStop) {
  TempFolder folder;
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 44100, 16);
  const std::string path = folder.path("tone.wav");
  ASSERT_TRUE(WavBuilder().fmt(f, 16).data(WavBuilder::Tone(f, 4410)).write(path));
  const double from_file = make({D(2), D(10), S(path)});
  std::vector<float> samples(2 * 4410, 0.25f);
  const double from_samples = make({D(2), D(10), Numeric(mxSINGLE_CLASS, 2, 4410, samples.data()), D(44100)});
  EXPECT_EQ(from_samples, from_file + 1);
  ok(0, {D(4), D(2), D({from_file, from_samples}), L(true)});
  ok(0, {D(10), D({from_file, kNaN, from_samples}), L(true)});
  ok(0, {D(10), D({from_file, from_samples}), L(false)});
  ok(0, {D(10), D(0), L(true)});
  EXPECT_EQ(fails(0, {D(10), D({from_file, 99}), L(true)}), "Could not find Sound 99.");
  ok(0, {D(3), D(2), D({from_file})});
  EXPECT_EQ(fails(0, {D(10), D(from_file), L(true)}), "Could not find Sound " + std::to_string(int(from_file)) + ".");
  // Missing files say so.
  EXPECT_FALSE(fails(1, {D(2), D(10), S(folder.path("missing.wav"))}).empty());
}

TEST_F(Objects, LedObjectsNeedTheDriverAndUnknownTypesDoNothing) {
  // No LED driver beside acqcore in this program's folder.
  EXPECT_EQ(fails(1, {D(2), D(12), S("LED Array A")}),
            "Cannot load the Blackrock LED module. Is the FTD2XX driver installed?");
  for (double type : {0.0, 13.0, -4.0, kNaN}) {
    CallResult r = ok(1, {D(2), D(type)});
    EXPECT_EQ(r.out(0), nullptr) << type;
  }
}

}  // namespace
