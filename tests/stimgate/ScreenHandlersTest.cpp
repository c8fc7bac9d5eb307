// Indices 0 and 1 through the MATLAB test host: the display adapters, and
// opening, querying, moving, colouring, capturing and closing the screens.
#include "StimulusSession.h"

#include <cmath>
#include <limits>
#include <regex>
#include <string>

using namespace mexhost;
using namespace gatewayfake;

namespace {

// Used as an adapter index and as a refresh rate.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds nothing to StimulusSession; it only names the suite.
class Screens : public StimulusSession {};

// Names come in the struct's own field order, so the comparisons below also fix that order.
std::vector<std::string> field_names(const mxArray* s) {
  std::vector<std::string> names;
  for (int k = 0; k < mxGetNumberOfFields(s); ++k) names.push_back(mxGetFieldNameByNumber(s, k));
  return names;
}

// Reads element 0 only; mxGetField gives null for a name the struct lacks.
const mxArray* field(const mxArray* s, const char* name) { return mxGetField(s, 0, name); }

// Index 0 on the host's one adapter. Code 1 counts the adapters, 2 gives the mode, 3 the monitor
// rect and 4 an identifier struct. That struct's DeviceIdentifier is braced, upper-case hex in
// 8-4-4-4-12 groups.
TEST_F(Screens, AdapterCountModeMonitorAndIdentifier) {
  EXPECT_EQ(scalar(ok(1, {D(0), D(1)}).out(0)), 1.0);
  CallResult mode = ok(3, {D(0), D(2), D(0)});
  EXPECT_EQ(scalar(mode.out(0)), 1280.0);
  EXPECT_EQ(scalar(mode.out(1)), 1024.0);
  EXPECT_EQ(doubles(ok(1, {D(0), D(3), D(0)}).out(0)), (std::vector<double>{0, 0, 1280, 1024}));

  CallResult id = ok(1, {D(0), D(4), D(0)});
  const mxArray* s = id.out(0);
  ASSERT_TRUE(mxIsStruct(s));
  EXPECT_EQ(field_names(s), (std::vector<std::string>{"Driver", "Description", "DeviceName", "DriverVersion", "VendorId",
                                                      "DeviceId", "SubSysId", "Revision", "DeviceIdentifier",
                                                      "WHQLLevel"}));
  EXPECT_FALSE(text(field(s, "Description")).empty());
  EXPECT_TRUE(std::regex_match(text(field(s, "DeviceIdentifier")),
                               std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")));
}

TEST_F(Screens, AMissingAdapterGivesZerosNotWhatWasLeftUnwritten) {
  // Fill the stack the handler will use with something that is not zero.
  ok(1, {D(0), D(4), D(0)});
  // None of 5, -1 or NaN names adapter 0. Each code must therefore answer with zeros, an empty
  // description and an identifier of zero digits.
  for (double adapter : {5.0, -1.0, kNaN}) {
    CallResult mode = ok(3, {D(0), D(2), D(adapter)});
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(scalar(mode.out(k)), 0.0) << adapter << " output " << k;
    EXPECT_EQ(doubles(ok(1, {D(0), D(3), D(adapter)}).out(0)), (std::vector<double>{0, 0, 0, 0})) << adapter;
    CallResult id = ok(1, {D(0), D(4), D(adapter)});
    EXPECT_EQ(text(field(id.out(0), "Description")), "") << adapter;
    EXPECT_EQ(scalar(field(id.out(0), "VendorId")), 0.0) << adapter;
    EXPECT_EQ(text(field(id.out(0), "DeviceIdentifier")), "{00000000-0000-0000-0000-000000000000}") << adapter;
  }
}

TEST_F(Screens, SubjectScreenOpensWindowedAndDescribesItself) {
  // Code 3 reads false before the open and again after code 2, and true only between them.
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(1), D(3)}).out(0)));
  // The rect (10, 20)-(330, 260) is 320 × 240, the size the capture must report below.
  open_subject(10, 20, 330, 260, {30, 60, 90});
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(1), D(3)}).out(0)));

  CallResult info = ok(1, {D(1), D(201), D(1)});
  const mxArray* s = info.out(0);
  ASSERT_TRUE(mxIsStruct(s));
  EXPECT_EQ(field_names(s), (std::vector<std::string>{"Device", "RefreshRate", "FrameLength", "Rect", "Color",
                                                      "VBlankLength", "ScanLine", "Show"}));
  EXPECT_EQ(scalar(field(s, "Device")), 1.0);
  const double rate = scalar(field(s, "RefreshRate"));
  EXPECT_GT(rate, 0.0);
  // Exactly: opening a screen leaves the host's floating-point precision
  // alone (32-bit code hands doubles back through the x87 unit).
  EXPECT_DOUBLE_EQ(scalar(field(s, "FrameLength")), 1000.0 / rate);
  EXPECT_EQ(doubles(field(s, "Rect")), (std::vector<double>{10, 20, 330, 260}));
  // Colours given in 0-255 come back as fractions of 255.
  EXPECT_EQ(doubles(field(s, "Color")), (std::vector<double>{30 / 255.0, 60 / 255.0, 90 / 255.0}));
  EXPECT_GT(scalar(field(s, "VBlankLength")), 0.0);
  EXPECT_LE(scalar(field(s, "VBlankLength")), 1.0);
  EXPECT_EQ(mxGetNumberOfElements(field(s, "ScanLine")), 2u);
  EXPECT_TRUE(mxIsLogicalScalarTrue(field(s, "Show")));
  // Code 208 must report the same rate as the RefreshRate field.
  EXPECT_EQ(scalar(ok(1, {D(1), D(208), D(1)}).out(0)), rate);

  // The back buffer, cleared to the screen's colour.
  Picture p = capture(1);
  ASSERT_EQ(p.height, 240u);
  ASSERT_EQ(p.width, 320u);
  // (0, 0) and (319, 239) are the first and last pixels of the 320 × 240 buffer.
  EXPECT_EQ(p.at(0, 0), (Rgb{30, 60, 90}));
  EXPECT_EQ(p.at(319, 239), (Rgb{30, 60, 90}));

  // The raster, its waits and the message pump answer.
  CallResult raster = ok(2, {D(1), D(206), D(1)});
  EXPECT_TRUE(mxIsLogical(raster.out(0)));
  EXPECT_TRUE(mxIsDouble(raster.out(1)));
  // These calls only have to succeed; their effects are not read.
  ok(0, {D(1), D(207), L(true), D(1)});
  ok(0, {D(1), D(207), L(false), D(1)});
  ok(0, {D(1), D(210), D(1)});
  ok(0, {D(1), D(209), L(false)});

  ok(0, {D(1), D(2)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(1), D(3)}).out(0)));
}

