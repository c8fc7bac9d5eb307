// The shared section: one constant-initialised block that the loader maps
// into every process that loads this library file. It must never get a
// dynamic initialiser (that would run at each attach and wipe the data) nor
// hold pointers (relocations would be applied to shared memory).
#include <cstddef>
#include <type_traits>

#include "Relay.h"
#include "Texts.h"

namespace {

template <std::size_t N>
constexpr void CopyText(char (&to)[N], const char* from) {
  for (std::size_t i = 0; i + 1 < N && from[i] != '\0'; ++i) to[i] = from[i];
}

constexpr GZX_SharedSection InitialImage() {
  GZX_SharedSection s{};
  CopyText(s.homeFolder, gzx::text::kHomeFolderImage);
  CopyText(s.command, gzx::text::kCommandImage);
  for (auto& w : s.imageWin) {
    w.right = 320;
    w.bottom = 240;
  }
  s.calPoints[0][0] = GZX_RealPoint{0.5f, 0.5f};
  s.calPoints[1][0] = GZX_RealPoint{0.5f, 0.5f};
  s.timerNeedsInit = 1;
  return s;
}

constexpr GZX_SharedSection kImage = InitialImage();
static_assert(std::is_trivially_copyable_v<GZX_SharedSection>);
static_assert(kImage.timerNeedsInit == 1 && kImage.imageWin[3].bottom == 240);

}  // namespace

// GCC's "shared" attribute marks the section shared, readable and writable;
// a SECTIONS line in the .def file would be ignored by GNU ld.
extern "C" {
GZX_SharedSection g_shared __attribute__((section("shared"), shared)) = kImage;
}

// The exported data objects point into the middle of the block: they are
// symbols at fixed offsets from it, exported as DATA by the .def file.
#define GZX_STR2(x) #x
#define GZX_STR(x) GZX_STR2(x)
#define GZX_SYM(name) GZX_STR(__USER_LABEL_PREFIX__) #name
#define GZX_ALIAS(name, field)                                                          \
  __asm__(".globl " GZX_SYM(name) "\n.set " GZX_SYM(name) ", " GZX_SYM(g_shared) "+" \
          GZX_STR(field) "\n")

static_assert(offsetof(GZX_SharedSection, roi) == 640);
static_assert(offsetof(GZX_SharedSection, eye) == 2240);
static_assert(offsetof(GZX_SharedSection, head) == 3648);
static_assert(offsetof(GZX_SharedSection, calPoints) == 3784);
static_assert(offsetof(GZX_SharedSection, status) == 6272);
GZX_ALIAS(gzxdll_roiArray, 640);
GZX_ALIAS(gzxdll_PRIVATE_EyeData, 2240);
GZX_ALIAS(gzxdll_headPositionAngle, 3648);
GZX_ALIAS(gzxdll_calibrationStimulusPoint, 3784);
GZX_ALIAS(gzxdll_statusArray, 6272);
