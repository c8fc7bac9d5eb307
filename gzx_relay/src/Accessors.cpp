// Accessors of the shared records: eye-selecting, eye A, binocular, head,
// calibration and the other shared values.
#include <cstring>

#include "Relay.h"
#include "Rings.h"

using gzx::Eye;
using gzx::Shared;

namespace {

// Plain assignment for every non-double field. T is deduced from both arguments, so the field and
// value types must match exactly; a float field takes a float.
template <typename T>
void Put(T& field, T value) {
  field = value;
}
// When both overloads match exactly, the non-template wins, so every double field of the eye and
// binocular records is written through gzx::StoreShared rather than by plain assignment.
void Put(double& field, double value) { gzx::StoreShared(field, value); }

template <typename T>
void Take(const T& field, T* out) {
  *out = field;
}
// Double fields are read through gzx::LoadShared, chosen over the template by the same overload
// rule.
void Take(const double& field, double* out) { *out = gzx::LoadShared(field); }

}  // namespace

// Defines an extern "C" GZX_Set<Name>(eye, value) that passes eye to Eye unchanged and always
// returns 1.
#define GZX_EYE_SET(Name, field, T) \
  extern "C" int GZX_Set##Name(int eye, T v) { Put(Eye(eye).field, v); return 1; }
// The getter writes through out and always returns 1.
#define GZX_EYE_GET(Name, field, T) \
  extern "C" int GZX_Get##Name(int eye, T* out) { Take(Eye(eye).field, out); return 1; }
#define GZX_EYE_PAIR(Name, field, T) GZX_EYE_SET(Name, field, T) GZX_EYE_GET(Name, field, T)

// Fields that get only a GET here (the times) have their setters written out below, and those that
// get only a SET (fixation duration, blink, eye movement) have getters below.
GZX_EYE_PAIR(Torsion2, torsion, double)
GZX_EYE_PAIR(PupilAspectRatio2, pupilAspectRatio, double)
GZX_EYE_GET(DataTime2, dataTime, double)
GZX_EYE_GET(DataDeltaTime2, dataDeltaTime, double)
GZX_EYE_GET(StoreTime2, storeTime, double)
GZX_EYE_GET(StoreDeltaTime2, storeDeltaTime, double)
GZX_EYE_PAIR(FixationSeconds2, fixationSeconds, double)
GZX_EYE_PAIR(Drift2, drift, double)
GZX_EYE_PAIR(TotalVelocity2, totalVelocity, double)
GZX_EYE_PAIR(GazePoint2, gazePoint, GZX_RealPoint)
GZX_EYE_PAIR(GazePointSmoothed2, gazePointSmoothed, GZX_RealPoint)
GZX_EYE_PAIR(GazePointCorrected2, gazePointCorrected, GZX_RealPoint)
GZX_EYE_PAIR(GazeAngle2, gazeAngle, GZX_RealPoint)
GZX_EYE_PAIR(GazeAngleSmoothed2, gazeAngleSmoothed, GZX_RealPoint)
GZX_EYE_PAIR(GazeAngleCorrected2, gazeAngleCorrected, GZX_RealPoint)
GZX_EYE_PAIR(PupilSize2, pupilSize, GZX_RealPoint)
GZX_EYE_PAIR(PupilDiameter2, pupilDiameter, double)
GZX_EYE_PAIR(PupilAngle2, pupilAngle, double)
GZX_EYE_PAIR(ROI_InCode2, roiInCode, int)
GZX_EYE_SET(FixationDuration2, fixationDuration, int)
GZX_EYE_SET(BlinkEvent2, blinkEvent, int)
GZX_EYE_SET(EyeMovementEvent2, eyeMovementEvent, int)
GZX_EYE_PAIR(ComponentVelocity2, componentVelocity, GZX_RealPoint)
GZX_EYE_PAIR(PupilCentroid2, pupilCentroid, GZX_RealPoint)
GZX_EYE_PAIR(GlintCentroid2, glintCentroid, GZX_RealPoint)
GZX_EYE_PAIR(PupilOvalRect2, pupilOvalRect, GZX_RealRect)
GZX_EYE_PAIR(PupilPoint2, pupilPoint, GZX_RealPoint)
GZX_EYE_PAIR(GlintPoint2, glintPoint, GZX_RealPoint)
GZX_EYE_PAIR(DiffVector2, diffVector, GZX_RealPoint)
GZX_EYE_PAIR(GlintCount2, glintCount, int)
GZX_EYE_PAIR(DataQuality2, dataQuality, int)
GZX_EYE_PAIR(PanelHit, panelHit, int)

