// Indices 6 and 7 on graphics: the value rules over a list of ids, one
// table per kind of what a set shows through index 7 or on the screen, and
// the texts of empty values.
#include "PropertySession.h"

#include "BitmapGraphic.h"
#include "BoxGraphic.h"
#include "LineGraphic.h"
#include "MediaBuilder.h"
#include "MovieFrame.h"
#include "PieGraphic.h"
#include "PolygonGraphic.h"
#include "TempFolder.h"
#include "UserText.h"

#include <cmath>
#include <limits>

using namespace mexhost;
using namespace propertytest;

namespace {

// NaN marks a value to skip. Properties below keep their old value wherever a NaN element, row or
// id appears.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Colours as the captured picture reports them, compared with pixels of drawn shapes.
const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// Makes graphics for the property calls. Shapes and text go through index 2 with their type
// number, and the rest are made by handing a new object to add. Each helper returns the new id as
// a double, the form that indices 6 and 7 take.
class GraphicProperties : public PropertySession {
 protected:
  // A box, red outline and green fill, made as index 2 type 5 makes one.
  double box(uint32_t w = 40, uint32_t h = 40) {
    // The six colour values are the outline's red, green and blue, followed by the fill's.
    return scalar(ok(1, list(D(2), D(5), D({255, 0, 0, 0, 255, 0}), D({double(w), double(h)}), D(1))).out(0));
  }
  double text_object(const char* s) { return scalar(ok(1, list(D(2), D(9), S(s), D(1))).out(0)); }
  double pie() { return scalar(ok(1, list(D(2), D(7), D({255, 0, 0, 0, 255, 0}), D({40, 40}), D(0), D(90), D(1))).out(0)); }
  double polygon() {
    return scalar(ok(1, list(D(2), D(8), D({255, 0, 0, 0, 255, 0}), D({40, 40}), D({0, 1, 0}), D({0, 0, 1}), D(1))).out(0));
  }
  double line() { return double(add(new LineGraphic(LineGraphic::kLineList, 100, Color(255, 255, 0, 0), 1))); }
  double bitmap() { return double(add(new BitmapGraphic(Size(4, 2), 1))); }
  // Frames of 2 x 2 pixels in memory, 0.1 s each.
  double memory_movie() { return double(add(new MovieFrame(Size(2, 2), 0.1, 1))); }
};

// Four BGRA pixels per frame, one colour each frame.
Array frames_of(std::vector<uint32_t> colours) {
  // Each colour fills all four pixels of a 2 x 2 frame, with alpha set to 0xFF. Three colours give
  // 12 pixels, sent as a 1-by-48 uint8 array.
  std::vector<uint32_t> pixels;
  for (uint32_t c : colours)
    for (int k = 0; k < 4; ++k) pixels.push_back(0xFF000000u | c);
  return Numeric(mxUINT8_CLASS, 1, pixels.size() * 4, pixels.data());
}

// Pixel (x, y) of frame i of a w-by-h-by-3-by-n getbuffer array as 0xRRGGBB.
uint32_t buffer_pixel(const Array& a, size_t x, size_t y, size_t i) {
  const mwSize* d = mxGetDimensions(a.get());
  const uint8_t* p = static_cast<const uint8_t*>(mxGetData(a.get()));
  // Planes are w*h bytes each, red, then green, then blue, and frame i starts 3 planes further on.
  // For a 2 x 2 frame, pixel (1, 1) of frame 0 sits at 1 + 1*2 = 3, with green at 7 and blue at
  // 11.
  const size_t plane = d[0] * d[1], at = x + y * d[0] + 3 * plane * i;
  return uint32_t(p[at]) << 16 | uint32_t(p[at + plane]) << 8 | p[at + 2 * plane];
}

TEST_F(GraphicProperties, EachIdTakesItsElementOrRowAndTheLastOneRepeats) {
  open_subject();  // a sprite is active only with a screen to show it
  // The first three boxes of a fresh session get ids 1, 2 and 3, which the gets below use.
  std::vector<double> ids = {box(), box(), box()};
  // Rows is filled column by column, so the rows are (10, 10) and (20, 20). Id 3 has no row of its
  // own and repeats the last.
  EXPECT_EQ(set(ids, "origin", Rows(2, 2, {10, 20, 10, 20})), "");
  EXPECT_EQ(values(get(1, "origin")), (std::vector<double>{10, 10}));
  EXPECT_EQ(values(get(2, "origin")), (std::vector<double>{20, 20}));
  EXPECT_EQ(values(get(3, "origin")), (std::vector<double>{20, 20}));
  // A NaN row or element is skipped, and so is a NaN id.
  EXPECT_EQ(set({1, kNaN, 3}, "origin", Rows(3, 2, {kNaN, 0, 7, 5, 0, 7})), "");
  EXPECT_EQ(values(get(1, "origin")), (std::vector<double>{10, 10}));
  EXPECT_EQ(values(get(3, "origin")), (std::vector<double>{7, 7}));
  // A single row goes to every id.
  EXPECT_EQ(set(ids, "scale", Rows(1, 2, {2, 0.5})), "");
  EXPECT_EQ(values(get(3, "scale")), (std::vector<double>{2, 0.5}));
  // Id 2 gets NaN and keeps its angle of 0; id 3 repeats that NaN.
  EXPECT_EQ(set(ids, "angle", Row({30, kNaN})), "");
  EXPECT_EQ(values(get(1, "angle")), (std::vector<double>{30}));
  EXPECT_EQ(values(get(2, "angle")), (std::vector<double>{0}));
  // zorder: negative and NaN values leave it.
  EXPECT_EQ(set(ids, "zorder", Row({5, -1, kNaN})), "");
  EXPECT_EQ(values(get(1, "zorder")), (std::vector<double>{5}));
  EXPECT_EQ(values(get(2, "zorder")), (std::vector<double>{0}));
  EXPECT_EQ(values(get(3, "zorder")), (std::vector<double>{0}));
  // Logical [true false]: id 3 repeats the last value, false.
  mxArray* flags = mxCreateLogicalMatrix(1, 2);
  mxGetLogicals(flags)[0] = true;
  EXPECT_EQ(set(ids, "active", Array(flags)), "");
  EXPECT_TRUE(truth(get(1, "active")));
  EXPECT_FALSE(truth(get(2, "active")));
  EXPECT_FALSE(truth(get(3, "active")));
  // A false flag is still returned as a value, not as nothing.
  EXPECT_NE(get(3, "active"), nullptr);
}

TEST_F(GraphicProperties, UnknownNamesUnfittingNamesAndUnknownIdsChangeAndReturnNothing) {
  const double b = box(), l = line();
  // Names are matched case-sensitively, and only those the box's kind takes are applied. All five
  // return no error text and change nothing.
  for (const char* name : {"Origin", "nonsense", "startdegree", "text", "linetype"})
    EXPECT_EQ(set({b}, name, Row({1, 2})), "") << name;
  EXPECT_EQ(set({l}, "origin", Rows(1, 2, {5, 5})), "") << "lines have no origin";
  EXPECT_EQ(set({99}, "origin", Rows(1, 2, {5, 5})), "");
  // The box keeps its creation values: size 40 x 40 with origin (20, 20), its centre.
  EXPECT_EQ(values(get(b, "origin")), (std::vector<double>{20, 20}));
  EXPECT_EQ(values(get(b, "size")), (std::vector<double>{40, 40}));
  // Getting an unknown, unfitting or empty name, or an unknown id, returns no array rather than an
  // error.
  for (const char* name : {"ORIGIN", "text", "linetype", "getbuffer", ""}) EXPECT_EQ(get(b, name), nullptr) << name;
  EXPECT_EQ(get(l, "origin"), nullptr);
  EXPECT_EQ(get(99, "origin"), nullptr);
  // No name at all.
  EXPECT_EQ(ok(1, list(D(7), D(b))).out(0), nullptr);
}

TEST_F(GraphicProperties, ShapesTakeColoursSizesAnglesAndVertices) {
  const double b = box(), p = pie(), g = polygon();
  // Each case sets one property and reads one, which may differ from the one set, to show what a
  // set touches. Colours go in as 0 to 255 and come back as 0 to 1. A negative or NaN size leaves
  // the old size.
  struct Case {
    double id;
    const char* name;
    std::vector<double> value;
    const char* read;
    std::vector<double> expected;
  } cases[] = {
      {b, "edgecolor", {0, 0, 255}, "edgecolor", {0, 0, 1}},
      {b, "edgecolor", {0, 0, 255}, "facecolor", {0, 1, 0}},
      {b, "facecolor", {255, 0, 0}, "facecolor", {1, 0, 0}},
      {b, "color", {0, 255, 0}, "edgecolor", {0, 1, 0}},
      {b, "color", {0, 255, 0}, "facecolor", {0, 1, 0}},
      // None: the null pen and brush, opaque black.
      {b, "edgecolor", {-1, 0, 0}, "edgecolor", {0, 0, 0}},
      {b, "size", {50, 30}, "size", {50, 30}},
      {b, "size", {-5, 10}, "size", {50, 30}},
      {b, "size", {kNaN, 10}, "size", {50, 30}},
      {p, "startdegree", {45}, "startdegree", {45}},
      {p, "startdegree", {kNaN}, "startdegree", {45}},
      {p, "centerangle", {-120}, "centerangle", {-120}},
  };
  for (const Case& c : cases) {
    // Three values are sent as a 1-by-3 colour, two as a 1-by-2 size, and one as a scalar.
    const bool colour = c.value.size() == 3;
    EXPECT_EQ(set({c.id}, c.name, colour ? Rows(1, 3, c.value) : Rows(1, c.value.size() == 2 ? 2 : 1, c.value)), "")
        << c.name;
    EXPECT_EQ(values(get(c.id, c.read)), c.expected) << c.name << " read as " << c.read;
  }
  // Size 50 x 30 kept the centre (20, 20): left 20 - 25 = -5, top 20 - 15 = 5, right 45, bottom
  // 35.
  EXPECT_EQ(values(get(b, "rect")), (std::vector<double>{-5, 5, 45, 35})) << "50 x 30 about the old centre";
  EXPECT_EQ(get(b, "startdegree"), nullptr);
  // Vertices take an x row and a y row. Reading them back gives all x values, then all y values.
  EXPECT_EQ(set({g}, "vertex", Row({0, 1, 1, 0}), Row({0, 0, 1, 1})), "");
  EXPECT_EQ(values(get(g, "vertex")), (std::vector<double>{0, 1, 1, 0, 0, 0, 1, 1}));
  EXPECT_EQ(set({g}, "vertex", Row({0, 1}), Row({0})), "X & Y must have the same length.");
  EXPECT_EQ(set({g}, "vertex", Empty(), Empty()), "Vertex cannot be empty.");
  // Both refused sets left the four earlier vertices in place.
  EXPECT_EQ(values(get(g, "vertex")).size(), 8u);
}

TEST_F(GraphicProperties, ColourSetsOutlineAndFillEdgeColourOnlyTheOutline) {
  open_subject();
  const double a = box(), b = box();
  // Box a is centred at (60, 60) and box b at (200, 60). With 40 x 40 boxes, their left outlines
  // fall at x 40 and x 180, the pixels checked below.
  EXPECT_EQ(set({a, b}, "origin", Rows(2, 2, {60, 200, 60, 60})), "");
  EXPECT_EQ(set({a}, "color", Rows(1, 3, {0, 0, 255})), "");
  EXPECT_EQ(set({b}, "edgecolor", Rows(1, 3, {0, 0, 255})), "");
  draw();
  const Picture p = capture();
  EXPECT_EQ(p.at(40, 60), kBlue) << "outline of the coloured box";
  EXPECT_EQ(p.at(60, 60), kBlue) << "fill of the coloured box";
  EXPECT_EQ(p.at(180, 60), kBlue) << "outline of the edge-coloured box";
  EXPECT_EQ(p.at(200, 60), kGreen) << "its fill stays";
}

TEST_F(GraphicProperties, TextTakesItsColoursFontAndAlignment) {
  const double t = text_object("Hello");
  // A non-ASCII text comes back unchanged.
  EXPECT_EQ(set({t}, "text", S("Grüße")), "");
  EXPECT_EQ(text(get(t, "text")), "Grüße");
  EXPECT_EQ(set({t}, "fontface", S("Liberation Mono")), "");
  EXPECT_EQ(text(get(t, "fontface")), "Liberation Mono");
  EXPECT_EQ(set({t}, "fontsize", Row({20})), "");
  // A negative font size is ignored, so 20 stays.
  EXPECT_EQ(set({t}, "fontsize", Row({-3})), "");
  EXPECT_EQ(values(get(t, "fontsize")), (std::vector<double>{20}));
  EXPECT_EQ(set({t}, "color", Rows(1, 3, {255, 0, 0})), "");
  EXPECT_EQ(set({t}, "bgcolor", Rows(1, 3, {0, 0, 255})), "");
  EXPECT_EQ(set({t}, "color", Rows(1, 3, {kNaN, 0, 0})), "") << "none changes nothing";
  EXPECT_EQ(values(get(t, "color")), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(values(get(t, "bgcolor")), (std::vector<double>{0, 0, 1}));
  // Each style name sets that style alone, and fonttype returns the name with its number. The
  // numbers are single bits.
  const std::pair<const char*, int> styles[] = {{"bold", 1}, {"italic", 2}, {"underline", 4}, {"strikeout", 8}, {"normal", 0}};
  for (const auto& [style, number] : styles) {
    EXPECT_EQ(set({t}, style), "") << style;
    auto [name, value] = get2(t, "fonttype");
    EXPECT_EQ(text(name), style);
    EXPECT_EQ(values(value), (std::vector<double>{double(number)}));
  }
  // Style 3 (bold and italic together), set directly on the object, has no name, so fonttype
  // reports unknown with the number.
  object<UserText>(t).fontstyle(3, false);
  auto [bold_italic, three] = get2(t, "fonttype");
  EXPECT_EQ(text(bold_italic), "unknown");
  EXPECT_EQ(values(three), (std::vector<double>{3}));
  // Codes 1 to 3 have names on both axes. Code 7 has none, but it is stored and returned as given.
  const std::tuple<double, const char*, const char*> alignments[] = {
      {1, "left", "top"}, {2, "center", "middle"}, {3, "right", "bottom"}, {7, "unknown", "unknown"}};
  for (const auto& [a, h, v] : alignments) {
    EXPECT_EQ(set({t}, "halign", D(a)), "");
    EXPECT_EQ(set({t}, "valign", D(a)), "");
    auto [hname, hnumber] = get2(t, "halign");
    auto [vname, vnumber] = get2(t, "valign");
    EXPECT_EQ(text(hname), h);
    EXPECT_EQ(text(vname), v);
    EXPECT_EQ(values(hnumber), (std::vector<double>{a}));
    EXPECT_EQ(values(vnumber), (std::vector<double>{a}));
  }
  EXPECT_EQ(values(get(t, "size")).size(), 2u);
  EXPECT_EQ(values(get(t, "rect")).size(), 4u);
}

TEST_F(GraphicProperties, ABitmapTakesNewPixelsAndKeepsItsOrigin) {
  open_subject();
  const double b = bitmap();
  EXPECT_EQ(set({b}, "origin", Rows(1, 2, {100, 100})), "");
  // 2 x 2: red, green / blue, opaque white.
  const uint32_t pixels[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  // The first value is the new size. The pixels run row by row, with red and green on the top row,
  // as the drawing below checks.
  EXPECT_EQ(set({b}, "bitmap", D({2, 2}), Numeric(mxUINT32_CLASS, 1, 4, pixels)), "");
  EXPECT_EQ(values(get(b, "size")), (std::vector<double>{2, 2}));
  EXPECT_EQ(values(get(b, "origin")), (std::vector<double>{100, 100}));
  // The origin stays the centre: a 2 x 2 image at (100, 100) spans 99 to 101.
  EXPECT_EQ(values(get(b, "rect")), (std::vector<double>{99, 99, 101, 101}));
  draw();
  const Picture p = capture();
  EXPECT_EQ(p.at(99, 99), kRed);
  EXPECT_EQ(p.at(100, 99), kGreen);
  EXPECT_EQ(p.at(99, 100), kBlue);
  // Too few pixels for the size, or no size: refused, the image kept.
  for (std::vector<double> size : {std::vector<double>{3, 2}, {0, 2}, {-2, 2}})
    EXPECT_FALSE(set({b}, "bitmap", Row(size), Numeric(mxUINT32_CLASS, 1, 4, pixels)).empty()) << size[0];
  // The refused sets left the 2 x 2 image: 3 x 2 needs 6 pixels, and the others have a zero or
  // negative width.
  EXPECT_EQ(values(get(b, "size")), (std::vector<double>{2, 2}));
}

TEST_F(GraphicProperties, ALineTakesPointsItsTypeAndAnOpaqueColour) {
  open_subject();
  const double l = line();
  // Each column is a point (x, y): (10, 50) and (100, 50).
  const int32_t first[] = {10, 50, 100, 50};
  EXPECT_EQ(set({l}, "addpoint", Numeric(mxINT32_CLASS, 2, 2, first)), "");
  EXPECT_EQ(values(get(l, "size")), (std::vector<double>{2}));
  // Later points take the new colour, drawn and not dropped as see-through.
  EXPECT_EQ(set({l}, "color", Rows(1, 3, {0, 255, 0})), "");
  EXPECT_EQ(values(get(l, "color")), (std::vector<double>{0, 1, 0}));
  // A vertical segment from (100, 100) to (100, 150) in the new colour; the point (100, 120) lies
  // on it.
  const int32_t later[] = {100, 100, 100, 150};
  EXPECT_EQ(set({l}, "addpoint", Numeric(mxINT32_CLASS, 2, 2, later)), "");
  draw();
  EXPECT_EQ(capture().at(100, 120), kGreen);
  EXPECT_EQ(set({l}, "linetype", Row({1})), "");
  EXPECT_EQ(set({l}, "linetype", Row({2})), "");
  EXPECT_EQ(values(get(l, "linetype")), (std::vector<double>{1})) << "2 is ignored";
  // 0.7 is truncated to 0.
  EXPECT_EQ(set({l}, "linetype", Row({0.7})), "");
  EXPECT_EQ(values(get(l, "linetype")), (std::vector<double>{0}));
  EXPECT_EQ(set({l}, "clear"), "");
  EXPECT_EQ(values(get(l, "size")), (std::vector<double>{0}));
  // A 2-by-0 int32 array has no points and raises the property's text.
  EXPECT_EQ(set({l}, "addpoint", Numeric(mxINT32_CLASS, 2, 0)), "AddPoint cannot be empty.");
}

TEST_F(GraphicProperties, AMovieInMemoryTakesFramesAndGivesThemBack) {
  const double m = memory_movie();
  // Three frames: red, green, blue.
  EXPECT_EQ(set({m}, "addframe", frames_of({0xFF0000, 0x00FF00, 0x0000FF})), "");
  Array all = get(m, "getbuffer");
  ASSERT_EQ(mxGetNumberOfDimensions(all.get()), 4u);
  const mwSize* d = mxGetDimensions(all.get());
  // With no time given, getbuffer returns every frame as width by height by 3 by frame count.
  EXPECT_EQ((std::vector<size_t>{d[0], d[1], d[2], d[3]}), (std::vector<size_t>{2, 2, 3, 3}));
  EXPECT_EQ(buffer_pixel(all, 1, 1, 0), 0xFF0000u);
  EXPECT_EQ(buffer_pixel(all, 0, 1, 2), 0x0000FFu);
  // One frame at a time: trunc(t / 0.1), at most the last; a negative or
  // NaN time gives frame 0.
  const std::pair<double, uint32_t> times[] = {{0.15, 0x00FF00}, {99, 0x0000FF}, {-1, 0xFF0000}, {kNaN, 0xFF0000}};
  // 0.15 / 0.1 = 1.5 truncates to frame 1 (green). 99 / 0.1 = 990 is capped at frame 2 (blue).
  for (const auto& [t, colour] : times) {
    Array one = get(m, "getbuffer", D(t));
    // One frame is 2 x 2 x 3 = 12 bytes.
    ASSERT_EQ(mxGetNumberOfElements(one.get()), 12u) << t;
    EXPECT_EQ(buffer_pixel(one, 0, 0, 0), colour) << t;
  }
  EXPECT_EQ(set({m}, "timeperframe", Row({0.5})), "");
  // A zero speed is ignored, so 0.5 stays; likewise, -1 below leaves the next frame at 2.
  EXPECT_EQ(set({m}, "timeperframe", Row({0})), "");
  EXPECT_EQ(set({m}, "setnextframe", Row({2})), "");
  EXPECT_EQ(set({m}, "setnextframe", Row({-1})), "");
  EXPECT_EQ(set({m}, "looping", L(true)), "");
  EXPECT_EQ(values(get(m, "getnextframe")), (std::vector<double>{2}));
  EXPECT_TRUE(truth(get(m, "looping")));
  // Duration is the frame count times the time per frame: 3 x 0.5 = 1.5.
  EXPECT_EQ(values(get(m, "duration")), (std::vector<double>{1.5}));
  EXPECT_EQ(values(get(m, "size")), (std::vector<double>{2, 2}));
  Array info = get(m, "info");
  ASSERT_TRUE(info && mxIsStruct(info.get()));
  const char* fields[] = {"Active", "FrameByFrame", "Streaming", "Looping", "Size", "TotalFrames", "TimePerFrame",
                          "Duration", "DurationInRefreshCounts", "CurrentPosition", "BufferedFrames", "Origin"};
  // The info struct has exactly these 12 fields, in this order.
  ASSERT_EQ(mxGetNumberOfFields(info.get()), 12);
  for (int k = 0; k < 12; ++k) EXPECT_STREQ(mxGetFieldNameByNumber(info.get(), k), fields[k]);
  auto field = [&](const char* name) { return mexhost::doubles(mxGetField(info.get(), 0, name)); };
  EXPECT_EQ(field("TotalFrames"), (std::vector<double>{3}));
  EXPECT_EQ(field("TimePerFrame"), (std::vector<double>{0.5}));
  EXPECT_EQ(field("BufferedFrames"), (std::vector<double>{3}));
  EXPECT_EQ(field("DurationInRefreshCounts"), (std::vector<double>{0})) << "no subject screen";
  EXPECT_FALSE(mxIsLogicalScalarTrue(mxGetField(info.get(), 0, "Streaming")));
  EXPECT_TRUE(mxIsLogicalScalarTrue(mxGetField(info.get(), 0, "Looping")));
  // Paused and resumed; frame by frame it counts its frames.
  EXPECT_EQ(set({m}, "pause"), "");
  // The play state is read straight from the movie object.
  EXPECT_FALSE(object<MovieFrame>(m).playing());
  EXPECT_EQ(set({m}, "resume"), "");
  EXPECT_TRUE(object<MovieFrame>(m).playing());
  EXPECT_EQ(set({m}, "framebyframe"), "");
  EXPECT_TRUE(mxIsLogicalScalarTrue(mxGetField(get(m, "info").get(), 0, "FrameByFrame")));
  EXPECT_EQ(values(get(m, "currentposition")), (std::vector<double>{2}));
  EXPECT_EQ(set({m}, "resetinitframenum"), "");
  EXPECT_EQ(values(get(m, "getnextframe")), (std::vector<double>{0}));
  EXPECT_EQ(values(get(m, "initframe")), (std::vector<double>{18446744073709551615.0}));
  // Only uint8 frames.
  EXPECT_FALSE(set({m}, "addframe", Row({1, 2, 3, 4})).empty());
  // The refused double frames added nothing.
  EXPECT_EQ(mexhost::doubles(mxGetField(get(m, "info").get(), 0, "BufferedFrames")), (std::vector<double>{3}));
}

TEST_F(GraphicProperties, AStreamingMovieSeeksForOneFrameAndRefusesInMemoryOperations) {
  TempFolder folder;
  MediaBuilder::Movie spec;
  spec.width = 16;
  spec.height = 8;
  spec.frames = 10;
  const std::string path = folder.path("ten.avi");
  // A ten-frame 16 x 8 AVI is written to a temporary folder and then opened for streaming.
  ASSERT_TRUE(WriteFileBytes(path, MediaBuilder::Avi(spec)));
  const double s = double(add(new MovieFrame(path, 0.2, 1)));
  const double m = memory_movie();
  Array frame = get(s, "getbuffer", D(0.25));
  ASSERT_EQ(mxGetNumberOfElements(frame.get()), 16u * 8u * 3u);
  // The seek uses the file's rate: 0.25 x 25 = 6.25, so frame 6. The duration below is likewise 10
  // / 25 = 0.4, not anything built on the 0.2 given.
  EXPECT_EQ(MediaBuilder::FrameOf(buffer_pixel(frame, 3, 3, 0)), 6) << "0.25 s at 25 frames a second";
  EXPECT_TRUE(mxIsLogicalScalarTrue(mxGetField(get(s, "info").get(), 0, "Streaming")));
  EXPECT_EQ(values(get(s, "duration")), (std::vector<double>{0.4}));
  // An error stops the list: the movie before keeps its new speed.
  const double after = memory_movie();
  // The ids are handled in order: m changes, s raises the error, and after is never reached.
  EXPECT_EQ(set({m, s, after}, "timeperframe", Row({0.25})), "You can't change the play speed of streaming movies.");
  EXPECT_EQ(mexhost::doubles(mxGetField(get(m, "info").get(), 0, "TimePerFrame")), (std::vector<double>{0.25}));
  EXPECT_EQ(mexhost::doubles(mxGetField(get(after, "info").get(), 0, "TimePerFrame")), (std::vector<double>{0.1}));
}

TEST_F(GraphicProperties, EmptyValuesRaiseTheirPropertysText) {
  const double b = box(), p = pie(), t = text_object("x"), l = line(), m = memory_movie();
  // Each empty value raises its property's own text; bgcolor shares the colour text.
  const std::tuple<double, const char*, const char*> cases[] = {
      {b, "active", "Active cannot be empty."},
      {b, "origin", "Origin cannot be empty."},
      {b, "scale", "Scale cannot be empty."},
      {b, "angle", "Angle cannot be empty."},
      {b, "zorder", "zorder cannot be empty."},
      {b, "size", "Size cannot be empty."},
      {b, "color", "Color cannot be empty."},
      {p, "startdegree", "StartDegree cannot be empty."},
      {p, "centerangle", "CenterAngle cannot be empty."},
      {t, "fontsize", "FontSize cannot be empty."},
      {t, "bgcolor", "Color cannot be empty."},
      {l, "linetype", "LineType cannot be empty."},
      {l, "addpoint", "AddPoint cannot be empty."},  // [] is a double, not int32
      {m, "seek", "Seek cannot be empty."},
      {m, "looping", "Looping cannot be empty."},
      {m, "setnextframe", "SetNextFrame cannot be empty."},
      {m, "timeperframe", "TimePerFrame cannot be empty."},
  };
  for (const auto& [id, name, message] : cases) EXPECT_EQ(set({id}, name, Empty()), message) << name;
  // A value of the wrong width is refused with the shape it must have.
  EXPECT_EQ(set({b}, "origin", Row({1, 2, 3})), "Origin must be n-by-2.");
  EXPECT_EQ(set({b}, "scale", Rows(2, 1, {1, 2})), "Scale must be n-by-2.");
  EXPECT_EQ(set({b}, "size", Row({1, 2, 3})), "Size must be n-by-2.");
  EXPECT_EQ(set({b}, "color", Row({1, 2})), "Color must be n-by-3.");
  // A name that no object of the list takes never reads the value.
  EXPECT_EQ(set({b}, "seek", Empty()), "");
}

}  // namespace