TEST_F(Screens, OneAdapterAndFullScreenGiveTheGivenRectOnAdapterZero) {
  // Adapter 5 does not exist on a one-adapter host, yet the screen reports Device 1 and the rect
  // as given. 240 − 40 by 180 − 30 gives the 200 × 150 capture.
  ok(0, {D(1), D(1), D(5), D({0, 0, 0}), D({40, 30, 240, 180}), L(false)});
  CallResult info = ok(1, {D(1), D(201), D(1)});
  EXPECT_EQ(scalar(field(info.out(0), "Device")), 1.0);
  EXPECT_EQ(doubles(field(info.out(0), "Rect")), (std::vector<double>{40, 30, 240, 180}));
  Picture p = capture(1);
  EXPECT_EQ(p.width, 200u);
  EXPECT_EQ(p.height, 150u);
}

TEST_F(Screens, ControlScreenMovesZoomsShowsAndClearsAroundItsViewport) {
  // Before a subject screen exists, the control rect and info are empty, and code 101 is refused
  // with a fixed message.
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(104)}).out(0)));
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(201), D(2)}).out(0)));
  EXPECT_EQ(fails(0, {D(1), D(101), D(0), D({0, 0, 0}), D({400, 0, 560, 240})}),
            "You can't create the control screen without the subject screen.");
  open_subject(0, 0, 320, 240, {200, 0, 0});
  open_control(400, 0, 560, 240, {0, 0, 200});
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(1), D(103)}).out(0)));
  EXPECT_EQ(doubles(ok(1, {D(1), D(104)}).out(0)), (std::vector<double>{400, 0, 560, 240}));

  CallResult info = ok(1, {D(1), D(201), D(2)});
  // Nine fields, one more than the subject's eight, with Zoom among them.
  EXPECT_EQ(field_names(info.out(0)).size(), 9u);
  EXPECT_EQ(scalar(field(info.out(0), "Zoom")), 1.0);

  // A 160 x 240 window shows the 4:3 subject in 160 x 120 at top 60.
  Picture p = capture(2);
  // The window is 560 − 400 = 160 wide. 320 × 240 scaled to that width is 120 high, so the top
  // band is (240 − 120) / 2 = 60 deep. y 30 therefore falls in that band, in the control colour,
  // and y 120 in the subject's red.
  ASSERT_EQ(p.width, 160u);
  EXPECT_EQ(p.at(80, 30), (Rgb{0, 0, 200}));
  EXPECT_EQ(p.at(80, 120), (Rgb{200, 0, 0}));
  // Code 108 paints the bands around the viewport only.
  ok(0, {D(1), D(108), D({0, 90, 0})});
  p = capture(2);
  EXPECT_EQ(p.at(80, 30), (Rgb{0, 90, 0}));
  // The bottom band starts at 60 + 120 = 180, so y 200 lies in it.
  EXPECT_EQ(p.at(80, 200), (Rgb{0, 90, 0}));
  EXPECT_EQ(p.at(80, 120), (Rgb{200, 0, 0}));
  // With no colour given, 108 paints the bands in the control screen's own colour again.
  ok(0, {D(1), D(108)});
  EXPECT_EQ(capture(2).at(80, 30), (Rgb{0, 0, 200}));

  ok(0, {D(1), D(105), D({300, 10, 620, 250})});
  EXPECT_EQ(doubles(ok(1, {D(1), D(104)}).out(0)), (std::vector<double>{300, 10, 620, 250}));
  // A zero-width rect, (0, 0)-(0, 10), is refused with this message.
  EXPECT_EQ(fails(0, {D(1), D(105), D({0, 0, 0, 10})}), "Not a valid new position!");
  ok(0, {D(1), D(106), D(0.5)});
  EXPECT_EQ(scalar(field(ok(1, {D(1), D(201), D(2)}).out(0), "Zoom")), 0.5);
  // 107 with false hides the window, and 205 with three trues shows it again, as the Show field
  // records.
  ok(0, {D(1), D(107), L(false)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(field(ok(1, {D(1), D(201), D(2)}).out(0), "Show")));
  ok(0, {D(1), D(205), L(true), L(true), L(true)});
  EXPECT_TRUE(mxIsLogicalScalarTrue(field(ok(1, {D(1), D(201), D(2)}).out(0), "Show")));

  // After code 102 the control screen is gone, so 103 reads false and a zoom is refused.
  ok(0, {D(1), D(102)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(1), D(103)}).out(0)));
  EXPECT_EQ(fails(0, {D(1), D(106), D(2)}), "Control screen does not exist!");
}

