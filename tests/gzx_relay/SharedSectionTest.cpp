// The shared section, the export table and the accessors of the shared
// records, seen from this process and from a second one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "GZX_Relay.h"
#include "MessageBoxCapture.h"
#include "PeerProcess.h"

using gzxtest::MessageBoxCapture;
using gzxtest::RunPeer;

namespace {

// The program uses the relay's exported data directly, so the module is already mapped and
// GetModuleHandleA finds it without taking a reference of its own.
HMODULE Relay() { return GetModuleHandleA(gzxtest::RelayDllName()); }

// Found through the export table, so the compiler does not treat it as a
// pointer into the 100 rectangles only.
const unsigned char* SectionBase() {
  // The exported roi array lies 640 bytes into the shared section, so stepping back 640 bytes from
  // its export address gives the section's first byte.
  return reinterpret_cast<const unsigned char*>(GetProcAddress(Relay(), "gzxdll_roiArray")) - 640;
}

// Views the section's first byte as the whole shared layout; tests that must write to it cast the
// const away.
const GZX_SharedSection& Section() { return *reinterpret_cast<const GZX_SharedSection*>(SectionBase()); }

// The functions with C++ linkage, under the names that programs built
// against the interface bind (the accessor tests below call the twins so):
// the C++ mangled names, with the stdcall argument bytes on 32-bit builds.
const char* const kDecoratedExports[] = {
#ifdef _WIN64
    "_Z24gzxs_SetFramesPerSecond2id",
    "_Z24gzxs_GetFramesPerSecond2i",
    "_Z27gzxs_SetGazePointCorrected2i13GZX_RealPoint",
    "_Z27gzxs_GetGazePointCorrected2iP13GZX_RealPoint",
#else
    "_Z24gzxs_SetFramesPerSecond2id@12",
    "_Z24gzxs_GetFramesPerSecond2i@4",
    "_Z27gzxs_SetGazePointCorrected2i13GZX_RealPoint@12",
    "_Z27gzxs_GetGazePointCorrected2iP13GZX_RealPoint@8",
#endif
    "_Z24GZX_GetParseResultString13GZX_ParseTypePc",
};

// Builds the expected export names from the X-macro list in GZX_ExportList.h: each entry shape is
// defined to insert the names it should export, then undefined again after the include.
std::set<std::string> ExpectedExports() {
  std::set<std::string> names;
// A plain C function is exported under its GZX_ name alone.
#define GZX_FN(ret, name, params) names.insert("GZX_" #name);
// A twin adds a gzxs_ name beside the GZX_ one, so an entry named Torsion2 yields GZX_Torsion2 and
// gzxs_Torsion2.
#define GZX_FN_TWIN(ret, name, params, args) names.insert("GZX_" #name), names.insert("gzxs_" #name);
#define GZX_FN_OWNTWIN(ret, name, params, twinparams) names.insert("GZX_" #name), names.insert("gzxs_" #name);
// A C++-linkage entry exports only a mangled name, and kDecoratedExports supplies it, so nothing
// is inserted here.
#define GZX_FN_CXX(ret, name, params)
// Only the GZX_ side has a plain name; the twin's mangled name comes from kDecoratedExports.
#define GZX_FN_TWIN_CXX(ret, name, params, args) names.insert("GZX_" #name);
// Data exports keep their own name with no prefix, such as gzxdll_roiArray.
#define GZX_DATA(type, name, dims) names.insert(#name);
#include "GZX_ExportList.h"
#undef GZX_FN
#undef GZX_FN_TWIN
#undef GZX_FN_OWNTWIN
#undef GZX_FN_CXX
#undef GZX_FN_TWIN_CXX
#undef GZX_DATA
  // The mangled names differ between 32-bit and 64-bit builds, which kDecoratedExports already
  // selects.
  names.insert(std::begin(kDecoratedExports), std::end(kDecoratedExports));
  return names;
}

// Reads the export directory of the mapped image, so the set holds every name the loader can
// resolve. The path runs from the DOS header's e_lfanew to the NT headers, then to the export
// directory, then to AddressOfNames. The names are RVAs, which are offsets from the module base
// once the image is mapped.
std::set<std::string> ActualExports(HMODULE module) {
  auto* base = reinterpret_cast<const unsigned char*>(module);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> result;
  // Exports reachable only by ordinal have no entry in the name table and are not collected.
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) result.insert(reinterpret_cast<const char*>(base + names[i]));
  return result;
}

