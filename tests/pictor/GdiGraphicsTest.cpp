// Shapes and text drawn by GDI and shown through the sprite quads, checked
// in the back buffer: fills, outlines, transparent backgrounds, the pen and
// brush styles, placement on a scaled control viewport, the text box of
// each alignment, and the shared caches of pens, brushes and fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <stdexcept>
#include <string>

#include "BoxGraphic.h"
#include "CircleGraphic.h"
#include "PieGraphic.h"
#include "PolygonGraphic.h"
#include "ScreenFixture.h"
#include "UserText.h"
#include "XBoxGraphic.h"

namespace {

// Clear colour of the subject: every pixel outside a drawn shape, and every transparent part of a
// shape's picture, is expected to keep it.
const Color kBack(255, 0, 0, 200);
const Color kRed(255, 255, 0, 0);
const Color kGreen(255, 0, 255, 0);

// Style numbers given to pen() and brush(). kHorizontal goes in the brush's third argument, which
// sets the hatch pattern when the style is kHatched; solid brushes pass 6 there.
constexpr int kSolid = 0, kNullPen = 5, kNullBrush = 1, kHatched = 2, kHorizontal = 4;

class GdiTest : public ScreenFixture {
protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // The 320 x 240 subject cleared to kBack; every later pixel check reads the back buffer of
    // this screen.
    subject = OpenSubject(Rect(0, 0, 320, 240), kBack);
    // An assertion in SetUp ends the test before any graphic is added to a screen without a
    // device.
    ASSERT_NE(subject->device(), nullptr);
  }

  // Registers a graphic with a red 1-pixel outline and a green fill.
  template <class G>
  G* Add(G* g) {
    // The graphic is registered first and styled second, and the pointer is handed back so a test
    // can restyle it with pen() or brush() afterwards.
    engine->AddGraphic(g);
    g->pen(kSolid, 1, kRed, false);
    g->brush(kSolid, kGreen, 6, false);
    return g;
  }

  // Clears, draws every registered graphic inside one scene and captures the result, so each call
  // shows only the graphics' current state.
  Picture Frame(Drawable* screen) {
    screen->clear();
    screen->beginscene();
    engine->Draw(screen, 0);
    screen->endscene();
    return Capture(screen);
  }

  // Every pixel of the rect in the picture has colour c.
  static bool All(const Picture& p, const Rect& r, Color c) {
    // Half-open: right and bottom are excluded, so Rect(182, y, 218, y + 1) is exactly one row 36
    // pixels wide; an empty rect gives true.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (p.at(x, y) != c) return false;
    return true;
  }

  Drawable* subject = nullptr;
};

}  // namespace

TEST_F(GdiTest, BoxFillsItsRectWithAOnePixelOutlineAndNothingAround) {
  // The point is the centre and the size the whole extent: (100, 80) with 40 x 20 gives left 100 -
  // 20 = 80, top 80 - 10 = 70, and the exclusive right and bottom 120 and 90.
  BoxGraphic* box = Add(new BoxGraphic(Point(100, 80), Size(40, 20), false, kOnSubject));
  EXPECT_EQ(box->rect(), Rect(80, 70, 120, 90));
  Picture p = Frame(subject);
  EXPECT_EQ(p.at(100, 80), kGreen);
  EXPECT_EQ(p.at(81, 71), kGreen);
  // The first and last column and row of the rect are outline, which is why (81, 71), one pixel
  // in, is already fill.
  for (auto [x, y] : {std::pair{80, 70}, {119, 89}, {80, 89}, {119, 70}, {100, 70}, {100, 89}})
    EXPECT_EQ(p.at(x, y), kRed) << x << "," << y;
  // One pixel past each side is untouched background.
  for (auto [x, y] : {std::pair{79, 80}, {120, 80}, {100, 69}, {100, 90}}) EXPECT_EQ(p.at(x, y), kBack) << x << "," << y;
}

TEST_F(GdiTest, CircleLeavesItsCornersTransparent) {
  // Centre (200, 120) and 60 x 60 give the picture (170, 90)-(230, 150); its corners lie outside
  // the ellipse, and (200, 90) is the top of its outline.
  Add(new CircleGraphic(Point(200, 120), Size(60, 60), false, kOnSubject));
  Picture p = Frame(subject);
  EXPECT_EQ(p.at(200, 120), kGreen);
  EXPECT_EQ(p.at(200, 90), kRed);
  for (auto [x, y] : {std::pair{170, 90}, {229, 90}, {170, 149}, {229, 149}}) EXPECT_EQ(p.at(x, y), kBack);
}