TEST_F(Screens, ColoursGoToTheFlaggedScreensWithOrWithoutAClear) {
  open_subject(0, 0, 64, 48, {10, 10, 10});
  // 203 sets the colour only: the back buffer keeps the old one.
  ok(0, {D(1), D(203), D(1), D({0, 100, 0})});
  EXPECT_EQ(capture(1).at(5, 5), (Rgb{10, 10, 10}));
  // 100 comes back as 100/255.
  EXPECT_EQ(doubles(field(ok(1, {D(1), D(201), D(1)}).out(0), "Color")),
            (std::vector<double>{0, 100 / 255.0, 0}));
  // 202 with an empty colour clears to the colour set before.
  ok(0, {D(1), D(202), D(1), Empty()});
  EXPECT_EQ(capture(1).at(5, 5), (Rgb{0, 100, 0}));
  // An explicit colour clears to it at once.
  ok(0, {D(1), D(202), D(1), D({1, 2, 3})});
  EXPECT_EQ(capture(1).at(5, 5), (Rgb{1, 2, 3}));
  // Flag 2 alone leaves the subject screen as it was.
  ok(0, {D(1), D(202), D(2), D({9, 9, 9})});
  EXPECT_EQ(capture(1).at(5, 5), (Rgb{1, 2, 3}));
}

