// Bitmaps from files and pixels, and line trails, drawn on a real device and
// read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BitmapGraphic.h"
#include "LineGraphic.h"
#include "MediaBuilder.h"
#include "ObjectRef.h"
#include "ScreenFixture.h"
#include "ScriptedScreen.h"
#include "TempFolder.h"
#include "pictor_error.h"

namespace {

// Colours are 0xAARRGGBB, so each constant is fully opaque; Near below builds its expected colour
// the same way from a bare 0xRRGGBB.
constexpr uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// Compares only red, green and blue, each within the tolerance, and ignores alpha; with tolerance
// 3, a JPEG red read back as (253, 2, 0) still counts as 0xFF0000.
bool Near(Color a, uint32_t rgb, int tolerance) {
  Color b(0xFF000000u | rgb);
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class ImageTest : public ScreenFixture {
protected:
  // Clears, draws every graphic the engine holds inside one scene, then reads the back buffer;
  // `refresh` is handed through to the engine's Draw.
  Picture DrawAndCapture(Drawable* screen, uint64_t refresh = 0) {
    screen->clear();
    screen->beginscene();
    engine->Draw(screen, refresh);
    screen->endscene();
    return Capture(screen);
  }
  // Returns the same pointer it gave the engine, so a test can keep configuring the graphic after
  // adding it.
  template <typename G>
  G* Add(G* graphic) {
    engine->AddGraphic(graphic);
    return graphic;
  }
  TempFolder folder;
};

using MB = MediaBuilder;

}  // namespace

// Each file kind is written to the temp folder and loaded in turn, so that bottom-up and top-down
// BMP rows, PNG and JPEG decoding all have to put red on top at the same screen rectangle.
TEST_F(ImageTest, BitmapsFromEveryFileKindLandAtTheirRectTheRightWayUp) {
  Drawable* subject = OpenSubject(Rect(0, 0, 200, 120), Color(kGreen));
  ASSERT_NE(subject->device(), nullptr);
  // 32 x 32, red over blue: whole 16 x 16 blocks of one colour, so JPEG
  // keeps them within a few levels even with its colour at half resolution.
  const MB::Image image = MB::RedOverBlue(32, 32);
  // Lossless formats must come back exact; only JPEG gets a per-channel tolerance.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int tolerance;
  } cases[] = {
      {"bottomup.bmp", MB::Bmp(image, 24), 0},
      {"topdown.bmp", MB::Bmp(image, 32, true), 0},
      {"image.png", MB::Png(image), 0},
      {"image.jpg", MB::Jpeg(image), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = folder.path(c.name);
    ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    ObjectRef<BitmapGraphic> bitmap(Add(new BitmapGraphic(path, false, Color(0u), kOnSubject)));
    EXPECT_EQ(bitmap->imagesize(), Size(32, 32));
    EXPECT_EQ(bitmap->filename(), path);
    EXPECT_EQ(bitmap->rect(), Rect(0, 0, 32, 32));
    // The origin starts at the image's centre: 32 / 2 = 16 on each axis.
    EXPECT_EQ(bitmap->origin(), Point(16, 16));
    bitmap->origin(Point(100, 60), true);
    // Moving the origin to (100, 60) moves the rectangle by the same amount: 100 - 16 = 84 and 60
    // - 16 = 44, with right and bottom exclusive at 116 and 76.
    EXPECT_EQ(bitmap->rect(), Rect(84, 44, 116, 76));
    Picture p = DrawAndCapture(subject);
    // Red fills rows 44 to 59 and blue fills rows 60 to 75, so these four pixels are the outermost
    // corners of each half.
    EXPECT_TRUE(Near(p.at(84, 44), 0xFF0000, c.tolerance)) << std::hex << p.at(84, 44).value();
    EXPECT_TRUE(Near(p.at(115, 59), 0xFF0000, c.tolerance));
    EXPECT_TRUE(Near(p.at(84, 60), 0x0000FF, c.tolerance));
    EXPECT_TRUE(Near(p.at(115, 75), 0x0000FF, c.tolerance));
    // Each point lies one pixel beyond an edge of the rectangle and must still show the
    // background.
    for (Point outside : {Point(83, 60), Point(116, 60), Point(100, 43), Point(100, 76)})
      EXPECT_EQ(p.at(outside.x, outside.y), Color(kGreen)) << outside.x << "," << outside.y;
    // The bitmap added in this pass is the only graphic, so removing index 0 leaves the next case
    // drawing alone.
    engine->DeleteGraphic(0);
  }
}

TEST_F(ImageTest, APixelBitmapPlacesByItsOriginAndGivesItsPixelsBack) {
  Drawable* subject = OpenSubject(Rect(0, 0, 200, 200), Color(kGreen));
  std::vector<uint32_t> pixels(10 * 6, kRed);
  pixels[0] = 0xFF123456;  // the key, top left
  ObjectRef<BitmapGraphic> bitmap(Add(new BitmapGraphic(Size(10, 6), pixels.data(), Color(0xFF123456u), kOnSubject)));
  // The default origin is half of 10 x 6, so placing it at (100, 100) gives columns 95 to 104 and
  // rows 97 to 102.
  EXPECT_EQ(bitmap->origin(), Point(5, 3));
  bitmap->origin(Point(100, 100), true);
  EXPECT_EQ(bitmap->rect(), Rect(95, 97, 105, 103));
  Picture p = DrawAndCapture(subject);
  EXPECT_EQ(p.at(95, 97), Color(kGreen)) << "the key pixel is transparent";
  EXPECT_EQ(p.at(96, 97), Color(kRed));
  EXPECT_EQ(p.at(104, 102), Color(kRed));
  // One pixel past the right edge and one past the bottom edge.
  EXPECT_EQ(p.at(105, 100), Color(kGreen));
  EXPECT_EQ(p.at(100, 103), Color(kGreen));

  // Pixels of every value come back as they went in.
  std::vector<uint32_t> input(37 * 23);
  // A spread of opaque values, so a round trip that lost or swapped a channel would change some
  // pixel.
  for (size_t i = 0; i < input.size(); ++i) input[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  // Every input pixel has alpha 0xFF, so the key 0x01000000 matches none of them and pixels() must
  // return the input unchanged.
  ObjectRef<BitmapGraphic> odd(Add(new BitmapGraphic(Size(37, 23), input.data(), Color(0x01000000u), kOnSubject)));
  EXPECT_EQ(odd->pixels(), input);
  odd->setpixels(Size(37, 23), std::vector<uint32_t>(37 * 23, kBlue).data());
  EXPECT_EQ(odd->pixels(), std::vector<uint32_t>(37 * 23, kBlue));
  // Without a subject quad there is nothing to read.
  ObjectRef<BitmapGraphic> nowhere(Add(new BitmapGraphic(Size(4, 4), input.data(), Color(0u), kOnControlMapped)));
  EXPECT_TRUE(nowhere->pixels().empty());
}

TEST_F(ImageTest, AFileKeyMakesItsColourTransparentAndTheZeroKeyKeepsBlack) {
  Drawable* subject = OpenSubject(Rect(0, 0, 100, 100), Color(kGreen));
  MB::Image image = MB::Solid(8, 8, 0x000000);
  // Pixels are stored row by row, so the first eight entries make up the top row.
  for (uint32_t x = 0; x < 8; ++x) image.pixels[x] = 0xFFFF0000u;  // the top row red
  const std::string path = folder.path("key.bmp");
  ASSERT_TRUE(WriteFileBytes(path, MB::Bmp(image)));
  // Scripts pass keys as colours without alpha: red with alpha 0.
  ObjectRef<BitmapGraphic> keyed(Add(new BitmapGraphic(path, false, Color(0, 255, 0, 0), kOnSubject)));
  keyed->origin(Point(20, 20), true);
  ObjectRef<BitmapGraphic> unkeyed(Add(new BitmapGraphic(path, false, Color(0, 0, 0, 0), kOnSubject)));
  unkeyed->origin(Point(60, 20), true);
  Picture p = DrawAndCapture(subject);
  // The keyed bitmap centred on (20, 20) spans 16 to 23, so row 16 is its red row and row 18 is
  // black.
  EXPECT_EQ(p.at(18, 16), Color(kGreen)) << "the red row is keyed out";
  EXPECT_EQ(p.at(18, 18), Color(0xFF000000u));
  // The unkeyed copy spans columns 56 to 63, so column 58 falls inside it.
  EXPECT_EQ(p.at(58, 16), Color(kRed));
  EXPECT_EQ(p.at(58, 18), Color(0xFF000000u)) << "black stays opaque without a key";
}

TEST_F(ImageTest, GrayImagesTakeAnEightBitTextureWhenTheDeviceOffersOne) {
  Drawable* subject = OpenSubject(Rect(0, 0, 100, 100), Color(kGreen));
  const std::string path = folder.path("gray.png");
  ASSERT_TRUE(WriteFileBytes(path, MB::Png(MB::Solid(6, 4, 0x404040))));
  ObjectRef<BitmapGraphic> gray(Add(new BitmapGraphic(path, true, Color(0u), kOnSubject)));
  // The format the device offers for a gray image must be the one the texture actually got.
  const D3DFORMAT offered = gray->subjectquad()->chooseformat();
  ASSERT_NE(offered, D3DFMT_UNKNOWN) << "Direct3D here offers L8";
  EXPECT_EQ(gray->subjectquad()->format(), offered);
  // The 6 x 4 gray image comes back as 24 opaque pixels.
  EXPECT_EQ(gray->pixels(), std::vector<uint32_t>(24, 0xFF404040u));
  Picture p = DrawAndCapture(subject);
  EXPECT_EQ(p.at(2, 2), Color(0xFF404040u));
}

TEST_F(ImageTest, AnUnreadableFileRaisesItsErrorAndLeavesNoTexture) {
  OpenSubject(Rect(0, 0, 100, 100));
  const std::string good = folder.path("good.bmp"), bad = folder.path("bad.bmp");
  ASSERT_TRUE(WriteFileBytes(good, MB::Bmp(MB::Solid(4, 4, 0xFF0000))));
  ASSERT_TRUE(WriteFileBytes(bad, MB::Garbage(300)));
  // A garbage file and a missing file must each throw an error whose text names the path.
  for (const std::string& path : {bad, folder.path("missing.png")}) {
    try {
      BitmapGraphic bitmap(path, false, Color(0u), kOnSubject);
      ADD_FAILURE() << path << " loaded";
    } catch (const pictor_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // A bitmap that held an image holds none after a failed load.
  ObjectRef<BitmapGraphic> bitmap(Add(new BitmapGraphic(good, false, Color(0u), kOnSubject)));
  ASSERT_NE(bitmap->subjectquad()->texture(), nullptr);
  // Reloading an existing bitmap from a bad file must throw and drop the texture it held.
  EXPECT_THROW(bitmap->load(bad, false, Color(0u)), pictor_error);
  EXPECT_EQ(bitmap->subjectquad()->texture(), nullptr);
}

namespace {

std::unique_ptr<Drawable> MakeScripted(IDirect3D9* d3d) {
  auto screen = std::make_unique<ScriptedScreen>(d3d);
  screen->scripted = true;  // a measurement at once
  return screen;
}

}  // namespace

TEST_F(ImageTest, ABitmapAndATrailLookTheSameAfterADeviceReset) {
  // OpenSubject now builds a ScriptedScreen; Restore puts the default maker back even when an
  // ASSERT ends the test early.
  pictor::SetScreenMaker(&MakeScripted);
  struct Restore {
    ~Restore() { pictor::SetScreenMaker(nullptr); }
  } restore;
  auto* subject = dynamic_cast<ScriptedScreen*>(OpenSubject(Rect(0, 0, 160, 120), Color(kGreen)));
  ASSERT_NE(subject, nullptr);
  ASSERT_NE(subject->device(), nullptr);
  subject->scripted = false;
  std::vector<uint32_t> pixels(20 * 20, kRed);
  Add(new BitmapGraphic(Size(20, 20), pixels.data(), Color(0u), kOnSubject))->origin(Point(30, 30), true);
  LineGraphic* trail = Add(new LineGraphic(LineGraphic::kLineStrip, 3, Color(kBlue), kOnSubject));
  const Point points[] = {{60, 10}, {150, 10}, {150, 100}, {60, 100}, {60, 50}};
  // The strip keeps only three points, (150,100), (60,100) and (60,50), so just the bottom edge
  // and the lower left edge remain.
  trail->addpoint(5, points);  // wrapped: the last three points
  const Picture before = DrawAndCapture(subject);

  // The present reports a lost device, and the cooperative checks then report lost and not-reset,
  // which drives the client through exactly one real Reset.
  subject->presentresults = {D3DERR_DEVICELOST};
  subject->cooperative = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  subject->present();
  ASSERT_EQ(subject->realResets, 1) << "every default-pool resource was let go before the Reset";
  ASSERT_NE(trail->subjectline()->vertexbuffer(), nullptr);
  const Picture after = DrawAndCapture(subject);
  // The whole image, not only sampled pixels, must match after the reset.
  EXPECT_EQ(after.planes, before.planes);
  EXPECT_EQ(before.at(30, 30), Color(kRed));
  auto blueNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (before.at(x + dx, y + dy) == Color(kBlue)) return true;
    return false;
  };
  EXPECT_TRUE(blueNear(100, 100)) << "the trail's newer segments";
  EXPECT_TRUE(blueNear(60, 75));
  // (100,10) on the top edge and (150,55) on the right edge lie on segments dropped by the wrap.
  EXPECT_FALSE(blueNear(100, 10)) << "the older segments are gone";
  EXPECT_FALSE(blueNear(150, 55));
}