TEST_F(GdiTest, CrossedBoxDrawsBothDiagonals) {
  // 40 x 40 around (160, 120) puts the picture's origin at (140, 100).
  Add(new XBoxGraphic(Point(160, 120), Size(40, 40), false, kOnSubject));
  Picture p = Frame(subject);
  EXPECT_EQ(p.at(150, 110), kRed);  // (10, 10) of the picture
  EXPECT_EQ(p.at(170, 110), kRed);  // (30, 10) on the other diagonal
  // (10, 15) of the picture is on neither diagonal, so it shows the fill.
  EXPECT_EQ(p.at(150, 115), kGreen);
}

TEST_F(GdiTest, NullPenAndBrushDrawNothingAndAHatchLeavesItsGapsTransparent) {
  // A null pen and a null brush together: the box's area (40, 40)-(80, 80) must keep the
  // background.
  BoxGraphic* none = Add(new BoxGraphic(Point(60, 60), Size(40, 40), false, kOnSubject));
  none->pen(kNullPen, 0, Color(0u), false);
  none->brush(kNullBrush, Color(0u), 6, false);
  BoxGraphic* hatched = Add(new BoxGraphic(Point(200, 60), Size(40, 40), false, kOnSubject));
  // No pen on the hatched box, so no outline row spoils the count of hatch and gap rows.
  hatched->pen(kNullPen, 0, Color(0u), false);
  hatched->brush(kHatched, kRed, kHorizontal, false);
  Picture p = Frame(subject);
  EXPECT_TRUE(All(p, Rect(40, 40, 80, 80), kBack));
  // Horizontal lines: whole rows of the hatch colour between transparent rows.
  int hatchRows = 0, gapRows = 0;
  // The hatched picture is (180, 40)-(220, 80); rows 42 to 77 and columns 182 to 217 stay 2 pixels
  // inside it, 36 rows in all.
  for (int y = 42; y < 78; ++y) {
    if (All(p, Rect(182, y, 218, y + 1), kRed))
      ++hatchRows;
    else if (All(p, Rect(182, y, 218, y + 1), kBack))
      ++gapRows;
  }
  EXPECT_GE(hatchRows, 3);
  // At least 18 gap rows, so the transparent gaps are wider than the hatch lines.
  EXPECT_GE(gapRows, 3 * 6);
  EXPECT_EQ(hatchRows + gapRows, 36) << "every row is either hatch or gap";
}

TEST_F(GdiTest, PieWithoutAngleIsTransparentAndMinusNinetySpansToTheStart) {
  // Start 30 with a sweep of 0: the pie's whole area (20, 20)-(100, 100) must stay background.
  PieGraphic* empty = Add(new PieGraphic(Point(60, 60), Size(80, 80), 30, 0, false, kOnSubject));
  // 80 x 80 around (200, 120); the points 25 pixels from the centre below test one point in each
  // quadrant.
  PieGraphic* quarter = Add(new PieGraphic(Point(200, 120), Size(80, 80), 0, -90, false, kOnSubject));
  for (PieGraphic* g : {empty, quarter}) g->pen(kNullPen, 0, Color(0u), false);
  Picture p = Frame(subject);
  EXPECT_TRUE(All(p, Rect(20, 20, 100, 100), kBack));
  // From -90 (straight down) counter-clockwise to 0 (right): the lower right.
  EXPECT_EQ(p.at(225, 145), kGreen);
  EXPECT_EQ(p.at(175, 95), kBack);
  EXPECT_EQ(p.at(225, 95), kBack);
  EXPECT_EQ(p.at(175, 145), kBack);
}

TEST_F(GdiTest, PolygonVerticesAreRelativeToThePictureSize) {
  // Vertices are fractions of the picture's width and height: (0, 0), (1, 0) and (0.5, 1).
  const double x[] = {0, 1, 0.5}, y[] = {0, 0, 1};
  PolygonGraphic* g = Add(new PolygonGraphic(Point(160, 120), Size(100, 50), x, y, 3, false, kOnSubject));
  g->pen(kNullPen, 0, Color(0u), false);
  Picture p = Frame(subject);
  // (0, 0), (100, 0), (50, 50) of the picture at (110, 95).
  EXPECT_EQ(p.at(160, 100), kGreen);
  EXPECT_EQ(p.at(112, 96), kGreen);
  EXPECT_EQ(p.at(160, 140), kGreen);
  // (115, 140) is (5, 45) of the picture, left of the edge from (0, 0) to (50, 50), which at y =
  // 45 is at x = 45.
  EXPECT_EQ(p.at(115, 140), kBack);
  // (205, 140) is (95, 45), right of the edge from (100, 0) to (50, 50), which at y = 45 is at x =
  // 55.
  EXPECT_EQ(p.at(205, 140), kBack);
  // Vertices that cannot be coordinates draw nothing and fail nothing.
  const double bad[] = {std::nan(""), 1e300, -1e300};
  // Only the x coordinates are replaced; the y values stay the valid ones.
  g->vertex(bad, y, 3, false);
  EXPECT_NO_THROW(Frame(subject));
}

