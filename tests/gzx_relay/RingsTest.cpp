// Realtime rings and eye images, driven through this process's own
// buffering window as a writer would drive it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CallbackRecorder.h"
#include "GZX_Relay.h"
#include "MessageBoxCapture.h"

using gzxtest::CallbackRecorder;
using gzxtest::Received;

namespace {

constexpr int kEyeA = 0x01, kEyeB = 0x02, kBinocular = 0x04, kHead = 0x08, kImage0 = 0x10;

class Rings : public ::testing::Test {
 protected:
  void SetUp() override {
    CallbackRecorder::Instance().Clear();
    ASSERT_EQ(GZX_InsertCallback(&CallbackRecorder::Callback, nullptr), 1);
    GZX_InitializeSDK_Function(24, 696, 72, 60, 295.111f);
    GZX_EnableRealtimeBuffering(0);
    GZX_SetRealtimeBufferSize(0xFF, 0);
  }
  void TearDown() override {
    GZX_EnableRealtimeBuffering(0);
    GZX_SetRealtimeBufferSize(0xFF, 0);
    GZX_RemoveCallback(&CallbackRecorder::Callback);
  }

  // Distributes one notification and waits until this process's buffering
  // window has handled it (it forwards the notification after copying).
  void Post(WPARAM w, LPARAM l) {
    const int kind = static_cast<int>(w >> 16);
    const size_t before = CallbackRecorder::Count(CallbackRecorder::Instance().WaitFor([](auto&) { return true; }, 0), kind);
    ASSERT_EQ(GZX_DistributeMessages(w, l), 1);
    ASSERT_EQ(CallbackRecorder::Instance().WaitForKind(kind, before + 1).size(), before + 1);
  }
  // A frame: eye A's record with torsion = value, the binocular record with
  // disparity = value, then the frame index advances.
  void Frame(double value) {
    GZX_SetTorsion2(0, value);
    GZX_SetDisparity(value);
    Post(0x20000, 2);
  }
  std::vector<double> EyeTorsions(int eye, int64_t start, int count, int* result) {
    std::vector<GZX_EyeDataRecord> out(std::abs(count) + 1);
    *result = GZX_GetRealtimeEyeDataRecords(eye, start, count, out.data());
    std::vector<double> t;
    for (int i = 0; i < std::abs(count); ++i) t.push_back(out[i].torsion);
    return t;
  }
};

TEST_F(Rings, RangesInBothOrders) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | kBinocular, 10), 0);
  const unsigned start = GZX_EnableRealtimeBuffering(1);
  for (int i = 1; i <= 6; ++i) Frame(i);
  EXPECT_EQ(GZX_GetRealtimeBufferIndex(), start + 6);
  EXPECT_EQ(GZX_GetRealtimeBufferedCountSinceEnabled(), 6u);
  int r = 0;
  EXPECT_EQ(EyeTorsions(0, -1, 3, &r), (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(EyeTorsions(0, -1, -3, &r), (std::vector<double>{6, 5, 4}));
  EXPECT_EQ(EyeTorsions(0, start + 1, 2, &r), (std::vector<double>{2, 3}));
  std::vector<GZX_BinocularDataRecord> bin(2);
  EXPECT_EQ(GZX_GetRealtimeBinocularDataRecords(start, -2, bin.data()), 0);
  EXPECT_EQ(bin[0].disparity, 2.0);
  EXPECT_EQ(bin[1].disparity, 1.0);
  // The buffered message names the frame the record went into.
  const auto buffered = CallbackRecorder::Instance().WaitForKind(0x1D, 6);
  ASSERT_EQ(buffered.size(), 6u);
  EXPECT_EQ(static_cast<unsigned>(buffered[0].p1), start);
  EXPECT_EQ(static_cast<unsigned>(buffered[5].p1), start + 5);
  EXPECT_EQ(buffered[0].sub, 0);
}

TEST_F(Rings, RecordsCarryIntoLaterFrames) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | kEyeB, 8), 0);
  GZX_EnableRealtimeBuffering(1);
  GZX_SetTorsion2(1, 100);
  Post(0x20001, 0);  // eye B, no advance
  for (int i = 1; i <= 3; ++i) Frame(i);
  int r = 0;
  EXPECT_EQ(EyeTorsions(1, -1, 3, &r), (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(r, 0);
}

TEST_F(Rings, HeadRecordsAdvanceOnRequest) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kHead, 4), 0);
  const unsigned start = GZX_EnableRealtimeBuffering(1);
  for (int i = 1; i <= 3; ++i) {
    gzxs_SetHeadPositionAngle(i, 0, 0, 0, 10 * i);
    Post(0x210000, 2);
  }
  gzxs_SetHeadPositionAngle(9, 0, 0, 0, 90);
  Post(0x210000, 0);  // replaces frame start+3's record, no advance
  std::vector<GZX_HeadPositionAngleRecord> out(3);
  EXPECT_EQ(GZX_GetRealtimeHeadPositionAngles(-1, 3, out.data()), 0);
  EXPECT_EQ(out[0].w[0], 1);
  EXPECT_EQ(out[2].q, 30u);
  const auto buffered = CallbackRecorder::Instance().WaitForKind(0x1E, 4);
  ASSERT_EQ(buffered.size(), 4u);
  EXPECT_EQ(static_cast<unsigned>(buffered[3].p1), start + 3);
}