// The times keep the step from the previous value in their delta fields.
extern "C" int GZX_SetDataTime2(int eye, double t) {
  GZX_EyeDataRecord& r = Eye(eye);
  // The delta is taken from the stored time before the next line overwrites it; in the other order
  // it would always be 0. For example, a stored 10.0 and t = 10.25 leave a delta of 0.25.
  Put(r.dataDeltaTime, t - gzx::LoadShared(r.dataTime));
  Put(r.dataTime, t);
  return 1;
}

extern "C" int GZX_SetStoreTime2(int eye, double t) {
  GZX_EyeDataRecord& r = Eye(eye);
  Put(r.storeDeltaTime, t - gzx::LoadShared(r.storeTime));
  Put(r.storeTime, t);
  return 1;
}

// No macro getter exists for these two, so they return the int directly instead of through an out
// pointer.
extern "C" int GZX_GetBlinkEvent2(int eye) { return Eye(eye).blinkEvent; }
extern "C" int GZX_GetEyeMovementEvent2(int eye) { return Eye(eye).eyeMovementEvent; }

// The field at 688 is a float, so the value is narrowed here and widened back to double by the
// getter.
extern "C" int GZX_SetFramesPerSecond2(int eye, double v) {
  Eye(eye).framesPerSecond = static_cast<float>(v);
  return 1;
}
extern "C" double GZX_GetFramesPerSecond2(int eye) { return Eye(eye).framesPerSecond; }

// Because index is unsigned, a caller's -1 arrives as 4294967295 and fails the >3 test. Unlike the
// macro accessors, this returns 0 on success.
extern "C" int GZX_SetGlintPoint3(int eye, unsigned index, float x, float y, int w) {
  if (index > 3) return -1;
  Eye(eye).glints[index] = GZX_GlintEntry{x, y, w};
  return 0;
}

// A bad index (-1) is reported before null outputs (-2). The glint's w comes back through out2.
extern "C" int GZX_GetGlintPoint3(int eye, unsigned index, GZX_RealPoint* out, int* out2) {
  if (index > 3) return -1;
  if (!out || !out2) return -2;
  const GZX_GlintEntry& g = Eye(eye).glints[index];
  *out = GZX_RealPoint{g.x, g.y};
  *out2 = g.w;
  return 0;
}

extern "C" int GZX_ROI_GetHitListLength(int eye) { return Eye(eye).roiHitListLength; }
// An index above 99 yields -9998. The bound is the 100-entry array, and each int16_t item is
// widened to int.
extern "C" int GZX_ROI_GetHitListItem(int eye, unsigned index) {
  return index > 99 ? -9998 : Eye(eye).roiHitList[index];
}
extern "C" int GZX_ROI_GetEventListItem(int eye, unsigned index) {
  return index > 99 ? -9998 : Eye(eye).roiEventList[index];
}

// Eye A without an eye argument.
#define GZX_EYE_A(Name, T)                                                    \
  extern "C" int GZX_Set##Name(T v) { return GZX_Set##Name##2(0, v); }       \
  extern "C" int GZX_Get##Name(T* out) { return GZX_Get##Name##2(0, out); }
// Each expansion forwards eye 0 to the Set/Get function whose name is pasted with 2, so those
// eye-selecting versions must be defined above.
GZX_EYE_A(Torsion, double)
GZX_EYE_A(PupilAspectRatio, double)
GZX_EYE_A(TotalVelocity, double)
GZX_EYE_A(GazePoint, GZX_RealPoint)
GZX_EYE_A(PupilSize, GZX_RealPoint)
GZX_EYE_A(ROI_InCode, int)
GZX_EYE_A(ComponentVelocity, GZX_RealPoint)
GZX_EYE_A(PupilOvalRect, GZX_RealRect)
GZX_EYE_A(PupilPoint, GZX_RealPoint)
GZX_EYE_A(GlintPoint, GZX_RealPoint)
GZX_EYE_A(DiffVector, GZX_RealPoint)

extern "C" int GZX_SetFixationDuration(int v) { return GZX_SetFixationDuration2(0, v); }
// Only a setter was generated for FixationDuration2, so this reads eye 0's field directly.
extern "C" int GZX_GetFixationDuration(int* out) {
  *out = Eye(0).fixationDuration;
  return 1;
}

// Binocular record.
#define GZX_BINO_SET(Name, field, T) \
  extern "C" int GZX_Set##Name(T v) { Put(Shared().binocular.field, v); return 1; }
#define GZX_BINO_GET(Name, field, T) \
  extern "C" int GZX_Get##Name(T* out) { Take(Shared().binocular.field, out); return 1; }