TEST(SharedSection, ExportsExactlyTheListWithTheCxxNamesDecorated) {
  // Comparing whole sets fails on an extra export as well as a missing one.
  EXPECT_EQ(ActualExports(Relay()), ExpectedExports());
  // The status array sits at offset 6272, and the section's virtual size is 6368, so the array
  // occupies the last 96 bytes of the section.
  EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(Relay(), "gzxdll_statusArray")),
            static_cast<const void*>(SectionBase() + 6272));
  // The imported symbol and the address found by export lookup must reach the same mapped bytes.
  EXPECT_EQ(static_cast<const void*>(gzxdll_roiArray), SectionBase() + 640);
  EXPECT_EQ(reinterpret_cast<const void*>(gzxdll_PRIVATE_EyeData), SectionBase() + 2240);
  EXPECT_EQ(reinterpret_cast<const void*>(&gzxdll_headPositionAngle), SectionBase() + 3648);
  EXPECT_EQ(reinterpret_cast<const void*>(gzxdll_calibrationStimulusPoint), SectionBase() + 3784);
}

// The image on disk: a shared, readable, writable section with the initial
// values that the first process finds.
TEST(SharedSection, FileImageHoldsSharedSectionWithInitialValues) {
  // Reads the file on disk, whose section still holds the initial values that no process has yet
  // changed.
  char path[MAX_PATH];
  GetModuleFileNameA(Relay(), path, MAX_PATH);
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew);
  // IMAGE_FIRST_SECTION points at the section table that follows the optional header.
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  const IMAGE_SECTION_HEADER* shared = nullptr;
  for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i)
    if (std::strncmp(reinterpret_cast<const char*>(section[i].Name), "shared", 8) == 0) shared = &section[i];
  // Stops the test here, since the checks below dereference the header.
  ASSERT_NE(shared, nullptr);
  // The mask keeps the memory-access bits in the top nibble and the content bits in the low byte,
  // dropping the alignment bits in between. So shared, read, write and initialised data must all
  // be set, and execute must not be.
  EXPECT_EQ(shared->Characteristics & 0xF00000FFu,
            IMAGE_SCN_MEM_SHARED | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE | IMAGE_SCN_CNT_INITIALIZED_DATA);
  // VirtualSize is exact, while SizeOfRawData is rounded up to the file alignment, hence only at
  // least 6368.
  EXPECT_EQ(shared->Misc.VirtualSize, 6368u);
  ASSERT_GE(shared->SizeOfRawData, 6368u);
  // The section's RVA added to the module base must land on the base derived from the export,
  // tying the fixed offsets to the real section.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(Relay()) + shared->VirtualAddress, SectionBase());

  GZX_SharedSection image;
  // The copy stays within the section's raw data only while sizeof image is at most the 6368 bytes
  // checked above.
  std::memcpy(&image, bytes.data() + shared->PointerToRawData, sizeof image);
  EXPECT_STREQ(image.homeFolder, "Home folder should appear in this string!");
  EXPECT_STREQ(image.command, "The GZX_SendCommand should appear in this string! -- Something is wrong!");
  for (const auto& w : image.imageWin) {
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 320);
    EXPECT_EQ(w.bottom, 240);
  }
  EXPECT_EQ(image.calPoints[0][0].x, 0.5f);
  EXPECT_EQ(image.calPoints[1][0].y, 0.5f);
  // On disk the timer flag is 1 and initialised is 0; the live copy shows both flipped after
  // set-up.
  EXPECT_EQ(image.timerNeedsInit, 1);
  EXPECT_EQ(image.initialised, 0);
}