TEST_F(Rings, NothingIsBufferedWhileDisabled) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA, 4), 0);
  const unsigned frame = GZX_GetRealtimeBufferIndex();
  Frame(1);
  EXPECT_EQ(GZX_GetRealtimeBufferIndex(), frame);
  EXPECT_EQ(CallbackRecorder::Instance().WaitForKind(0x1D, 1, 200).size(), 0u);
}

DWORD WINAPI ReadIndexPlusOne(void* p) {
  *static_cast<unsigned*>(p) = GZX_GetRealtimeBufferIndex() + 1;
  return 0;
}

TEST_F(Rings, ReadErrors) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | kBinocular, 4), 0);
  GZX_EnableRealtimeBuffering(1);
  for (int i = 1; i <= 3; ++i) Frame(i);
  const unsigned frame = GZX_GetRealtimeBufferIndex();
  std::vector<GZX_EyeDataRecord> out(8);
  struct Case {
    const char* what;
    int eye;
    int64_t start;
    int count;
    GZX_EyeDataRecord* out;
    int result;
  } cases[] = {
      {"eye 2", 2, -1, 1, out.data(), -14},
      {"eye B has no ring", 1, -1, 1, out.data(), -20},
      {"count 0", 0, -1, 0, out.data(), -15},
      {"count above capacity", 0, -1, -5, out.data(), -15},
      {"null out", 0, -1, 1, nullptr, -18},
      {"before buffering began", 0, -1, 4, out.data(), -25},
      {"start with high bits", 0, int64_t(1) << 32, 1, out.data(), -26},
      {"other negative start", 0, -2, 1, out.data(), -26},
      {"past the current frame", 0, frame - 1, 2, out.data(), -26},
      {"the newest", 0, frame - 1, 1, out.data(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(c.eye, c.start, c.count, c.out), c.result) << c.what;
  for (int i = 4; i <= 8; ++i) Frame(i);
  EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(0, GZX_GetRealtimeBufferIndex() - 5, 1, out.data()), -24);
  GZX_InitializeSDK_Function(24, 700, 72, 60, 295.111f);
  EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(0, -1, 1, out.data()), -22);
  GZX_InitializeSDK_Function(24, 696, 72, 60, 296.0f);
  EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(0, -1, 1, out.data()), -23);
  // Every path out left the lock free: another thread can take it.
  unsigned index = 0;
  const HANDLE t = CreateThread(nullptr, 0, &ReadIndexPlusOne, &index, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  CloseHandle(t);
  EXPECT_NE(index, 0u);
}