TEST_F(Screens, WithoutScreensQueriesGiveEmptyAndZero) {
  // Every code here must succeed with no screen open: the queries give empty or zero, and the rest
  // do nothing.
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(201), D(1)}).out(0)));
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(204), D(1)}).out(0)));
  CallResult raster = ok(2, {D(1), D(206), D(2)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(raster.out(0)));
  EXPECT_EQ(scalar(raster.out(1)), 0.0);
  EXPECT_EQ(scalar(ok(1, {D(1), D(208), D(1)}).out(0)), 0.0);
  ok(0, {D(1), D(207), L(true), D(1)});
  ok(0, {D(1), D(210), D(2)});
  ok(0, {D(1), D(209), L(true)});
  ok(0, {D(1), D(107), L(true)});
  ok(0, {D(1), D(108)});
  // Unknown codes and codes above 301 do nothing.
  ok(0, {D(1), D(302)});
  ok(0, {D(1), D(-1)});
}

TEST_F(Screens, SimulatedScreensFitTheControlViewportToTheSubjectAspect) {
  // The subject is 1920 × 1080 at 60 Hz with no device to capture, and the control screen is 800 ×
  // 600.
  ok(0, {D(1), D(301), D({1920, 1080}), D({255, 0, 0}), D({0, 0, 800, 600}), D({0, 0, 255}), D(60)});
  CallResult info = ok(1, {D(1), D(201), D(1)});
  EXPECT_EQ(scalar(field(info.out(0), "RefreshRate")), 60.0);
  EXPECT_EQ(doubles(field(info.out(0), "Rect")), (std::vector<double>{0, 0, 1920, 1080}));
  EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(204), D(1)}).out(0))) << "the subject has no device to capture";
  // 800 x 450 at top 75.
  Picture p = capture(2);
  // 800 × 1080 / 1920 = 450 high, and (600 − 450) / 2 = 75. Rows 75 through 524 are therefore red,
  // and rows 74 and 525 are the control blue.
  EXPECT_EQ(p.at(400, 74), (Rgb{0, 0, 255}));
  EXPECT_EQ(p.at(400, 75), (Rgb{255, 0, 0}));
  EXPECT_EQ(p.at(400, 524), (Rgb{255, 0, 0}));
  EXPECT_EQ(p.at(400, 525), (Rgb{0, 0, 255}));
}

TEST_F(Screens, SimulatedScreensRefuseARateThatIsNotPositiveAndFinite) {
  // Each rate must be refused. The fixture is not reset between rates, so each pass also checks
  // that no earlier pass left a control screen behind.
  for (double rate : {0.0, -60.0, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(
        refuses_input(0, {D(1), D(301), D({640, 480}), D({0, 0, 0}), D({0, 0, 320, 240}), D({0, 0, 0}), D(rate)})
            .empty())
        << rate;
    EXPECT_TRUE(mxIsEmpty(ok(1, {D(1), D(201), D(2)}).out(0))) << "no screen was made at " << rate;
  }
}

}  // namespace