TEST(SharedSection, SetUpByTheFirstProcess) {
  const GZX_SharedSection& s = Section();
  // A value of 1 means set-up finished, while the unfinished-set-up test below leaves 2 for a
  // set-up begun and never completed.
  EXPECT_EQ(s.initialised, 1);
  EXPECT_EQ(s.eye[0].eyeIndex, 0);
  EXPECT_EQ(s.eye[1].eyeIndex, 1);
  EXPECT_EQ(s.timerNeedsInit, 0);
  // The current folder of whichever process set the section up.
  char home[512];
  // The getter's return value is used as the path, so it returns the buffer it filled.
  const DWORD attributes = GetFileAttributesA(GZX_GetOculantHomeFolder(home));
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << home;
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << home;
  // Slot 0 holds 0, and a later in-range slot holds -9999 after set-up. Index 100 and beyond gives
  // -9998.
  EXPECT_EQ(GZX_ROI_GetHitListItem(0, 0), 0);
  EXPECT_EQ(GZX_ROI_GetHitListItem(0, 1), -9999);
  EXPECT_EQ(GZX_ROI_GetEventListItem(1, 99), -9999);
  EXPECT_EQ(GZX_ROI_GetHitListItem(0, 100), -9998);
  // The index is unsigned, so 0xFFFFFFFF is taken as a huge index and refused as out of range.
  EXPECT_EQ(GZX_ROI_GetEventListItem(1, 0xFFFFFFFFu), -9998);
  GZX_RealPoint p{1, 1};
  // The point starts at {1,1}, so reading 0 shows the getter wrote the zeroed value.
  EXPECT_EQ(GZX_GetCalibrationStimulusPoint2(0, 1, &p), 0);
  EXPECT_EQ(p.x, 0.0f);  // set-up zeroes every calibration point
}

// A process that died while setting the section up leaves the set-up begun
// and its mutex abandoned: the next process to load the library does it
// over, instead of waiting and carrying on with a section never set up.
TEST(SharedSection, SetUpLeftUnfinishedIsTakenOverByTheNextProcess) {
  auto& s = const_cast<GZX_SharedSection&>(Section());
  // The peer dies partway through set-up, and the assertion requires the section left marked 2.
  ASSERT_EQ(RunPeer("die-setting-up"), 0);
  ASSERT_EQ(s.initialised, 2);
  // Left as an unfinished set-up might leave them.
  s.eye[0].roiHitList[1] = 7;
  s.eye[1].eyeIndex = 0;
  GZX_SetControlValue(2, 7.5);
  // Loading the library in another process must redo the set-up, which shows in the values reset
  // below.
  EXPECT_EQ(RunPeer("timer"), 0);
  EXPECT_EQ(s.initialised, 1);
  EXPECT_EQ(GZX_ROI_GetHitListItem(0, 1), -9999);
  EXPECT_EQ(s.eye[1].eyeIndex, 1);
  double control = -1;
  EXPECT_EQ(GZX_GetControlValue(2, &control), 0);
  EXPECT_EQ(control, 0.0);
}

// Each accessor pair writes the field at its place in the eye record, for
// the eye it selects, and reads it back.
struct FieldCase {
  const char* name;
  // The field's byte offset inside one eye record.
  size_t offset;
  std::function<int(int eye)> set;
  std::function<bool(int eye)> getMatches;
  // The raw bytes expected at that offset, so placement is checked without trusting the getter.
  std::vector<unsigned char> bytes;
};

template <typename T>
std::vector<unsigned char> Bytes(const T& v) {
  // Copies the object's raw representation; a GZX_RealPoint of two floats gives 8 bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  return std::vector<unsigned char>(p, p + sizeof v);
}