// A shrink restarts the frame index; the reads that follow stay inside the
// rings (negative frames are refused, not read).
TEST_F(Rings, ShrinkRestartsFramesAndReadsStayInBounds) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | kBinocular, 10), 0);
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kImage0, 20), 0);
  GZX_EnableRealtimeBuffering(1);
  for (int i = 1; i <= 12; ++i) Frame(i);
  EXPECT_EQ(GZX_GetRealtimeBufferIndex() >= 12u, true);
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA, 10), 0);  // L stays 21: no restart
  EXPECT_GE(GZX_GetRealtimeBufferIndex(), 12u);
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kImage0, 0), 0);  // L 21 -> 11: restart
  EXPECT_EQ(GZX_GetRealtimeBufferIndex(), 0u);
  EXPECT_EQ(GZX_GetRealtimeBufferedCountSinceEnabled(), 0u);
  std::vector<GZX_EyeDataRecord> out(5);
  EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(0, -1, 5, out.data()), -25);
  Frame(20);
  Frame(21);
  int r = 0;
  EXPECT_EQ(EyeTorsions(0, -1, 2, &r), (std::vector<double>{20, 21}));
  EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(0, -1, 3, out.data()), -25);
}

// Resizing one ring while the map keeps its length (or grows it) must not
// pass that ring's old slots off as other frames, nor move the other kinds'
// frames: the resized ring answers again once new records arrive.
TEST_F(Rings, ResizingOneRingNeverReturnsOtherFrames) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | kEyeB, 10), 0);  // L 11
  GZX_EnableRealtimeBuffering(1);
  const auto frame = [this](int i) {
    GZX_SetTorsion2(0, i);
    GZX_SetTorsion2(1, 100 + i);
    Post(0x20001, 0);
    Post(0x20000, 2);
  };
  for (int i = 1; i <= 16; ++i) frame(i);
  int r = 0;
  ASSERT_EQ(EyeTorsions(0, -1, 3, &r), (std::vector<double>{14, 15, 16}));
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA, 5), 0);  // L stays 11
  EyeTorsions(0, -1, 3, &r);
  EXPECT_EQ(r, -25) << "the resized ring answered with its old slots";
  EXPECT_EQ(EyeTorsions(1, -1, 3, &r), (std::vector<double>{114, 115, 116}));
  EXPECT_EQ(r, 0);
  frame(17);
  frame(18);
  EXPECT_EQ(EyeTorsions(0, -1, 2, &r), (std::vector<double>{17, 18}));
  EXPECT_EQ(r, 0);
  EyeTorsions(0, -1, 3, &r);
  EXPECT_EQ(r, -25);
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kImage0, 20), 0);  // L 11 -> 21
  EXPECT_EQ(EyeTorsions(1, -1, 4, &r), (std::vector<double>{115, 116, 117, 118}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(EyeTorsions(0, -1, 2, &r), (std::vector<double>{17, 18}));
  EXPECT_EQ(r, 0);
}

// Reserves (commits nothing) every free range of this 32-bit process's
// address space but one hole of `hole` bytes, so that an allocation the
// heap cannot serve from what it holds already fails once the hole is taken.
class AddressSpaceFilled {
 public:
  explicit AddressSpaceFilled(size_t hole) {
    reserved_.reserve(1 << 12);
    void* kept = VirtualAlloc(nullptr, hole, MEM_RESERVE, PAGE_NOACCESS);
    for (size_t size = size_t(1) << 30; size >= 0x10000; size /= 2) {
      while (reserved_.size() < reserved_.capacity()) {
        void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (!p) break;
        reserved_.push_back(p);
      }
    }
    if (kept) VirtualFree(kept, 0, MEM_RELEASE);
  }
  ~AddressSpaceFilled() { Release(); }
  void Release() {
    for (void* p : reserved_) VirtualFree(p, 0, MEM_RELEASE);
    reserved_.clear();
  }

 private:
  std::vector<void*> reserved_;
};

// The storage fits but the index maps do not: the resize is refused with
// -19 and every ring freed, and no exception leaves the library.
TEST_F(Rings, ARingWhoseMapsCannotBeMadeIsRefused) {
  // Wine keeps a protection byte per reserved page: filling a 64-bit
  // address space would take terabytes of them.
  if (sizeof(void*) == 8) GTEST_SKIP() << "only a 32-bit address space can be filled";
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA, 4), 0);
  constexpr int kCapacity = 1 << 20;  // 24 MB of head records; maps of 4 MB
  int result = 0;
  bool threw = false;
  {
    AddressSpaceFilled filled(kCapacity * sizeof(GZX_HeadPositionAngleRecord) + 0x10000);
    try {
      result = GZX_SetRealtimeBufferSize(kHead, kCapacity);
    } catch (...) {
      threw = true;
    }
  }
  ASSERT_FALSE(threw);
  EXPECT_EQ(result, -19);
  GZX_EyeDataRecord eye;
  GZX_HeadPositionAngleRecord head;
  EXPECT_EQ(GZX_GetRealtimeEyeDataRecords(0, -1, 1, &eye), -20);
  EXPECT_EQ(GZX_GetRealtimeHeadPositionAngles(-1, 1, &head), -20);
  // Nothing is left half made: the rings work again at once.
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | kBinocular, 4), 0);
  GZX_EnableRealtimeBuffering(1);
  Frame(1);
  Frame(2);
  int r = 0;
  EXPECT_EQ(EyeTorsions(0, -1, 2, &r), (std::vector<double>{1, 2}));
  EXPECT_EQ(r, 0);
}