TEST_F(GdiTest, ZeroSizeGivesOnePixelPicturesAndShowsNothing) {
  // Each dimension of the picture is at least one pixel: 0 x 0 gives 1 x 1, and 10 x 0 below gives
  // 10 x 1.
  BoxGraphic* box = Add(new BoxGraphic(Point(100, 100), Size(0, 0), true, kOnSubject));
  ASSERT_NE(box->subjectgdi(), nullptr);
  EXPECT_EQ(box->subjectgdi()->bitmapsize(), Size(1, 1));
  box->size(Size(10, 0), false);
  EXPECT_EQ(box->subjectgdi()->bitmapsize(), Size(10, 1));
  // Back to zero size: the 10 x 10 square around the centre shows nothing.
  box->size(Size(0, 0), false);
  Picture p = Frame(subject);
  EXPECT_TRUE(All(p, Rect(95, 95, 105, 105), kBack));
}

TEST_F(GdiTest, OutlineStaysOnePixelOnAHalfSizeControlViewport) {
  // A 160 x 120 control, half of the 320 x 240 subject in each direction, whose viewport starts at
  // its own origin.
  Drawable* control = OpenControl(Rect(400, 0, 560, 120), Color(255, 0, 0, 0));
  ASSERT_EQ(control->viewport, Rect(0, 0, 160, 120));
  // Shown on the subject and mapped onto the control; 100 x 60 around (160, 120) is (110,
  // 90)-(210, 150) on the subject.
  BoxGraphic* box = Add(new BoxGraphic(Point(160, 120), Size(100, 60), false, kOnSubject | kOnControlMapped));
  ASSERT_NE(box->controlgdi(), nullptr);
  // Painted again at its control size rather than shrunk.
  EXPECT_EQ(box->controlgdi()->bitmapsize(), Size(50, 30));
  Picture p = Frame(control);
  // (110, 90)-(210, 150) on the subject is (55, 45)-(105, 75) on the control.
  for (auto [x, y] : {std::pair{55, 60}, {104, 60}, {80, 45}, {80, 74}}) EXPECT_EQ(p.at(x, y), kRed) << x << "," << y;
  // One pixel inside each of those edges is fill.
  for (auto [x, y] : {std::pair{56, 60}, {103, 60}, {80, 46}, {80, 73}}) EXPECT_EQ(p.at(x, y), kGreen) << x << "," << y;
  EXPECT_EQ(p.at(54, 60), kBack);
}

TEST_F(GdiTest, TextBoxFollowsTheAlignmentAroundTheOriginAndHoldsTheGlyphs) {
  const Color black(255, 0, 0, 0);
  // The subject clears to black, so any non-black pixel in the text box is part of a glyph.
  subject->color = black;
  UserText* text = new UserText("Hello", kOnSubject);
  engine->AddGraphic(text);
  // The text is measured when it is added, before an origin or alignment is set.
  const Size extent = text->size();
  ASSERT_GT(extent.width, 0u);
  ASSERT_GT(extent.height, 0u);
  // Signed copies, so the offsets around the origin below can go negative.
  const int32_t w = int32_t(extent.width), h = int32_t(extent.height);
  text->origin(Point(160, 120), false);
  for (int halign : {1, 2, 3}) {
    for (int valign : {1, 2, 3}) {
      text->halign(halign, false);
      text->valign(valign, false);
      // 1 puts the left edge at the origin, 2 centres the box and 3 puts the right edge there;
      // with w = 41, centring gives 160 - 20 = 140 because of integer division.
      const int32_t left = halign == 1 ? 160 : halign == 2 ? 160 - w / 2 : 160 - w;
      // The same three cases for the top edge: at, centred on, or ending at y = 120.
      const int32_t top = valign == 1 ? 120 : valign == 2 ? 120 - h / 2 : 120 - h;
      const Rect box(left, top, left + w, top + h);
      EXPECT_EQ(text->rect(), box) << halign << valign;
      Picture p = Frame(subject);
      int glyph = 0;
      for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) glyph += p.at(x, y) != black;
      // More than 10 glyph pixels inside the expected box show the text really landed there.
      EXPECT_GT(glyph, 10) << halign << valign;
      // The box's background is the key colour: nothing around it is drawn.
      EXPECT_TRUE(All(p, Rect(box.left - 3, box.top - 3, box.right + 3, box.top), black)) << halign << valign;
      // The 3-pixel band under the box, 3 pixels wider on each side, stays black as well.
      EXPECT_TRUE(All(p, Rect(box.left - 3, box.bottom, box.right + 3, box.bottom + 3), black)) << halign << valign;
    }
  }
  // A longer text is measured again.
  text->text("Hello, world", false);
  // The new string is measured again, and it is wider than "Hello".
  EXPECT_GT(text->size().width, extent.width);
}

