// Record layouts of GZX_Relay. Programs compiled against these headers
// address the shared section directly, so every offset is pinned below and
// the 32-bit and 64-bit builds share one layout: window handles are kept as
// 32-bit values in both (user handles are 32-bit significant on Windows).
#pragma once

#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 8)

// All members of these point, rect and glint types are 4 bytes wide, so none needs padding. For
// example, GZX_GlintEntry holds two floats and then the int w at offset 8, 12 bytes in all, as the
// asserts below pin.
typedef struct GZX_RealPoint { float x, y; } GZX_RealPoint;
typedef struct GZX_RealRect { float left, top, right, bottom; } GZX_RealRect;
typedef struct GZX_RealPoint3D { float x, y, z; } GZX_RealPoint3D;
typedef struct GZX_GlintEntry { float x, y; int32_t w; } GZX_GlintEntry;

// One eye's sample. The nine doubles come first and fill bytes 0..71, and the seven points fill
// 72..127, so nothing needs padding. The record ends at 696, a multiple of 8, which puts eye[1] of
// the shared section exactly 696 bytes after eye[0] (2240 to 2936).
typedef struct GZX_EyeDataRecord {
  double torsion, pupilAspectRatio, dataTime, dataDeltaTime, storeTime, storeDeltaTime,
      fixationSeconds, drift, totalVelocity;
  GZX_RealPoint gazePoint, gazePointSmoothed, gazePointCorrected, gazeAngle, gazeAngleSmoothed,
      gazeAngleCorrected, pupilSize;
  double pupilDiameter, pupilAngle;
  int32_t roiInCode, fixationDuration, blinkEvent, eyeMovementEvent;
  GZX_RealPoint componentVelocity, pupilCentroid, glintCentroid;
  GZX_RealRect pupilOvalRect;
  GZX_RealPoint pupilPoint, glintPoint, diffVector;
  // Four 12-byte entries fill 224..271. The glint accessors reject any index above 3.
  GZX_GlintEntry glints[4];
  int32_t glintCount, dataQuality, panelHit;
  // Each 100-entry int16_t list takes 200 bytes (284..483 and 484..683). The accessors bound an
  // index by this 100 and do not consult roiHitListLength.
  int16_t roiHitList[100], roiEventList[100];
  int32_t roiHitListLength;
  float framesPerSecond;
  int32_t eyeIndex;
} GZX_EyeDataRecord;

// The float vergenceAngle at 32 and the 12-byte 3D point at 36..47 bring versionAngle to 48. That
// leaves versionTotalVelocity 8-aligned at 64 with no padding, for a size of 72.
typedef struct GZX_BinocularDataRecord {
  double cyclovergence, disparity, velocityBinocular;
  GZX_RealPoint gazeBinocular;
  float vergenceAngle;
  GZX_RealPoint3D gazePoint3D;
  GZX_RealPoint versionAngle, versionComponentVelocity;
  double versionTotalVelocity;
} GZX_BinocularDataRecord;

// The four ints fill 16 bytes, so q starts 8-aligned at 16 with no gap, for a size of 24. The
// accessors move q as one 64-bit unit and the ints one by one.
typedef struct GZX_HeadPositionAngleRecord {
  int32_t w[4];
  uint64_t q;
} GZX_HeadPositionAngleRecord;

// Eleven ints, 44 bytes. The reset accessor writes only w[0] and w[9], whose offset of 36 is
// pinned below.
typedef struct GZX_CalibrationEventRecord { int32_t w[11]; } GZX_CalibrationEventRecord;

// The window handle is kept as a 32-bit int next to its display rect, six ints and 24 bytes in
// all. The shared section holds four entries, selected by image source 0..3.
typedef struct GZX_EyeImageWindowEntry {
  int32_t hwnd, reserved, left, top, right, bottom;
} GZX_EyeImageWindowEntry;

// Eight bytes per entry, so the shared section's thirty entries take 240 bytes (4944..5183).
typedef struct GZX_LayeredEntry {
  int32_t hwnd;
  uint32_t msg;
} GZX_LayeredEntry;