// The value is stored as an 8-byte double, and both the getter and the byte check compare it
// exactly.
#define DOUBLE_CASE(Name, offset, value)                                                   \
  FieldCase{#Name, offset, [](int e) { return GZX_Set##Name(e, value); },                  \
            [](int e) { double d = 0; GZX_Get##Name(e, &d); return d == value; }, Bytes(double(value))}
#define POINT_CASE(Name, offset, X, Y)                                                              \
  FieldCase{#Name, offset, [](int e) { return GZX_Set##Name(e, GZX_RealPoint{X, Y}); },             \
            [](int e) { GZX_RealPoint p{}; GZX_Get##Name(e, &p); return p.x == X && p.y == Y; }, \
            Bytes(GZX_RealPoint{X, Y})}
// Integer fields are checked as 4-byte int32_t values.
#define INT_CASE(Name, offset, value)                                                 \
  FieldCase{#Name, offset, [](int e) { return GZX_Set##Name(e, value); },             \
            [](int e) { int v = 0; GZX_Get##Name(e, &v); return v == value; }, Bytes(int32_t(value))}

TEST(Accessors, EyeSelectingPairsUseTheirFieldOfTheSelectedEye) {
  const std::vector<FieldCase> cases = {
      DOUBLE_CASE(Torsion2, 0, 1.25),
      DOUBLE_CASE(PupilAspectRatio2, 8, 0.75),
      DOUBLE_CASE(FixationSeconds2, 48, 2.5),
      DOUBLE_CASE(Drift2, 56, -3.5),
      DOUBLE_CASE(TotalVelocity2, 64, 99.5),
      POINT_CASE(GazePoint2, 72, 0.1f, 0.2f),
      POINT_CASE(GazePointSmoothed2, 80, 0.3f, 0.4f),
      POINT_CASE(GazePointCorrected2, 88, 0.5f, 0.6f),
      POINT_CASE(GazeAngle2, 96, 1.5f, -1.5f),
      POINT_CASE(GazeAngleSmoothed2, 104, 2.5f, -2.5f),
      POINT_CASE(GazeAngleCorrected2, 112, 3.5f, -3.5f),
      POINT_CASE(PupilSize2, 120, 30.0f, 20.0f),
      DOUBLE_CASE(PupilDiameter2, 128, 4.125),
      DOUBLE_CASE(PupilAngle2, 136, 0.625),
      INT_CASE(ROI_InCode2, 144, 0x2A5),
      POINT_CASE(ComponentVelocity2, 160, 7.0f, 8.0f),
      POINT_CASE(PupilCentroid2, 168, 9.0f, 10.0f),
      POINT_CASE(GlintCentroid2, 176, 11.0f, 12.0f),
      POINT_CASE(PupilPoint2, 200, 13.0f, 14.0f),
      POINT_CASE(GlintPoint2, 208, 15.0f, 16.0f),
      POINT_CASE(DiffVector2, 216, 17.0f, 18.0f),
      INT_CASE(GlintCount2, 272, 3),
      INT_CASE(DataQuality2, 276, 5),
      INT_CASE(PanelHit, 280, 6),
  };
  // Each case runs for both eyes, so a setter that ignores its eye argument fails the eye-1 byte
  // check.
  for (const FieldCase& c : cases) {
    for (int eye : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + " eye " + std::to_string(eye));
      EXPECT_EQ(c.set(eye), 1);
      // The eye records are indexed straight from the exported array, one record per eye.
      const auto* field = reinterpret_cast<const unsigned char*>(&gzxdll_PRIVATE_EyeData[eye]) + c.offset;
      EXPECT_EQ(std::vector<unsigned char>(field, field + c.bytes.size()), c.bytes);
      EXPECT_TRUE(c.getMatches(eye));
    }
  }
}

TEST(Accessors, OnlyEyeOneSelectsEyeB) {
  GZX_SetGazePoint2(0, GZX_RealPoint{0.11f, 0.12f});
  GZX_SetGazePoint2(1, GZX_RealPoint{0.21f, 0.22f});
  // Only 1 selects eye B; 0, 2 and -1 all read eye A.
  for (int eye : {0, 2, -1, 1}) {
    GZX_RealPoint p{};
    EXPECT_EQ(GZX_GetGazePoint2(eye, &p), 1);
    EXPECT_EQ(p.x, eye == 1 ? 0.21f : 0.11f) << "eye " << eye;
  }
  // An out-of-range eye such as 7 also writes eye A.
  GZX_SetGazePoint2(7, GZX_RealPoint{0.5f, 0.5f});
  EXPECT_EQ(gzxdll_PRIVATE_EyeData[0].gazePoint.x, 0.5f);
}

TEST(Accessors, TimesKeepTheirDeltas) {
  GZX_SetDataTime2(0, 3.5);
  // The delta is the new time minus the previous one: 5.0 - 3.5 = 1.5.
  GZX_SetDataTime2(0, 5.0);
  double t = 0, d = 0;
  GZX_GetDataTime2(0, &t);
  GZX_GetDataDeltaTime2(0, &d);
  EXPECT_EQ(t, 5.0);
  EXPECT_EQ(d, 1.5);
  GZX_SetStoreTime2(1, 10.0);
  // Going back in time keeps the sign: 9.25 - 10.0 = -0.75.
  GZX_SetStoreTime2(1, 9.25);
  gzxs_GetStoreDeltaTime2(1, &d);
  EXPECT_EQ(d, -0.75);
  EXPECT_EQ(gzxdll_PRIVATE_EyeData[1].storeTime, 9.25);
}

TEST(Accessors, EventsFramesAndGlints) {
  GZX_SetBlinkEvent2(1, 4);
  GZX_SetEyeMovementEvent2(1, 9);
  EXPECT_EQ(GZX_GetBlinkEvent2(1), 4);
  EXPECT_EQ(GZX_GetEyeMovementEvent2(1), 9);
  EXPECT_EQ(GZX_SetFramesPerSecond2(0, 59.94), 1);
  // The rate is stored as a float, so 59.94 comes back as float(59.94) widened to double, not as
  // the double 59.94.
  EXPECT_EQ(GZX_GetFramesPerSecond2(0), static_cast<double>(59.94f));
  EXPECT_EQ(gzxs_GetFramesPerSecond2(0), static_cast<double>(59.94f));
  EXPECT_EQ(gzxs_SetFramesPerSecond2(1, 30.0), 1);
  EXPECT_EQ(GZX_GetFramesPerSecond2(1), 30.0);

  // Glint index 4 is refused with -1, while 3 is accepted.
  EXPECT_EQ(GZX_SetGlintPoint3(0, 4, 1, 2, 3), -1);
  EXPECT_EQ(GZX_SetGlintPoint3(0, 3, 1.5f, 2.5f, 77), 0);
  GZX_RealPoint p{};
  int w = 0;
  EXPECT_EQ(GZX_GetGlintPoint3(0, 4, &p, &w), -1);
  // A null point is refused with -2 even when the index is valid.
  EXPECT_EQ(GZX_GetGlintPoint3(0, 3, nullptr, &w), -2);
  EXPECT_EQ(GZX_GetGlintPoint3(0, 3, &p, &w), 0);
  EXPECT_EQ(p.y, 2.5f);
  EXPECT_EQ(w, 77);
  EXPECT_EQ(gzxdll_PRIVATE_EyeData[0].glints[3].w, 77);
}

TEST(Accessors, EyeAFamilyAndTwinsShareTheFields) {
  EXPECT_EQ(GZX_SetTorsion(6.5), 1);
  double d = 0;
  // Eye-A setters without the 2 suffix write the same eye-0 field that the eye-selecting twins
  // read.
  EXPECT_EQ(gzxs_GetTorsion2(0, &d), 1);
  EXPECT_EQ(d, 6.5);
  EXPECT_EQ(gzxs_SetFixationDuration(250), 1);
  int v = 0;
  GZX_GetFixationDuration(&v);
  EXPECT_EQ(v, 250);
  EXPECT_EQ(GZX_SetFixationDuration2(1, 300), 1);
  EXPECT_EQ(gzxdll_PRIVATE_EyeData[1].fixationDuration, 300);
  EXPECT_EQ(gzxs_SetPupilOvalRect2(1, GZX_RealRect{1, 2, 3, 4}), 1);
  GZX_RealRect r{};
  GZX_GetPupilOvalRect2(1, &r);
  EXPECT_EQ(r.bottom, 4.0f);
  EXPECT_EQ(gzxs_SetGazePointCorrected2(1, GZX_RealPoint{0.7f, 0.8f}), 1);
  GZX_RealPoint p{};
  // This twin has C++ linkage and is reached through its mangled export.
  EXPECT_EQ(gzxs_GetGazePointCorrected2(1, &p), 1);
  EXPECT_EQ(p.y, 0.8f);
}

TEST(Accessors, BinocularRecord) {
  // The binocular velocity setter returns 0 where most setters return 1, and its getter returns -1
  // on null.
  EXPECT_EQ(GZX_SetVelocityBinocular(12.5), 0);
  double d = 0;
  EXPECT_EQ(GZX_GetVelocityBinocular(nullptr), -1);
  EXPECT_EQ(GZX_GetVelocityBinocular(&d), 0);
  EXPECT_EQ(d, 12.5);
  EXPECT_EQ(GZX_SetCyclovergence(1.0), 1);
  EXPECT_EQ(GZX_SetDisparity(2.0), 1);
  EXPECT_EQ(GZX_SetGazePoint3D(GZX_RealPoint3D{1, 2, 3}), 1);
  GZX_RealPoint3D g{};
  GZX_GetGazePoint3D(&g);
  EXPECT_EQ(g.z, 3.0f);
  GZX_SetVersionTotalVelocity(8.0);
  // The binocular record lies 8 bytes into the section.
  const auto* bin = reinterpret_cast<const GZX_BinocularDataRecord*>(SectionBase() + 8);
  EXPECT_EQ(bin->disparity, 2.0);
  EXPECT_EQ(bin->gazePoint3D.y, 2.0f);
  EXPECT_EQ(bin->versionTotalVelocity, 8.0);
}

TEST(Accessors, HeadRecordNeedsMatchingRegistration) {
  GZX_HeadPositionAngleRecord in{{1, 2, 3, 4}, 0x0123456789ABCDEFull}, out{};
  // With a first value of 0, setting is refused with -22, and a null record with -18.
  GZX_InitializeSDK_Function(0, 696, 72, 60, 295.111f);
  EXPECT_EQ(GZX_SetHeadPositionAngle(&in), -22);
  EXPECT_EQ(GZX_SetHeadPositionAngle(nullptr), -18);
  // With 24 first and 296.0 last, reading is refused with -23; 295.9 below is accepted.
  GZX_InitializeSDK_Function(24, 696, 72, 60, 296.0f);
  EXPECT_EQ(GZX_GetHeadPositionAngle(&out), -23);
  GZX_InitializeSDK_Function(24, 696, 72, 60, 295.9f);
  EXPECT_EQ(GZX_SetHeadPositionAngle(&in), 0);
  EXPECT_EQ(gzxdll_headPositionAngle.q, in.q);
  EXPECT_EQ(GZX_GetHeadPositionAngle(&out), 0);
  EXPECT_EQ(out.w[3], 4);
  // The stdcall twins skip the checks.
  GZX_InitializeSDK_Function(0, 0, 0, 0, 0.0f);
  // The stdcall twins take the four words and q separately and ignore the registration, even an
  // all-zero one.
  EXPECT_EQ(gzxs_SetHeadPositionAngle(5, 6, 7, 8, 42), 1);
  EXPECT_EQ(gzxs_GetHeadPositionAngle(&out), 1);
  EXPECT_EQ(out.w[0], 5);
  EXPECT_EQ(out.q, 42u);
}

TEST(Accessors, CalibrationPointsAndEvents) {
  struct Case {
    int eye, index, result;
  } cases[] = {{0, 0, -1}, {0, -5, -1}, {1, 73, -4}, {0, 72, 0}, {1, 1, 0}, {3, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GZX_SetCalibrationStimulusPoint2(c.eye, c.index, 0.25f, float(c.index)), c.result) << c.index;
    GZX_RealPoint p{};
    EXPECT_EQ(GZX_GetCalibrationStimulusPoint2(c.eye, c.index, &p), c.result);
  }
  EXPECT_EQ(gzxdll_calibrationStimulusPoint[0][71].y, 72.0f);
  EXPECT_EQ(gzxdll_calibrationStimulusPoint[1][0].y, 1.0f);
  EXPECT_EQ(gzxdll_calibrationStimulusPoint[0][1].y, 2.0f);  // eye 3 is eye A

  GZX_CalibrationEventRecord e{};
  for (int i = 0; i < 11; ++i) e.w[i] = 100 + i;
  GZX_SetCalibrationEventRecord(&e);
  // Reset puts its first argument in w[0] and its second in w[9], leaving w[10] at 110.
  EXPECT_EQ(GZX_ResetCalibrationEventRecord(-1, -2), 0);
  GZX_GetCalibrationEventRecord(&e);
  EXPECT_EQ(e.w[0], -1);
  EXPECT_EQ(e.w[9], -2);
  EXPECT_EQ(e.w[10], 110);
}

TEST(Accessors, WindowsAndOtherSharedValues) {
  // Fake handles, only stored and compared, never used as windows.
  const HWND a = reinterpret_cast<HWND>(0x1234), b = reinterpret_cast<HWND>(0x5678);
  GZX_SetOculantStimulusWindow(a);
  // The setter returns the handle it replaced.
  EXPECT_EQ(GZX_SetOculantStimulusWindow(b), a);
  EXPECT_EQ(GZX_GetOculantStimulusWindow(), b);
  GZX_SetOculantGazeSpaceWindow(nullptr);
  EXPECT_EQ(GZX_SetOculantGazeSpaceWindow(a), nullptr);
  EXPECT_EQ(GZX_SetExternalStimulusWindow(b), 1);
  EXPECT_EQ(GZX_GetExternalStimulusWindow(), b);

  RECT r{};
  // Eye 2 has no window and keeps the on-disk default rectangle 0,0,320,240.
  EXPECT_EQ(GZX_GetEyeImageWindow(2, &r), nullptr);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_EQ(GZX_SetEyeImageWindow(7, a), 1);
  // Eye 7 and eye -1 both land on image slot 0, which is read back through eye 0.
  EXPECT_EQ(GZX_SetEyeImageDisplayRect(-1, RECT{1, 2, 3, 4}), 1);
  EXPECT_EQ(GZX_GetEyeImageWindow(0, &r), a);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(Section().imageWin[0].bottom, 4);

  GZX_SetMeasuredScreenSize(1920, 1080);
  int pair[2] = {};
  gzxs_GetMeasuredScreenSize(pair);
  EXPECT_EQ(pair[1], 1080);
  gzxs_SetMeasuredViewingDistance(57.5f);
  float f = 0;
  GZX_GetMeasuredViewingDistance(&f);
  EXPECT_EQ(f, 57.5f);
  int v = 0;
  GZX_SetStateNumber(12);
  GZX_GetStateNumber(&v);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(GZX_DebugSDK(0), 0);
}

// The thread body is empty, since only its attach and detach notifications matter.
DWORD WINAPI NothingToDo(void*) { return 0; }

TEST(Accessors, DebugFlagShowsThreadAttachBoxes) {
  // The capture starts before the flag is set, so boxes shown during attach are recorded.
  MessageBoxCapture boxes;
  GZX_DebugSDK(1);
  const HANDLE thread = CreateThread(nullptr, 0, &NothingToDo, nullptr, 0, nullptr);
  // Waiting for the thread to end lets its detach notification run while the flag is still 1.
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  GZX_DebugSDK(0);
  const auto shown = boxes.Take();
  // Any other thread starting meanwhile would add boxes, so only the first and last are checked.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "DLL_THREAD_ATTACH");
  EXPECT_EQ(shown[0].caption, "GZX_Relay");
  EXPECT_EQ(shown.back().text, "DLL_THREAD_DETACH");
}

// A second process maps the same block: it reads what this one wrote, this
// one reads what it wrote, and its attach leaves everything as it was.
TEST(TwoProcesses, SeeTheSameData) {
  // Written before the peer starts; the peer expects exactly these eye-1 values.
  GZX_SetGazePoint2(1, GZX_RealPoint{0.25f, 0.75f});
  GZX_SetROI_InCode2(0, 0x155);
  gzxdll_statusArray[3] = 77;
  EXPECT_EQ(RunPeer("expect-gaze 1 0.25 0.75"), 0);
  // The peer writes eye 0's gaze, which this process must then read back.
  EXPECT_EQ(RunPeer("write-gaze 0 0.125 0.875"), 0);
  GZX_RealPoint p{};
  GZX_GetGazePoint2(0, &p);
  EXPECT_EQ(p.x, 0.125f);
  EXPECT_EQ(p.y, 0.875f);
  EXPECT_EQ(gzxdll_PRIVATE_EyeData[0].gazePoint.y, 0.875f);
  EXPECT_EQ(GZX_GetStatus(3), 77);
  int code = 0;
  // The peer's attach left the ROI code that this process wrote.
  GZX_GetROI_InCode2(0, &code);
  EXPECT_EQ(code, 0x155);
  // Eye 1's hit list still reads -9999, so the peer's attach did not redo set-up or clear the
  // lists.
  EXPECT_EQ(GZX_ROI_GetHitListItem(1, 5), -9999);
  // The peer writes status slot 4, and this process must see it in the exported array.
  EXPECT_EQ(RunPeer("status 4 1234"), 0);
  EXPECT_EQ(gzxdll_statusArray[4], 1234);
}

}  // namespace
