// Sprites and quads drawn on a real device and read back from the back buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3dQuad.h"
#include "ScreenFixture.h"
#include "ScriptedScreen.h"
#include "SpriteGraphic.h"
#include "TempFolder.h"

namespace {

// A sprite of given pixels at a destination rect: the smallest concrete
// sprite, built like the bitmap class builds its quads.
class TestSprite : public SpriteGraphic {
public:
  // The same pixels go into whichever of the two quads exist, with the key colour made
  // transparent. Marking the sprite dirty and rebuilding places them before any draw.
  TestSprite(int screens, Rect r, Size image, const std::vector<uint32_t>& pixels, uint32_t key)
      : SpriteGraphic(kBitmapKind, screens, true), rect_(r), image_(image) {
    if (subjectQuad_) subjectQuad_->setkeyedpixels(image, pixels.data(), key);
    if (controlQuad_) controlQuad_->setkeyedpixels(image, pixels.data(), key);
    dirty_ = true;
    rebuild();
  }
  Rect rect() override { return rect_; }
  // The source rect is the whole image, so placequads maps all of it onto rect().
  void rebuild() override { placequads(Rect(0, 0, int32_t(image_.width), int32_t(image_.height))); }
  // An inactive sprite draws nothing, and a pending change rebuilds first. The control screen gets
  // the control quad and any other screen the subject quad.
  void draw(Drawable* screen, uint64_t) override {
    if (!isactive()) return;
    if (dirty_) rebuild();
    D3dQuad* q = screen == pictor::ControlScreen() ? controlQuad_.get() : subjectQuad_.get();
    if (q) q->draw();
  }

private:
  Rect rect_;
  Size image_;
};

// Opaque ARGB colours with alpha in the top byte.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// 64 x 64: left half red, right half blue, one key-coloured pixel at (5, 5).
std::vector<uint32_t> HalvesImage(uint32_t key) {
  std::vector<uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) px[y * 64 + x] = x < 32 ? kRed : kBlue;
  px[5 * 64 + 5] = key;
  return px;
}

class QuadTest : public ScreenFixture {
protected:
  // Clears, draws the one graphic inside a scene and reads back the back buffer, so only that
  // graphic and the clear colour can appear.
  Picture DrawAndCapture(Drawable* screen, Graphic& g) {
    screen->clear();
    screen->beginscene();
    g.draw(screen, 0);
    screen->endscene();
    return Capture(screen);
  }
};

}  // namespace

// At (100, 100)-(164, 164), columns 100 to 131 are red and 132 to 163 blue, 32 each. Column 99,
// column 164 and row 164 lie outside the rect. (105, 105) is image pixel (5, 5), the key.
TEST_F(QuadTest, AKeyedSpriteCoversExactlyItsRectAndShowsTheClearColourThroughTheKey) {
  Drawable* subject = OpenSubject(Rect(0, 0, 320, 240), Color(kGreen));
  ASSERT_NE(subject->device(), nullptr);
  const uint32_t key = 0xFF123456;
  auto* sprite = new TestSprite(kOnSubject, Rect(100, 100, 164, 164), Size(64, 64), HalvesImage(key), key);
  engine->AddGraphic(sprite);
  EXPECT_TRUE(sprite->isactive());
  Picture p = DrawAndCapture(subject, *sprite);
  EXPECT_EQ(p.at(100, 100), Color(kRed));
  EXPECT_EQ(p.at(131, 163), Color(kRed));
  EXPECT_EQ(p.at(132, 100), Color(kBlue));
  EXPECT_EQ(p.at(163, 163), Color(kBlue));
  EXPECT_EQ(p.at(99, 120), Color(kGreen));
  EXPECT_EQ(p.at(164, 120), Color(kGreen));
  EXPECT_EQ(p.at(120, 164), Color(kGreen));
  EXPECT_EQ(p.at(105, 105), Color(kGreen)) << "the key pixel is transparent";
}

// The key differs from the pixel only in alpha (0x7F against 0xFF), and that is not a match, so
// the pixel is drawn.
TEST_F(QuadTest, AKeyThatDiffersOnlyInAlphaKeepsThePixel) {
  Drawable* subject = OpenSubject(Rect(0, 0, 200, 200), Color(kGreen));
  auto* sprite =
      new TestSprite(kOnSubject, Rect(0, 0, 64, 64), Size(64, 64), HalvesImage(0xFF123456), 0x7F123456);
  engine->AddGraphic(sprite);
  Picture p = DrawAndCapture(subject, *sprite);
  EXPECT_EQ(p.at(5, 5), Color(0xFF123456u));
}