// The image request of the eye-image functions: fifteen 32-bit ints.
typedef struct GZX_GetImageRecord {
  // The four unused ints cover 16..31, which places depth at 32 and alpha, the fifteenth int, at
  // 56.
  int32_t source, rowStep, width, height, unused[4], depth, channels, flipV, flipH, swapRB,
      setAlpha, alpha;
} GZX_GetImageRecord;

// The block every process that loads the same library file maps at the same
// bytes (section "shared").
typedef struct GZX_SharedSection {
  // Two ints put binocular at 8, which its doubles need as an 8-byte boundary. It ends at 80,
  // where the 512-byte homeFolder begins (80..591).
  int32_t debugFlag, oculantAppCount;
  GZX_BinocularDataRecord binocular;
  char homeFolder[512];
  GZX_CalibrationEventRecord calEvent;
  float viewingDistance;
  // The 100 rects take 1600 bytes (640..2239), so eye starts at 2240, a multiple of 8 as its
  // doubles require.
  GZX_RealRect roi[100];
  GZX_EyeDataRecord eye[2];
  // These eight bytes fill 3632..3639, so timerBase lands 8-aligned at 3640 and head follows at
  // 3648.
  char reserved[8];
  double timerBase;
  GZX_HeadPositionAngleRecord head;
  int32_t imageRingHolders[4];
  GZX_EyeImageWindowEntry imageWin[4];
  // Two tables of 72 points at 8 bytes each make 1152 bytes. Row 1 starts 576 bytes in, at 4360.
  // The accessors take a 1-based index, so index 72 addresses slot 71.
  GZX_RealPoint calPoints[2][72];
  int32_t layeredCount, timerFailed;
  GZX_LayeredEntry layered[30];
  int32_t timerNeedsInit, externalStimulusWindow;
  int32_t control0, control1;
  // The four ints at 5184..5199 leave control2 8-aligned at 5200, so the doubles need no padding.
  double control2, control3, control4, control5;
  int32_t control6, control7;
  int32_t stateNumber, stimulusWindow;
  // The 1024 command chars span 5248..6271, and the sixteen status ints take 64 bytes up to 6336.
  char command[1024];
  int32_t status[16];
  int32_t screenW, screenH, initialised, messagePostCount;
  // The four ints at 6336..6351 keep timerFrequency 8-aligned at 6352. The last two ints end the
  // section at 6368, a multiple of 8, so there is no tail padding.
  double timerFrequency;
  int32_t gazeSpaceWindow, commandTarget;
} GZX_SharedSection;

#pragma pack(pop)

#ifdef __cplusplus
// The failure message is the stringized type and member, such as GZX_SharedSection.eye[1]. These
// checks exist only under C++, so a C compile of this header does not verify the layout.
#define GZX_LAYOUT(type, field, offset) static_assert(offsetof(type, field) == offset, #type "." #field)
#define GZX_SIZE(type, size) static_assert(sizeof(type) == size, "size of " #type)