TEST_F(Rings, ResizeCodes) {
  EXPECT_EQ(GZX_SetRealtimeBufferSize(0, 5), -16);
  EXPECT_EQ(GZX_SetRealtimeBufferSize(0x100, 5), -16);
  EXPECT_EQ(GZX_SetRealtimeBufferSize(kImage0, 0x7FFFFFFF), -19);
  EXPECT_EQ(GZX_GetImageBufferingEnabled(0), 0);
  EXPECT_EQ(GZX_GetImageBufferingEnabled(4), -1);
}

// --- images ---------------------------------------------------------------

struct Pixel {
  unsigned char b, g, r, a;
};

std::vector<Pixel> Pattern(int w, int h, int seed) {
  std::vector<Pixel> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = Pixel{static_cast<unsigned char>(x * 7 + seed), static_cast<unsigned char>(y * 11 + seed),
                           static_cast<unsigned char>(x * y + 3), static_cast<unsigned char>(200 + seed)};
  return p;
}

// What the request should produce, written out pixel by pixel: flips and
// swaps on the source, then nearest-neighbour sampling as OpenCV does it.
std::vector<float> Reference(const std::vector<Pixel>& src, int w, int h, const GZX_GetImageRecord& r) {
  std::vector<float> out(r.width * r.height * 4);
  for (int dy = 0; dy < r.height; ++dy) {
    for (int dx = 0; dx < r.width; ++dx) {
      int sx = std::min(static_cast<int>(std::floor(dx * (1.0 / (double(r.width) / w)))), w - 1);
      int sy = std::min(static_cast<int>(std::floor(dy * (1.0 / (double(r.height) / h)))), h - 1);
      if (r.flipH) sx = w - 1 - sx;
      if (r.flipV) sy = h - 1 - sy;
      Pixel p = src[sy * w + sx];
      if (r.swapRB) std::swap(p.b, p.r);
      if (r.setAlpha) p.a = static_cast<unsigned char>(r.alpha & 0xFF);
      const unsigned char bytes[4] = {p.b, p.g, p.r, p.a};
      for (int c = 0; c < 4; ++c) out[(dy * r.width + dx) * 4 + c] = r.depth == 32 ? bytes[c] / 255.0f : bytes[c];
    }
  }
  return out;
}