TEST_F(QuadTest, APositiveAngleTurnsCounterClockwise) {
  Drawable* subject = OpenSubject(Rect(0, 0, 200, 200), Color(kGreen));
  // Key 1 matches no pixel here, so the whole image is drawn.
  auto* sprite = new TestSprite(kOnSubject, Rect(50, 50, 114, 114), Size(64, 64), HalvesImage(kRed), 1);
  engine->AddGraphic(sprite);
  // Turned 90 degrees about the rect's centre (82, 82), the right half moves to the top: (82, 60)
  // is blue and (82, 104) red.
  sprite->angle(90.0f, true);
  Picture p = DrawAndCapture(subject, *sprite);
  // The right (blue) half is now on top, the left (red) half below.
  EXPECT_EQ(p.at(82, 60), Color(kBlue));
  EXPECT_EQ(p.at(82, 104), Color(kRed));
}

TEST_F(QuadTest, PopRestoresPlacementWithoutRebuildingUntilDrawn) {
  Drawable* subject = OpenSubject(Rect(0, 0, 200, 200), Color(kGreen));
  auto* sprite = new TestSprite(kOnSubject, Rect(0, 0, 64, 64), Size(64, 64), HalvesImage(kRed), 1);
  engine->AddGraphic(sprite);
  // push saves the placement and pop restores angle 0, but only marks the sprite dirty. The
  // rebuild waits for the next draw, which clears the flag.
  sprite->push();
  sprite->angle(90.0f, true);
  sprite->pop();
  EXPECT_TRUE(sprite->isdirty());
  EXPECT_EQ(sprite->angle(), 0.0f);
  Picture p = DrawAndCapture(subject, *sprite);
  EXPECT_EQ(p.at(10, 10), Color(kRed));
  EXPECT_FALSE(sprite->isdirty());
}

TEST_F(QuadTest, ASpriteMadeWithoutAScreenStaysInactive) {
  // Nothing in this test opens a screen, so the sprite stays inactive even when activated. addref
  // and release bracket its lifetime.
  TestSprite* sprite = new TestSprite(kOnSubject, Rect(0, 0, 8, 8), Size(8, 8), std::vector<uint32_t>(64, kRed), 1);
  sprite->addref();
  EXPECT_FALSE(sprite->isactive());
  sprite->activate(true);
  EXPECT_FALSE(sprite->isactive());
  sprite->release();
}

namespace {

// The test sprite on a screen of the test's own, which reports device loss
// when told to (the display here never loses a device); the Reset is real,
// and fails while any default-pool resource is left.
class SpriteOnScreen : public SpriteGraphic {
public:
  // Builds only the subject quad on the given screen's device and is active at once. Attaching
  // lets the screen reach it at device loss and reset, and the destructor detaches it.
  SpriteOnScreen(Drawable* screen, Rect r, const std::vector<uint32_t>& pixels)
      : SpriteGraphic(kBitmapKind, kOnSubject, false), screen_(screen), rect_(r) {
    subjectQuad_ = std::make_unique<D3dQuad>(screen->device());
    subjectQuad_->setkeyedpixels(Size(64, 64), pixels.data(), 1);
    active_ = true;
    rebuild();
    screen->attach(this);
  }
  ~SpriteOnScreen() override { screen_->detach(this); }
  Rect rect() override { return rect_; }
  void rebuild() override { placequads(Rect(0, 0, 64, 64)); }
  void draw(Drawable*, uint64_t) override { subjectQuad_->draw(); }

private:
  Drawable* screen_;
  Rect rect_;
};

}  // namespace