GZX_SIZE(GZX_RealPoint, 8);
GZX_SIZE(GZX_RealRect, 16);
GZX_SIZE(GZX_RealPoint3D, 12);
GZX_SIZE(GZX_GlintEntry, 12);
GZX_LAYOUT(GZX_GlintEntry, w, 8);
// Every member of the eye record is pinned, so moving, resizing or retyping any one of them fails
// the C++ build instead of silently shifting the shared layout.
GZX_SIZE(GZX_EyeDataRecord, 696);
GZX_LAYOUT(GZX_EyeDataRecord, torsion, 0);
GZX_LAYOUT(GZX_EyeDataRecord, pupilAspectRatio, 8);
GZX_LAYOUT(GZX_EyeDataRecord, dataTime, 16);
GZX_LAYOUT(GZX_EyeDataRecord, dataDeltaTime, 24);
GZX_LAYOUT(GZX_EyeDataRecord, storeTime, 32);
GZX_LAYOUT(GZX_EyeDataRecord, storeDeltaTime, 40);
GZX_LAYOUT(GZX_EyeDataRecord, fixationSeconds, 48);
GZX_LAYOUT(GZX_EyeDataRecord, drift, 56);
GZX_LAYOUT(GZX_EyeDataRecord, totalVelocity, 64);
GZX_LAYOUT(GZX_EyeDataRecord, gazePoint, 72);
GZX_LAYOUT(GZX_EyeDataRecord, gazePointSmoothed, 80);
GZX_LAYOUT(GZX_EyeDataRecord, gazePointCorrected, 88);
GZX_LAYOUT(GZX_EyeDataRecord, gazeAngle, 96);
GZX_LAYOUT(GZX_EyeDataRecord, gazeAngleSmoothed, 104);
GZX_LAYOUT(GZX_EyeDataRecord, gazeAngleCorrected, 112);
GZX_LAYOUT(GZX_EyeDataRecord, pupilSize, 120);
GZX_LAYOUT(GZX_EyeDataRecord, pupilDiameter, 128);
GZX_LAYOUT(GZX_EyeDataRecord, pupilAngle, 136);
GZX_LAYOUT(GZX_EyeDataRecord, roiInCode, 144);
GZX_LAYOUT(GZX_EyeDataRecord, fixationDuration, 148);
GZX_LAYOUT(GZX_EyeDataRecord, blinkEvent, 152);
GZX_LAYOUT(GZX_EyeDataRecord, eyeMovementEvent, 156);
GZX_LAYOUT(GZX_EyeDataRecord, componentVelocity, 160);
GZX_LAYOUT(GZX_EyeDataRecord, pupilCentroid, 168);
GZX_LAYOUT(GZX_EyeDataRecord, glintCentroid, 176);
GZX_LAYOUT(GZX_EyeDataRecord, pupilOvalRect, 184);
GZX_LAYOUT(GZX_EyeDataRecord, pupilPoint, 200);
GZX_LAYOUT(GZX_EyeDataRecord, glintPoint, 208);
GZX_LAYOUT(GZX_EyeDataRecord, diffVector, 216);
GZX_LAYOUT(GZX_EyeDataRecord, glints, 224);
GZX_LAYOUT(GZX_EyeDataRecord, glintCount, 272);
GZX_LAYOUT(GZX_EyeDataRecord, dataQuality, 276);
GZX_LAYOUT(GZX_EyeDataRecord, panelHit, 280);
GZX_LAYOUT(GZX_EyeDataRecord, roiHitList, 284);
GZX_LAYOUT(GZX_EyeDataRecord, roiEventList, 484);
GZX_LAYOUT(GZX_EyeDataRecord, roiHitListLength, 684);
GZX_LAYOUT(GZX_EyeDataRecord, framesPerSecond, 688);
GZX_LAYOUT(GZX_EyeDataRecord, eyeIndex, 692);
GZX_SIZE(GZX_BinocularDataRecord, 72);
GZX_LAYOUT(GZX_BinocularDataRecord, cyclovergence, 0);
GZX_LAYOUT(GZX_BinocularDataRecord, disparity, 8);
GZX_LAYOUT(GZX_BinocularDataRecord, velocityBinocular, 16);
GZX_LAYOUT(GZX_BinocularDataRecord, gazeBinocular, 24);
GZX_LAYOUT(GZX_BinocularDataRecord, vergenceAngle, 32);
GZX_LAYOUT(GZX_BinocularDataRecord, gazePoint3D, 36);
GZX_LAYOUT(GZX_BinocularDataRecord, versionAngle, 48);
GZX_LAYOUT(GZX_BinocularDataRecord, versionComponentVelocity, 56);
GZX_LAYOUT(GZX_BinocularDataRecord, versionTotalVelocity, 64);
GZX_SIZE(GZX_HeadPositionAngleRecord, 24);
GZX_LAYOUT(GZX_HeadPositionAngleRecord, q, 16);
GZX_SIZE(GZX_CalibrationEventRecord, 44);
GZX_LAYOUT(GZX_CalibrationEventRecord, w[9], 36);
GZX_SIZE(GZX_EyeImageWindowEntry, 24);
GZX_LAYOUT(GZX_EyeImageWindowEntry, reserved, 4);
GZX_LAYOUT(GZX_EyeImageWindowEntry, left, 8);
GZX_LAYOUT(GZX_EyeImageWindowEntry, bottom, 20);
GZX_SIZE(GZX_LayeredEntry, 8);
GZX_LAYOUT(GZX_LayeredEntry, msg, 4);
GZX_SIZE(GZX_GetImageRecord, 60);
GZX_LAYOUT(GZX_GetImageRecord, rowStep, 4);
GZX_LAYOUT(GZX_GetImageRecord, width, 8);
GZX_LAYOUT(GZX_GetImageRecord, height, 12);
GZX_LAYOUT(GZX_GetImageRecord, unused, 16);
GZX_LAYOUT(GZX_GetImageRecord, depth, 32);
GZX_LAYOUT(GZX_GetImageRecord, channels, 36);
GZX_LAYOUT(GZX_GetImageRecord, flipV, 40);
GZX_LAYOUT(GZX_GetImageRecord, flipH, 44);
GZX_LAYOUT(GZX_GetImageRecord, swapRB, 48);
GZX_LAYOUT(GZX_GetImageRecord, setAlpha, 52);
GZX_LAYOUT(GZX_GetImageRecord, alpha, 56);
// The total of 6368 is pinned together with each offset: any added or resized field changes bytes
// that programs built against these headers address directly.
GZX_SIZE(GZX_SharedSection, 6368);
GZX_LAYOUT(GZX_SharedSection, debugFlag, 0);
GZX_LAYOUT(GZX_SharedSection, oculantAppCount, 4);
GZX_LAYOUT(GZX_SharedSection, binocular, 8);
GZX_LAYOUT(GZX_SharedSection, homeFolder, 80);
GZX_LAYOUT(GZX_SharedSection, calEvent, 592);
GZX_LAYOUT(GZX_SharedSection, viewingDistance, 636);
GZX_LAYOUT(GZX_SharedSection, roi, 640);
GZX_LAYOUT(GZX_SharedSection, eye, 2240);
// Pinning eye[1], and likewise calPoints[1], also checks the array stride and not only where the
// array starts.
GZX_LAYOUT(GZX_SharedSection, eye[1], 2936);
GZX_LAYOUT(GZX_SharedSection, reserved, 3632);
GZX_LAYOUT(GZX_SharedSection, timerBase, 3640);
GZX_LAYOUT(GZX_SharedSection, head, 3648);
GZX_LAYOUT(GZX_SharedSection, imageRingHolders, 3672);
GZX_LAYOUT(GZX_SharedSection, imageWin, 3688);
GZX_LAYOUT(GZX_SharedSection, calPoints, 3784);
GZX_LAYOUT(GZX_SharedSection, calPoints[1], 4360);
GZX_LAYOUT(GZX_SharedSection, layeredCount, 4936);
GZX_LAYOUT(GZX_SharedSection, timerFailed, 4940);
GZX_LAYOUT(GZX_SharedSection, layered, 4944);
GZX_LAYOUT(GZX_SharedSection, timerNeedsInit, 5184);
GZX_LAYOUT(GZX_SharedSection, externalStimulusWindow, 5188);
GZX_LAYOUT(GZX_SharedSection, control0, 5192);
GZX_LAYOUT(GZX_SharedSection, control1, 5196);
GZX_LAYOUT(GZX_SharedSection, control2, 5200);
GZX_LAYOUT(GZX_SharedSection, control3, 5208);
GZX_LAYOUT(GZX_SharedSection, control4, 5216);
GZX_LAYOUT(GZX_SharedSection, control5, 5224);
GZX_LAYOUT(GZX_SharedSection, control6, 5232);
GZX_LAYOUT(GZX_SharedSection, control7, 5236);
GZX_LAYOUT(GZX_SharedSection, stateNumber, 5240);
GZX_LAYOUT(GZX_SharedSection, stimulusWindow, 5244);
GZX_LAYOUT(GZX_SharedSection, command, 5248);
GZX_LAYOUT(GZX_SharedSection, status, 6272);
GZX_LAYOUT(GZX_SharedSection, screenW, 6336);
GZX_LAYOUT(GZX_SharedSection, screenH, 6340);
GZX_LAYOUT(GZX_SharedSection, initialised, 6344);
GZX_LAYOUT(GZX_SharedSection, messagePostCount, 6348);
GZX_LAYOUT(GZX_SharedSection, timerFrequency, 6352);
GZX_LAYOUT(GZX_SharedSection, gazeSpaceWindow, 6360);
GZX_LAYOUT(GZX_SharedSection, commandTarget, 6364);

#undef GZX_LAYOUT
#undef GZX_SIZE
#endif