std::vector<float> Decode(const std::vector<char>& out, const GZX_GetImageRecord& r) {
  std::vector<float> v;
  for (int y = 0; y < r.height; ++y) {
    const char* row = out.data() + y * r.rowStep;
    for (int i = 0; i < r.width * 4; ++i) {
      if (r.depth == 32) {
        float f;
        std::memcpy(&f, row + i * 4, 4);
        v.push_back(f);
      } else {
        v.push_back(static_cast<unsigned char>(row[i]));
      }
    }
  }
  return v;
}

GZX_GetImageRecord Request(int w, int h, int depth, int flipV = 0, int flipH = 0, int swap = 0, int alpha = -1) {
  GZX_GetImageRecord r{};
  r.source = 1;
  r.width = w;
  r.height = h;
  r.depth = depth;
  r.channels = 4;
  r.rowStep = w * (depth / 8) * 4 + 12;  // padded rows
  r.flipV = flipV;
  r.flipH = flipH;
  r.swapRB = swap;
  r.setAlpha = alpha >= 0;
  r.alpha = alpha >= 0 ? alpha + 0x100 : 0;  // only the low byte counts
  return r;
}

TEST(Images, TransformsMatchReference) {
  const int w = 13, h = 7;
  const auto src = Pattern(w, h, 1);
  ASSERT_EQ(GZX_SetImageBufferData(1, w, h, reinterpret_cast<const char*>(src.data())), 0);
  const GZX_GetImageRecord cases[] = {
      Request(w, h, 8),           Request(w, h, 8, 1),        Request(w, h, 8, 0, 1),
      Request(w, h, 8, 1, 1),     Request(w, h, 8, 0, 0, 1),  Request(w, h, 8, 0, 0, 0, 17),
      Request(5, 3, 8),           Request(40, 23, 8, 1, 0, 1), Request(w, h, 32),
      Request(9, 11, 32, 0, 1, 1, 0), Request(1, 1, 8),
  };
  for (const GZX_GetImageRecord& r : cases) {
    SCOPED_TRACE(::testing::Message() << r.width << "x" << r.height << " d" << r.depth << " v" << r.flipV << " h"
                                      << r.flipH << " s" << r.swapRB << " a" << r.setAlpha);
    std::vector<char> out(static_cast<size_t>(r.rowStep) * r.height, 0x55);
    ASSERT_EQ(GZX_GetImageBufferData(r, out.data()), 0);
    const auto got = Decode(out, r);
    const auto want = Reference(src, w, h, r);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-6) << "value " << i;
    // The stored image itself is untouched by flips and swaps.
    std::vector<char> again(static_cast<size_t>(w) * h * 4);
    GZX_GetImageRecord plain = Request(w, h, 8);
    plain.rowStep = w * 4;
    ASSERT_EQ(GZX_GetImageBufferData(plain, again.data()), 0);
    ASSERT_EQ(std::memcmp(again.data(), src.data(), again.size()), 0);
  }
}

DWORD WINAPI TouchRingLock(void*) {
  GZX_GetRealtimeBufferIndex();
  return 0;
}

// A command target window on the test thread. For each command it records
// the text and whether another thread could take the ring lock while the
// command was being delivered (a sender holding it would stall every
// notification of the process for as long as the target takes).
class CommandTarget {
 public:
  struct Command {
    std::string text;
    bool ringLockFree;
  };

