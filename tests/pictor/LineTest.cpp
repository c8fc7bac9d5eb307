// Line trails: which segments a ring of points draws, told by the pixels
// they light.
#include <gtest/gtest.h>

#include <vector>

#include "LineGraphic.h"
#include "ObjectRef.h"
#include "ScreenFixture.h"
#include "pictor_error.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Point i (from 1) zigzags between rows 20 and 60, 20 pixels on from the
// one before, so every segment between neighbours crosses row 40 once, at
// its own place, and any other segment would cross it elsewhere.
Point Zigzag(int i) { return Point(10 + 20 * (i - 1), i % 2 ? 20 : 60); }
constexpr int kRow = 40;

class LineTest : public ScreenFixture {
protected:
  Drawable* subject = nullptr;
  void SetUp() override {
    ScreenFixture::SetUp();
    subject = OpenSubject(Rect(0, 0, 240, 80), Color(kBlack));
  }
  Picture DrawAndCapture() {
    subject->clear();
    subject->beginscene();
    engine->Draw(subject, 0);
    subject->endscene();
    return Capture(subject);
  }
  static void AddPoints(LineGraphic& line, int from, int to) {
    std::vector<Point> points;
    for (int i = from; i <= to; ++i) points.push_back(Zigzag(i));
    line.addpoint(uint32_t(points.size()), points.data());
  }
  // The runs of lit pixels on the crossing row: one per segment drawn. Each
  // run's middle is where it crosses.
  static std::vector<int> Crossings(const Picture& p) {
    std::vector<int> middles;
    for (int x = 0; x < int(p.width);) {
      if (p.at(x, kRow) == Color(kBlack)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < int(p.width) && p.at(x, kRow) != Color(kBlack)) ++x;
      middles.push_back((start + x - 1) / 2);
    }
    return middles;
  }
  // Where the segment between points i and i + 1 crosses the row.
  static int Between(int i) { return 20 + 20 * (i - 1); }
};

}  // namespace

TEST_F(LineTest, TheRingDrawsTheSegmentsOfItsLastPoints) {
  struct Case {
    const char* name;
    int32_t type;
    uint32_t capacity;
    int points;
    bool clearFirst;
    std::vector<int> segments;  // i: the segment from point i to i + 1
  } cases[] = {
      {"strip, capacity 4, 3 points", LineGraphic::kLineStrip, 4, 3, false, {1, 2}},
      {"strip, capacity 4, 6 points: the last 4", LineGraphic::kLineStrip, 4, 6, false, {3, 4, 5}},
      {"strip, capacity 4, 8 points: the ring just wrapped", LineGraphic::kLineStrip, 4, 8, false, {5, 6, 7}},
      {"strip, capacity 4, 9 points: across the wrap", LineGraphic::kLineStrip, 4, 9, false, {6, 7, 8}},
      {"list, capacity 4, 4 points: two pairs", LineGraphic::kLineList, 4, 4, false, {1, 3}},
      {"strip cleared, then one point", LineGraphic::kLineStrip, 4, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectRef<LineGraphic> line(new LineGraphic(c.type, c.capacity, Color(kWhite), kOnSubject));
    engine->AddGraphic(line.get());
    if (c.clearFirst) {
      AddPoints(*line, 1, 5);
      line->clear();
      EXPECT_EQ(line->count(), 0);
    }
    AddPoints(*line, 1, c.points);
    std::vector<int> expected;
    for (int i : c.segments) expected.push_back(Between(i));
    std::vector<int> crossed = Crossings(DrawAndCapture());
    ASSERT_EQ(crossed.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(crossed[k], expected[k], 2) << k;
    engine->DeleteGraphic(0);
  }
}

TEST_F(LineTest, APointListDrawsEveryStoredPoint) {
  ObjectRef<LineGraphic> line(new LineGraphic(LineGraphic::kPointList, 8, Color(kWhite), kOnSubject));
  engine->AddGraphic(line.get());
  const Point points[] = {{15, 15}, {45, 35}, {75, 55}};
  line->addpoint(3, points);
  Picture p = DrawAndCapture();
  for (const Point& at : points) {
    bool lit = false;
    for (int dy = -1; dy <= 0; ++dy)
      for (int dx = -1; dx <= 0; ++dx) lit = lit || p.at(at.x + dx, at.y + dy) == Color(kWhite);
    EXPECT_TRUE(lit) << at.x << "," << at.y;
  }
}

TEST_F(LineTest, AColourChangeAffectsOnlyLaterPoints) {
  ObjectRef<LineGraphic> line(new LineGraphic(LineGraphic::kLineList, 8, Color(kRed), kOnSubject));
  engine->AddGraphic(line.get());
  AddPoints(*line, 1, 2);
  line->color(Color(kGreen));
  AddPoints(*line, 3, 4);
  Picture p = DrawAndCapture();
  std::vector<int> crossed = Crossings(p);
  ASSERT_EQ(crossed.size(), 2u);
  EXPECT_EQ(p.at(crossed[0], kRow), Color(kRed));
  EXPECT_EQ(p.at(crossed[1], kRow), Color(kGreen));
}

TEST_F(LineTest, CapacitiesWithoutARingOrBeyondTheVertexCountAreRefused) {
  for (uint32_t capacity : {0u, LineGraphic::kMaxCapacity + 1, 0x80000000u, 0xFFFFFFFFu})
    EXPECT_THROW(LineGraphic(LineGraphic::kLineStrip, capacity, Color(kWhite), kOnSubject), pictor_error) << capacity;
  LineGraphic one(LineGraphic::kLineStrip, 1, Color(kWhite), kOnSubject);
  const Point p(5, 5);
  one.addpoint(1, &p);
  one.addpoint(1, &p);
  EXPECT_EQ(one.count(), 0);
  EXPECT_TRUE(one.wrapped());
}