#define GZX_BINO_PAIR(Name, field, T) GZX_BINO_SET(Name, field, T) GZX_BINO_GET(Name, field, T)

// Cyclovergence and disparity are set-only here.
GZX_BINO_SET(Cyclovergence, cyclovergence, double)
GZX_BINO_SET(Disparity, disparity, double)
GZX_BINO_PAIR(GazeBinocular, gazeBinocular, GZX_RealPoint)
GZX_BINO_PAIR(VergenceAngle, vergenceAngle, float)
GZX_BINO_PAIR(GazePoint3D, gazePoint3D, GZX_RealPoint3D)
GZX_BINO_PAIR(VersionAngle, versionAngle, GZX_RealPoint)
GZX_BINO_PAIR(VersionComponentVelocity, versionComponentVelocity, GZX_RealPoint)
GZX_BINO_PAIR(VersionTotalVelocity, versionTotalVelocity, double)

extern "C" int GZX_SetVelocityBinocular(double v) {
  // Returns 0, unlike the macro accessors' 1. Its getter returns -1 for a null out.
  Put(Shared().binocular.velocityBinocular, v);
  return 0;
}
extern "C" int GZX_GetVelocityBinocular(double* out) {
  if (!out) return -1;
  Take(Shared().binocular.velocityBinocular, out);
  return 0;
}

// Head position: copied whole, the 64-bit word in one move.
namespace {
// The four ints are stored one by one, and only q goes through StoreShared as one unit. A reader
// can therefore pair ints from one write with a q from another.
void StoreHead(const GZX_HeadPositionAngleRecord& r) {
  GZX_HeadPositionAngleRecord& h = Shared().head;
  for (int i = 0; i < 4; ++i) h.w[i] = r.w[i];
  gzx::StoreShared(h.q, r.q);
}
void LoadHead(GZX_HeadPositionAngleRecord* out) {
  const GZX_HeadPositionAngleRecord& h = Shared().head;
  for (int i = 0; i < 4; ++i) out->w[i] = h.w[i];
  // A relaxed GCC atomic load reads all 8 bytes of q in one access, including in the 32-bit build.
  out->q = __atomic_load_n(&h.q, __ATOMIC_RELAXED);
}
}  // namespace

// A null record gives -18 before registration is checked. Any nonzero value from
// CheckHeadRegistration is returned unchanged, and 0 means stored.
extern "C" int GZX_SetHeadPositionAngle(const GZX_HeadPositionAngleRecord* record) {
  if (!record) return -18;
  if (const int check = gzx::CheckHeadRegistration()) return check;
  StoreHead(*record);
  return 0;
}

extern "C" int GZX_GetHeadPositionAngle(GZX_HeadPositionAngleRecord* out) {
  if (!out) return -18;
  if (const int check = gzx::CheckHeadRegistration()) return check;
  LoadHead(out);
  return 0;
}

// The __stdcall twin takes the record's fields as separate arguments, skips the registration check
// and returns 1.
extern "C" int __stdcall gzxs_SetHeadPositionAngle(int w0, int w1, int w2, int w3, uint64_t q) {
  StoreHead(GZX_HeadPositionAngleRecord{{w0, w1, w2, w3}, q});
  return 1;
}

extern "C" int __stdcall gzxs_GetHeadPositionAngle(GZX_HeadPositionAngleRecord* out) {
  LoadHead(out);
  return 1;
}

// Other shared values.
extern "C" int GZX_SetMeasuredViewingDistance(float v) {
  Shared().viewingDistance = v;
  return 1;
}
extern "C" int GZX_GetMeasuredViewingDistance(float* out) {
  *out = Shared().viewingDistance;
  return 1;
}
extern "C" int GZX_SetMeasuredScreenSize(int w, int h) {
  Shared().screenW = w;
  Shared().screenH = h;
  return 1;
}
// pair must point at two ints: width, then height.
extern "C" int GZX_GetMeasuredScreenSize(int* pair) {
  pair[0] = Shared().screenW;
  pair[1] = Shared().screenH;
  return 1;
}
extern "C" int GZX_SetStateNumber(int v) {
  Shared().stateNumber = v;
  return 1;
}
extern "C" int GZX_GetStateNumber(int* out) {
  *out = Shared().stateNumber;
  return 1;
}
extern "C" int GZX_SetOculantAppCount(int v) {
  Shared().oculantAppCount = v;
  return 1;
}
extern "C" int GZX_GetOculantAppCount(int* out) {
  *out = Shared().oculantAppCount;
  return 1;
}
extern "C" int GZX_GetMessagePostCount(int* out) {
  *out = __atomic_load_n(&Shared().messagePostCount, __ATOMIC_RELAXED);
  return 1;
}