  CommandTarget() {
    message_ = RegisterWindowMessageA("GZX_message");
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "gzx_ring_target";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    GZX_SetCommandTargetWindow(window_);
    Received().clear();
  }
  ~CommandTarget() {
    GZX_SetCommandTargetWindow(nullptr);
    DestroyWindow(window_);
  }
  static std::vector<Command>& Received() {
    static std::vector<Command> received;
    return received;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != message_ || wp != 0x140000) return DefWindowProcA(w, m, wp, lp);
    char text[1024];
    GZX_RetrieveCommand(text);
    // Free, the lock is taken at once; held by the sender (this thread), the
    // probe cannot finish before this call returns: the bound only fails then.
    const HANDLE probe = CreateThread(nullptr, 0, &TouchRingLock, nullptr, 0, nullptr);
    const bool free = WaitForSingleObject(probe, 10000) == WAIT_OBJECT_0;
    Received().push_back(Command{text, free});
    CloseHandle(probe);
    return 0;
  }
  static inline UINT message_ = 0;
  HWND window_ = nullptr;
};

TEST(Images, InvalidRequestsSayWhyWithTheRingLockFree) {
  CommandTarget target;
  std::vector<char> out(64 * 64 * 16);
  auto with = [](auto change) {
    GZX_GetImageRecord r = Request(8, 8, 8);
    change(r);
    return r;
  };
  struct Case {
    const char* what;
    GZX_GetImageRecord request;
    char* out;
    int result;
  } cases[] = {
      {"depth 16", with([](auto& r) { r.depth = 16; }), out.data(), -8},
      {"width 0", with([](auto& r) { r.width = 0; }), out.data(), -4},
      {"height -1", with([](auto& r) { r.height = -1; }), out.data(), -5},
      {"source 4", with([](auto& r) { r.source = 4; }), out.data(), -6},
      {"3 channels", with([](auto& r) { r.channels = 3; }), out.data(), -9},
      {"short rows", with([](auto& r) { r.rowStep = 31; }), out.data(), -3},
      {"no destination", Request(8, 8, 8), nullptr, -18},
  };
  for (const Case& c : cases) EXPECT_EQ(GZX_GetImageBufferData(c.request, c.out), c.result) << c.what;
  const auto& said = CommandTarget::Received();
  ASSERT_EQ(said.size(), 7u);
  EXPECT_EQ(said[0].text, "say 'DoGetImageBufferData_NO_EXCEPTION_HANDLING : ValidateImageRecord failed' ");
  for (size_t i = 0; i < said.size(); ++i) EXPECT_TRUE(said[i].ringLockFree) << cases[i].what;
}

// A bad request on a ring read is reported after the ring lock is left;
// the ring's own checks come first and report nothing.
TEST_F(Rings, BadRingRequestsAreReportedWithTheLockFree) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | (kImage0 << 1), 4), 0);
  GZX_EnableRealtimeBuffering(1);
  const auto pixels = Pattern(4, 4, 1);
  GZX_SetImageBufferData(1, 4, 4, reinterpret_cast<const char*>(pixels.data()));
  Post(0x190001, 1);
  Frame(1);
  CommandTarget target;
  GZX_GetImageRecord r = Request(4, 4, 16);
  std::vector<char> out(4096);
  EXPECT_EQ(GZX_GetRealtimeImageBufferData(r, -1, 1, out.data()), -8);
  r.source = 0;  // no ring for source 0
  EXPECT_EQ(GZX_GetRealtimeImageBufferData(r, -1, 1, out.data()), -20);
  const auto& said = CommandTarget::Received();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "say 'DoGetImageBufferData_NO_EXCEPTION_HANDLING : ValidateImageRecord failed' ");
  EXPECT_TRUE(said[0].ringLockFree);
}

TEST(Images, StoreChecksItsArguments) {
  const auto before = Pattern(4, 4, 9);
  ASSERT_EQ(GZX_SetImageBufferData(2, 4, 4, reinterpret_cast<const char*>(before.data())), 0);
  const auto other = Pattern(641, 481, 3);
  const char* p = reinterpret_cast<const char*>(other.data());
  EXPECT_EQ(GZX_SetImageBufferData(2, 641, 10, p), -4);
  EXPECT_EQ(GZX_SetImageBufferData(2, 0, 10, p), -4);
  EXPECT_EQ(GZX_SetImageBufferData(2, 10, 481, p), -5);
  EXPECT_EQ(GZX_SetImageBufferData(4, 10, 10, p), -6);
  EXPECT_EQ(GZX_SetImageBufferData(2, 10, 10, nullptr), -18);
  GZX_GetImageRecord r = Request(4, 4, 8);
  r.source = 2;
  r.rowStep = 16;
  std::vector<char> out(64);
  ASSERT_EQ(GZX_GetImageBufferData(r, out.data()), 0);
  EXPECT_EQ(std::memcmp(out.data(), before.data(), 64), 0);
}