TEST_F(QuadTest, ASpriteDrawsAgainAfterItsDeviceWasLostAndReset) {
  // Scripted only while InitD3D measures, so the measurement finishes at once. It is real again
  // before the sprite is made.
  ScriptedScreen screen(engine->direct3d());
  screen.adapter = 0;
  screen.rect = Rect(0, 0, 200, 200);
  screen.color = Color(kGreen);
  screen.scripted = true;  // a measurement at once
  engine->InitD3D(&screen, true, false, true);
  screen.scripted = false;
  IDirect3DDevice9* device = screen.device();
  ASSERT_NE(device, nullptr);
  {
    SpriteOnScreen sprite(&screen, Rect(50, 50, 114, 114), HalvesImage(1));
    ASSERT_NE(sprite.subjectquad()->vertexbuffer(), nullptr);
    // StateUsers counts the quads sharing the device's state block: one for this sprite.
    ASSERT_EQ(D3dQuad::StateUsers(device), 1);

    // Lost at a present, then ready for a Reset.
    screen.presentresults = {D3DERR_DEVICELOST};
    // Cooperative-level results are consumed one per check: lost first, then ready for a Reset.
    screen.cooperative = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    screen.clear();
    screen.present();
    EXPECT_TRUE(screen.cooperative.empty());
    EXPECT_EQ(screen.realResets, 1) << "the sprite let go of every default-pool resource before the Reset";
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_NE(sprite.subjectquad()->vertexbuffer(), nullptr) << "and made them again after it";
    EXPECT_EQ(D3dQuad::StateUsers(device), 1);

    Picture p = DrawAndCapture(&screen, sprite);
    EXPECT_EQ(p.at(50, 50), Color(kRed)) << "the managed texture survived the Reset";
    EXPECT_EQ(p.at(113, 113), Color(kBlue));
    EXPECT_EQ(p.at(49, 80), Color(kGreen));
    EXPECT_EQ(p.at(114, 80), Color(kGreen));
  }
  // With the last quad gone, the shared state block has no users.
  EXPECT_EQ(D3dQuad::StateUsers(device), 0);
  HWND window = screen.window;
  // Lets go of the device before its window is closed.
  screen.device(nullptr);
  pictor::CloseScreenWindow(window);
}

TEST_F(QuadTest, QuadsShareOneStateBlockPerDeviceUntilTheLastIsReleased) {
  Drawable* subject = OpenSubject(Rect(0, 0, 100, 100));
  IDirect3DDevice9* device = subject->device();
  const float scale[2] = {1, 1};
  {
    // Two quads on one device share a single state block, counted once for each placed quad.
    D3dQuad a(device), b(device);
    std::vector<uint32_t> px(4, kRed);
    a.setpixels(Size(2, 2), px.data());
    b.setpixels(Size(2, 2), px.data());
    a.place(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), 0, scale);
    b.place(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), 0, scale);
    EXPECT_EQ(D3dQuad::StateUsers(device), 2);
    a.releasedevice();
    a.releasedevice();  // released twice (lost, then destroyed): counted once
    EXPECT_EQ(D3dQuad::StateUsers(device), 1);
    EXPECT_EQ(a.vertexbuffer(), nullptr);
  }
  EXPECT_EQ(D3dQuad::StateUsers(device), 0);
}

TEST_F(QuadTest, PixelsRoundTripThroughTheTexture) {
  Drawable* subject = OpenSubject(Rect(0, 0, 100, 100));
  D3dQuad q(subject->device());
  // An odd 37 x 23 image: the texture may be made larger, so only its width being at least 37 is
  // checked.
  std::vector<uint32_t> px(37 * 23, kRed);
  q.setkeyedpixels(Size(37, 23), px.data(), 0);
  EXPECT_EQ(q.imagesize(), Size(37, 23));
  EXPECT_GE(q.texturesize().width, 37u);
  // A half-transparent value round-trips exactly through setpixel and getpixel.
  q.setpixel(Point(3, 4), Color(0x80102030u));
  EXPECT_EQ(q.getpixel(Point(3, 4)).value(), 0x80102030u);
  EXPECT_EQ(q.getpixel(Point(0, 0)).value(), kRed);
  // Nested locks: only the first locks, only the last unlocks.
  EXPECT_EQ(q.lock(0, nullptr), 1);
  EXPECT_EQ(q.lock(0, nullptr), 2);
  q.setpixel(Point(1, 1), Color(kBlue));
  q.unlock();
  q.unlock();
  EXPECT_EQ(q.getpixel(Point(1, 1)).value(), kBlue);
}