namespace {
// Converts the field to a handle before overwriting it, so the caller gets back the previous
// window while the new one is stored as its 32-bit value.
HWND Swap(int32_t& field, HWND h) {
  const HWND previous = gzx::ToHwnd(field);
  field = gzx::FromHwnd(h);
  return previous;
}
// Any source outside 0..3 maps to 0, so 7 and -1 both address imageWin[0].
int ImageSource(int source) { return source < 0 || source > 3 ? 0 : source; }
}  // namespace

extern "C" HWND GZX_SetOculantStimulusWindow(HWND h) { return Swap(Shared().stimulusWindow, h); }
extern "C" HWND GZX_GetOculantStimulusWindow(void) { return gzx::ToHwnd(Shared().stimulusWindow); }
extern "C" HWND GZX_SetOculantGazeSpaceWindow(HWND h) { return Swap(Shared().gazeSpaceWindow, h); }
extern "C" HWND GZX_GetOculantGazeSpaceWindow(void) { return gzx::ToHwnd(Shared().gazeSpaceWindow); }
extern "C" int GZX_SetExternalStimulusWindow(HWND h) {
  Shared().externalStimulusWindow = gzx::FromHwnd(h);
  return 1;
}
extern "C" HWND GZX_GetExternalStimulusWindow(void) {
  return gzx::ToHwnd(Shared().externalStimulusWindow);
}

extern "C" int GZX_SetEyeImageWindow(int source, HWND h) {
  Shared().imageWin[ImageSource(source)].hwnd = gzx::FromHwnd(h);
  return 1;
}
extern "C" int GZX_SetEyeImageDisplayRect(int source, RECT r) {
  GZX_EyeImageWindowEntry& e = Shared().imageWin[ImageSource(source)];
  e.left = r.left;
  e.top = r.top;
  e.right = r.right;
  e.bottom = r.bottom;
  return 1;
}
// out is optional; the handle is returned either way.
extern "C" HWND GZX_GetEyeImageWindow(int source, RECT* out) {
  const GZX_EyeImageWindowEntry& e = Shared().imageWin[ImageSource(source)];
  if (out) *out = RECT{e.left, e.top, e.right, e.bottom};
  return gzx::ToHwnd(e.hwnd);
}

// The folder text is shared and writable by anyone: copy at most its 512
// bytes and always terminate.
extern "C" char* GZX_GetOculantHomeFolder(char* out) {
  const char* folder = Shared().homeFolder;
  // The length is capped at 511, so out must hold 512 bytes. If all 512 shared bytes are non-NUL,
  // 511 are copied and out[511] gets the terminator.
  const size_t n = strnlen(folder, sizeof Shared().homeFolder - 1);
  std::memcpy(out, folder, n);
  out[n] = '\0';
  return out;
}

extern "C" int GZX_DebugSDK(int v) {
  Shared().debugFlag = v;
  // Returns its argument unchanged.
  return v;
}

extern "C" POINT GZX_GetCursorPosition(void) {
  // Zero-initialised, so if GetCursorPos fails the caller gets (0,0).
  POINT p{};
  GetCursorPos(&p);
  return p;
}

extern "C" int GZX_SetCalibrationStimulusPoint2(int eye, int index, float x, float y) {
  // The index is 1-based, 1..72: below 1 gives -1 and above 72 gives -4. Eye 1 selects the second
  // table, and any other eye value selects the first.
  if (index < 1) return -1;
  if (index > 72) return -4;
  Shared().calPoints[eye == 1 ? 1 : 0][index - 1] = GZX_RealPoint{x, y};
  return 0;
}
extern "C" int GZX_GetCalibrationStimulusPoint2(int eye, int index, GZX_RealPoint* out) {
  if (index < 1) return -1;
  if (index > 72) return -4;
  *out = Shared().calPoints[eye == 1 ? 1 : 0][index - 1];
  return 0;
}

extern "C" int GZX_SetCalibrationEventRecord(const GZX_CalibrationEventRecord* record) {
  // The whole 44-byte record is copied at once.
  Shared().calEvent = *record;
  return 1;
}
extern "C" int GZX_GetCalibrationEventRecord(GZX_CalibrationEventRecord* out) {
  *out = Shared().calEvent;
  return 1;
}
extern "C" int GZX_ResetCalibrationEventRecord(int a, int b) {
  // Only w[0] and w[9] change; the other nine words keep their values. Returns 0.
  Shared().calEvent.w[0] = a;
  Shared().calEvent.w[9] = b;
  return 0;
}