DWORD WINAPI ReleaseImageLock(void* result) {
  *static_cast<int*>(result) = GZX_RELEASE_RealtimeImageBuffer();
  return 0;
}

TEST_F(Rings, ImageRingsAndTheLendedLock) {
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kEyeA | (kImage0 << 1), 4), 0);  // source 1
  EXPECT_EQ(GZX_GetImageBufferingEnabled(1), 1);
  GZX_EnableRealtimeBuffering(1);
  const int w = 6, h = 5;
  const auto first = Pattern(w, h, 10), second = Pattern(w, h, 20);
  GZX_SetImageBufferData(1, w, h, reinterpret_cast<const char*>(first.data()));
  Post(0x190001, 1);
  Frame(1);
  GZX_SetImageBufferData(1, w, h, reinterpret_cast<const char*>(second.data()));
  Post(0x190001, 1);
  Frame(2);
  Post(0x190001, 0);  // low word 0: not buffered
  EXPECT_EQ(CallbackRecorder::Instance().WaitForKind(0x1C, 2).size(), 2u);

  GZX_GetImageRecord r = Request(w, h, 8, 0, 0, 1);
  std::vector<char> out(static_cast<size_t>(r.rowStep) * h * 2);
  ASSERT_EQ(GZX_GetRealtimeImageBufferData(r, -1, -2, out.data()), 0);
  std::vector<char> newest(out.begin(), out.begin() + r.rowStep * h), oldest(out.begin() + r.rowStep * h, out.end());
  EXPECT_EQ(Decode(newest, r), Reference(second, w, h, r));
  EXPECT_EQ(Decode(oldest, r), Reference(first, w, h, r));
  r.source = 0;
  EXPECT_EQ(GZX_GetRealtimeImageBufferData(r, -1, 1, out.data()), -20);
  r.source = 7;
  EXPECT_EQ(GZX_GetRealtimeImageBufferData(r, -1, 1, out.data()), -14);

  char* pixels = nullptr;
  int pw = 0, ph = 0;
  EXPECT_EQ(GZX_LOCK_RealtimeImageBuffer(1, int64_t(5) << 32, &pixels, &pw, &ph), -26);
  EXPECT_EQ(GZX_LOCK_RealtimeImageBuffer(9, -1, &pixels, &pw, &ph), -14);
  ASSERT_EQ(GZX_LOCK_RealtimeImageBuffer(1, -1, &pixels, &pw, &ph), 0);
  EXPECT_EQ(pw, w);
  EXPECT_EQ(ph, h);
  EXPECT_EQ(std::memcmp(pixels, second.data(), w * h * 4), 0);
  // Only the thread that holds the lock can give it back; any other call
  // releases nothing and says so.
  int fromOtherThread = 0;
  const HANDLE t = CreateThread(nullptr, 0, &ReleaseImageLock, &fromOtherThread, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
  CloseHandle(t);
  EXPECT_EQ(fromOtherThread, -17);
  EXPECT_EQ(GZX_RELEASE_RealtimeImageBuffer(), 0);
  EXPECT_EQ(GZX_RELEASE_RealtimeImageBuffer(), -17);
  ASSERT_EQ(GZX_SetRealtimeBufferSize(kImage0 << 1, 0), 0);
  EXPECT_EQ(GZX_GetImageBufferingEnabled(1), 0);
}

}  // namespace