TEST_F(GdiTest, LaterZorderDrawsOnTopAndReverseDrawTurnsItOver) {
  BoxGraphic* under = Add(new BoxGraphic(Point(100, 100), Size(40, 40), false, kOnSubject));
  BoxGraphic* over = Add(new BoxGraphic(Point(100, 100), Size(40, 40), false, kOnSubject));
  // Both boxes cover the same 40 x 40 square; only their z order and the brush colour tell them
  // apart.
  under->zorder(1);
  over->zorder(2);
  over->brush(kSolid, kRed, 6, false);
  EXPECT_EQ(Frame(subject).at(100, 100), kRed);
  // Reversing the draw order brings the green, lower-z box to the top.
  engine->reversedraw(true);
  EXPECT_EQ(Frame(subject).at(100, 100), kGreen);
}

TEST_F(GdiTest, GraphicsWithTheSamePenShareItUntilTheLastGdiGraphicGoes) {
  BoxGraphic* a = Add(new BoxGraphic(Point(50, 50), Size(20, 20), false, kOnSubject));
  BoxGraphic* b = Add(new BoxGraphic(Point(150, 50), Size(20, 20), false, kOnSubject));
  // Same style, width and colour for both boxes, so the cache hands both the same pen.
  for (BoxGraphic* g : {a, b}) g->pen(kSolid, 3, Color(255, 1, 2, 3), false);
  // The pen selected into a's device context, compared with b's below.
  HGDIOBJ pen = GetCurrentObject(a->subjectgdi()->dc(), OBJ_PEN);
  EXPECT_EQ(GetCurrentObject(b->subjectgdi()->dc(), OBJ_PEN), pen);
  // GetObjectType still reports a pen, so deleting one of the two boxes did not free the shared
  // handle.
  engine->DeleteGraphic(1);
  EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN)) << "still cached for the other box";
  EXPECT_GT(GdiQuad::CachedObjects(), 0u);
  engine->DeleteGraphic(0);
  // With both boxes gone, no cached pen, brush or font remains.
  EXPECT_EQ(GdiQuad::CachedObjects(), 0u);
}

TEST_F(GdiTest, APenChangedSeventyThousandTimesStillDraws) {
  BoxGraphic* box = Add(new BoxGraphic(Point(100, 100), Size(40, 40), false, kOnSubject));
  Color last;
  for (int i = 0; i < 70000; ++i) {
    // Each i gives a different colour: i fills the first byte, i >> 8 the second, and the third is
    // 100 + (i >> 16), so i = 65536 gives (0, 0, 101).
    last = Color(255, uint8_t(i), uint8_t(i >> 8), uint8_t(100 + (i >> 16)));
    box->pen(kSolid, 1, last, false);
  }
  // After 70000 changes, the pens no longer selected anywhere stay within the cache's bound.
  EXPECT_LE(GdiQuad::UnselectedObjects(), GdiQuad::kMaxUnselected);
  // (80, 100) is the left outline of the 40 x 40 box around (100, 100), so it shows the last pen's
  // colour.
  EXPECT_EQ(Frame(subject).at(80, 100), last);
}

TEST_F(GdiTest, FailedGdiCallsNameTheirSourceAndCall) {
  BoxGraphic* box = Add(new BoxGraphic(Point(100, 100), Size(10, 10), false, kOnSubject));
  try {
    // 200000 x 200000 pixels at 4 bytes each is 160 GB, more than CreateDIBSection can give.
    box->size(Size(200000, 200000), false);
    ADD_FAILURE() << "a DIB of 160 GB was made";
  } catch (const std::runtime_error& e) {
    // The message names the source file, a line number and the failing call, and ends in a
    // hexadecimal code; [^]* matches any text, newlines included.
    EXPECT_TRUE(std::regex_match(e.what(), std::regex("pictor/GdiGraphic, Line [0-9]+, ::CreateDIBSection: [^]*"
                                                      " \\(code: 0x[0-9a-f]+\\)")))
        << e.what();
  }
}