TEST_F(QuadTest, GrayPixelsUseAnEightBitFormatWhenOffered) {
  Drawable* subject = OpenSubject(Rect(0, 0, 100, 100));
  D3dQuad q(subject->device());
  std::vector<uint8_t> gray(4 * 3, 0x40);
  q.setgraypixels(Size(4, 3), gray.data());
  D3DFORMAT chosen = q.chooseformat();
  // When chooseformat finds no suitable format, the quad falls back to A8R8G8B8. Either way gray
  // 0x40 reads back in all three colour channels.
  EXPECT_EQ(q.format(), chosen == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : chosen);
  Color c = q.getpixel(Point(2, 2));
  EXPECT_EQ(c.r, 0x40);
  EXPECT_EQ(c.g, 0x40);
  EXPECT_EQ(c.b, 0x40);
}

namespace {

// A 24-bit bottom-up BMP of the given 0xRRGGBB pixels, rows top first.
bool WriteBmp(const std::string& path, int w, int h, const std::vector<uint32_t>& rgb) {
  // Rows are padded to whole 4-byte words: width 5 gives 15 bytes and a stride of 16.
  int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  // The "BM" signature of a BMP file, stored little-endian.
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + stride * h;
  info.biSize = sizeof info;
  info.biWidth = w;
  // A positive height means bottom-up rows, so the loop writes the last row first.
  info.biHeight = h;
  info.biPlanes = 1;
  info.biBitCount = 24;
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&file), reinterpret_cast<uint8_t*>(&file) + sizeof file);
  bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&info), reinterpret_cast<uint8_t*>(&info) + sizeof info);
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < w; ++x) {
      uint32_t p = rgb[y * w + x];
      // BMP pixels are stored blue, green, red.
      row[x * 3] = p & 0xFF;
      row[x * 3 + 1] = (p >> 8) & 0xFF;
      row[x * 3 + 2] = (p >> 16) & 0xFF;
    }
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  return WriteFileBytes(path, bytes);
}

}  // namespace

TEST_F(QuadTest, ImageFilesLoadWithTheirSizeAndColourKey) {
  Drawable* subject = OpenSubject(Rect(0, 0, 100, 100));
  TempFolder folder;
  // 5 x 3, odd on purpose; the key colour at (1, 1). Named in UTF-8 with
  // characters no ANSI code page has.
  const std::string path = folder.unicodefolder() + "\\Bild-\xc3\xa9\xe7\x94\xbb.bmp";  // Bild-é画.bmp
  // A 0x336699 background with the green key pixel at (1, 1).
  std::vector<uint32_t> rgb(15, 0x336699);
  rgb[1 * 5 + 1] = 0x00FF00;
  ASSERT_TRUE(WriteBmp(path, 5, 3, rgb));

  D3dQuad colour(subject->device());
  // The key is given as opaque green to match the file's 0x00FF00 pixel.
  ASSERT_EQ(colour.loadfile(path, false, Color(0xFF00FF00u)), D3D_OK);
  EXPECT_EQ(colour.imagesize(), Size(5, 3));
  EXPECT_EQ(colour.format(), D3DFMT_A8R8G8B8);
  EXPECT_EQ(colour.getpixel(Point(4, 2)).value(), 0xFF336699u);
  // getpixel reads a value with alpha 0 as a COLORREF, so the key's
  // transparency is read from the texture itself.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(colour.texture()->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Row 1 starts one Pitch into the locked bits, and index 1 of it is column 1, the key pixel.
  uint32_t keyed = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + lr.Pitch)[1];
  colour.texture()->UnlockRect(0);
  EXPECT_EQ(keyed >> 24, 0u) << "the key colour is transparent";

  D3dQuad gray(subject->device());
  // A gray load may pick the 8-bit format chooseformat offers, and the check runs only when one is
  // offered.
  EXPECT_EQ(gray.loadfile(path, true, Color(0, 0, 0, 0)), D3D_OK);
  D3DFORMAT chosen = gray.chooseformat();
  if (chosen != D3DFMT_UNKNOWN) {
    EXPECT_EQ(gray.format(), chosen);
  }

  D3dQuad missing(subject->device());
  // Loading a file that does not exist fails and leaves the quad without a texture.
  EXPECT_NE(missing.loadfile(path + ".none", false, Color(0u)), D3D_OK);
  EXPECT_EQ(missing.texture(), nullptr);
}
