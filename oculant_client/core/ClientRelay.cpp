/*
 * Turns each whole packet from the server into writes to GZX_Relay's shared data and messages to
 * local programs, and carries attach, detach and commands the other way. client_ParsePacket checks
 * the tag; then the header is read, the payload is clipped to the bytes received and handed to one
 * parser per packet type, and each parser reports through GZX2_Report and returns 0 or -1. Status
 * item 10 belongs to this client alone: attach sets it, detach clears it, status packets leave it
 * as it stands, and every write of it here holds AttachmentLock. client_Attach installs the packet
 * callback before the connection opens.
 */
#include "ClientRelay.h"

#include "OlcClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "ClientFlags.h"
#include "ClientTexts.h"
#include "GZX2Packet.h"
#include "GZX_Relay.h"

namespace text = olc::text;

namespace {

// Stored in item 10 on attach; client_Detach stores 0, and a status array stores back whatever
// value stands there.
constexpr unsigned kAttachedStatus = 3;

// Held by every write of status item 10 in this process. A status array
// stores item 10 again as it finds it; without the lock a detach (or an
// attach) on the dialog's thread could write between the read and the
// store, and the old value would win: acqoculant would see a client that
// is gone.
std::mutex& AttachmentLock() {
  // Created on the first call, whichever thread makes it; C++ makes that first construction
  // thread-safe.
  static std::mutex lock;
  return lock;
}

// A message's kind sits in the high 16 bits of its WPARAM and the sub-code in the low 16, so
// 0x00050002 has kind 5.
unsigned Kind(uint32_t wparam) { return wparam >> 16; }

// Packs kind and sub the same way: kind 3 with sub 1 gives WPARAM 0x30001. sub must fit in 16
// bits, or it spills into the kind.
int Distribute(unsigned kind, unsigned sub, LPARAM lparam = 0) {
  return GZX_DistributeMessages(static_cast<WPARAM>((kind << 16) + sub), lparam);
}

// ---- Ping and pong

int client_ParsePing(const char* payload, int bytes) {
  // Echoes the ping's payload back unchanged as a pong, so the sender can time the round trip from
  // what it put there; returns -1 when the send fails.
  OLC_REPORT_IF(verbose, text::kPing, bytes);
  return clientSend_Bytes(PONG_EtherPacket, payload, bytes) == 0 ? 0 : -1;
}

int client_ParsePong(const char* payload, int bytes) {
  // The payload is read as one 8-byte double and measured against this process's clock, so any
  // other size is refused.
  if (bytes != 8) {
    GZX2_Report(text::kPongSize, bytes);
    return -1;
  }
  double sent = 0;
  std::memcpy(&sent, payload, sizeof sent);  // little-endian on every Windows target
  // The round trip is in milliseconds: with 10.000 s sent and 10.0125 s now, it shows 12.5.
  OLC_REPORT_IF(verbose, text::kPingPong, (GZX_GetPrecisionDeltaTime(nullptr, 0) - sent) * 1000.0);
  return 0;
}

// ---- Status

int client_ParseStatusChange(const char* payload, int bytes) {
  int32_t item = 0, value = 0;
  // A failed read changes nothing in the shared status.
  if (EthernetStatusChangeRead(payload, bytes, &item, &value) != 0) {
    GZX2_Report("%s", text::kStatusChangeFailed);
    return -1;
  }
  // Whether a client is attached is this client's to say, not the server's.
  if (item == GZX_STATUS_DistributorAttached) {
    OLC_REPORT_IF(status, "%s", text::kStatusChangeIgnored);
    return 0;
  }
  // Stored and announced by GZX_SetStatus_PRIVATE without AttachmentLock, since item 10 never
  // reaches this line.
  GZX_SetStatus_PRIVATE(static_cast<unsigned>(item), value);
  OLC_REPORT_IF(status, text::kStatusChangeShow, item, value);
  return 0;
}

// The items go into the shared array one by one from a copy, item 10 left
// out, so that no reader ever sees the server's value of item 10 (a 0 there
// would tell acqoculant that no client is attached). Item 10 is then stored
// again as it stands, which announces it.
int client_ParseStatusArray(const char* payload, int bytes) {
  int32_t items[kStatusItems];
  // Seeded from the shared array, so any item the read leaves untouched goes back with the value
  // it already had.
  std::copy(gzxdll_statusArray, gzxdll_statusArray + kStatusItems, items);
  const int read = EthernetStatusArrayRead(payload, bytes, items);
  for (int i = 0; i < kStatusItems; ++i)
    if (i != GZX_STATUS_DistributorAttached) gzxdll_statusArray[i] = items[i];
  if (read != 0) {
    GZX2_Report("%s", text::kStatusArrayFailed);
    return -1;
  }
  {
    // The read of item 10 and its store happen under one lock, so an attach or detach cannot slip
    // between them and be lost.
    std::lock_guard<std::mutex> lock(AttachmentLock());
    GZX_SetStatus_PRIVATE(GZX_STATUS_DistributorAttached, gzxdll_statusArray[GZX_STATUS_DistributorAttached]);
  }
  if (olc_flags().statusarray) {
    GZX2_Report("%s", text::kStatusArrayTitle);
    for (int i = 0; i < kStatusItems; ++i) GZX2_Report(text::kStatusArrayItem, i, static_cast<unsigned>(gzxdll_statusArray[i]));
    GZX2_Report("\n");
  }
  return 0;
}

int client_ParseCalLocations(const char* payload, int bytes) {
  // Read straight into the shared array, into eye A's row (index 0) only.
  GZX_RealPoint* eyeA = gzxdll_calibrationStimulusPoint[0];
  if (EthernetCalibrationArrayRead(payload, bytes, eyeA) != 0) {
    GZX2_Report("%s", text::kCalibrationFailed);
    return -1;
  }
  if (olc_flags().callocations) {
    GZX2_Report("%s", text::kCalibrationTitle);
    // Lists kCalibrationPoints entries, all from eye A's row.
    for (int i = 0; i < kCalibrationPoints; ++i) GZX2_Report(text::kCalibrationPoint, i, eyeA[i].x, eyeA[i].y);
    GZX2_Report("\n");
  }
  return 0;
}

// ---- Negotiation, shutdown, messages

int client_ParseNegotiationResponse(const char* payload, int bytes) {
  NegotiationInfo server{};
  if (EthernetNegotiationResponseRead(payload, bytes, &server) != 0) {
    GZX2_Report("%s", text::kNegotiationFailed);
    return -1;
  }
  // A version or revision mismatch is only reported, and only under the verbose flag; the
  // negotiation never fails on it.
  if (olc_flags().verbose) {
    GZX2_Report(text::kServerInfo, server.version, server.revision);
    if (server.version != GZX_GetDLLVersion()) GZX2_Report(text::kVersionMismatch, GZX_GetDLLVersion(), server.version);
    if (server.revision != GZX_GetRevisionNumber())
      GZX2_Report(text::kRevisionMismatch, GZX_GetRevisionNumber(), server.revision);
  }
  return 0;
}

int client_ParseMessage(const char* payload, int bytes) {
  MessageType message{};
  if (EthernetMessageRead(payload, bytes, &message) != 0) {
    // Read failures are reported under the critical flag only, while status and image read
    // failures are always reported.
    OLC_REPORT_IF(critical, "%s", text::kMessageFailed);
    return -1;
  }
  // Status changes reach local programs from the status packets only.
  if (Kind(static_cast<uint32_t>(message.message)) != GZX_MSG_StatusChanged)
    GZX_DistributeMessages(static_cast<WPARAM>(static_cast<uint32_t>(message.message)),
                           static_cast<LPARAM>(message.parameter));
  return 0;
}

// ---- Eye data

void ShowValue(const char* format, double now, double received) {
  // Appends a star when the accessor's value differs from the packet's; doubles are compared
  // exactly, so any change at all gets a star.
  GZX2_Report(format, now, now != received ? "*" : "");
}
void ShowInt(const char* format, int now, int received) { GZX2_Report(format, now, now != received ? "*" : ""); }

// The record as the accessors read it back, each value starred where it
// differs from what this packet carried.
void PrintEyeRecord(int eye, const GZX_EyeDataRecord& got) {
  // Every value is read back through the GZX_Get accessors, so from the shared record, and
  // compared with got, the copy taken when the packet was stored.
  GZX2_Report("\n---------------------------------------------\n");
  GZX2_Report("Printing %s data.\n", eye == 0 ? "EyeA" : "EyeB");
  GZX2_Report("---------------------------------------------\n");
  GZX_RealPoint gp{}, gps{}, ga{}, gas{}, v{}, ps{}, pp{}, gl{}, pc{}, gc{}, dv{};
  GZX_GetGazePoint2(eye, &gp);
  GZX_GetGazePointSmoothed2(eye, &gps);
  GZX_GetGazeAngle2(eye, &ga);
  GZX_GetGazeAngleSmoothed2(eye, &gas);
  GZX_GetComponentVelocity2(eye, &v);
  GZX_GetPupilSize2(eye, &ps);
  GZX_GetPupilPoint2(eye, &pp);
  GZX_GetGlintPoint2(eye, &gl);
  GZX_GetPupilCentroid2(eye, &pc);
  GZX_GetGlintCentroid2(eye, &gc);
  GZX_GetDiffVector2(eye, &dv);
  double velocity = 0, aspect = 0, torsion = 0, drift = 0, fixation = 0, dataTime = 0, dataDelta = 0, storeTime = 0,
         storeDelta = 0;
  GZX_GetTotalVelocity2(eye, &velocity);
  GZX_GetPupilAspectRatio2(eye, &aspect);
  GZX_GetTorsion2(eye, &torsion);
  GZX_GetDrift2(eye, &drift);
  GZX_GetFixationSeconds2(eye, &fixation);
  GZX_GetDataTime2(eye, &dataTime);
  GZX_GetDataDeltaTime2(eye, &dataDelta);
  GZX_GetStoreTime2(eye, &storeTime);
  GZX_GetStoreDeltaTime2(eye, &storeDelta);
  int quality = 0, region = 0;
  GZX_GetDataQuality2(eye, &quality);
  GZX_GetROI_InCode2(eye, &region);
  GZX_RealRect oval{};
  GZX_GetPupilOvalRect2(eye, &oval);

  ShowValue("X Gaze Point          : %g  %s \n", gp.x, got.gazePoint.x);
  ShowValue("X Gaze Point Smoothed : %g  %s \n", gps.x, got.gazePointSmoothed.x);
  ShowValue("X Gaze Angle          : %g  %s \n", ga.x, got.gazeAngle.x);
  ShowValue("X Gaze Angle Smoothed : %g  %s \n", gas.x, got.gazeAngleSmoothed.x);
  ShowValue("dX / dt               : %g  %s \n", v.x, got.componentVelocity.x);
  ShowValue("Y Gaze Point          : %g  %s \n", gp.y, got.gazePoint.y);
  ShowValue("Y Gaze Point Smoothed : %g  %s \n", gps.y, got.gazePointSmoothed.y);
  ShowValue("Y Gaze Angle          : %g  %s \n", ga.y, got.gazeAngle.y);
  ShowValue("Y Gaze Angle Smoothed : %g  %s \n", gas.y, got.gazeAngleSmoothed.y);
  ShowValue("dY / dt               : %g  %s \n", v.y, got.componentVelocity.y);
  ShowValue("Total Velocity        : %g  %s \n", velocity, got.totalVelocity);
  ShowValue("Pupil Major-axis      : %g  %s \n", ps.x, got.pupilSize.x);
  ShowValue("Pupil Minor-axis      : %g  %s \n", ps.y, got.pupilSize.y);
  ShowValue("Pupil Aspect (Blinks) : %g  %s \n", aspect, got.pupilAspectRatio);
  ShowValue("Torsion (deg)         : %g  %s \n", torsion, got.torsion);
  ShowValue("X Pupil               : %g  %s \n", pp.x, got.pupilPoint.x);
  ShowValue("Y Pupil               : %g  %s \n", pp.y, got.pupilPoint.y);
  ShowValue("X Glint               : %g  %s \n", gl.x, got.glintPoint.x);
  ShowValue("Y Glint               : %g  %s \n", gl.y, got.glintPoint.y);
  ShowValue("X Pupil Centroid      : %g  %s \n", pc.x, got.pupilCentroid.x);
  ShowValue("Y Pupil Centroid      : %g  %s \n", pc.y, got.pupilCentroid.y);
  ShowValue("X Glint Centroid      : %g  %s \n", gc.x, got.glintCentroid.x);
  ShowValue("Y Glint Centroid      : %g  %s \n", gc.y, got.glintCentroid.y);
  ShowValue("Drift                 : %g  %s \n", drift, got.drift);
  ShowValue("Fixation Time (sec)   : %g  %s \n", fixation, got.fixationSeconds);
  ShowInt("blinkEvent            : %d  %s \n", GZX_GetBlinkEvent2(eye), got.blinkEvent);
  ShowInt("moveEvent             : %d  %s \n", GZX_GetEyeMovementEvent2(eye), got.eyeMovementEvent);
  ShowInt("dataQuality           : %d  %s \n", quality, got.dataQuality);
  ShowValue("X Diff Vector         : %g  %s \n", dv.x, got.diffVector.x);
  ShowValue("Y Diff Vector         : %g  %s \n", dv.y, got.diffVector.y);
  ShowValue("dataTime              : %g  %s \n", dataTime, got.dataTime);
  ShowValue("dataDeltaTime         : %g  %s \n", dataDelta, got.dataDeltaTime);
  ShowValue("storeTime             : %g  %s \n", storeTime, got.storeTime);
  ShowValue("storeDeltaTime        : %g  %s \n", storeDelta, got.storeDeltaTime);
  ShowValue("Left PupilOvalRect    : %g  %s \n", oval.left, got.pupilOvalRect.left);
  ShowValue("Top PupilOvalRect     : %g  %s \n", oval.top, got.pupilOvalRect.top);
  ShowValue("Right PupilOvalRect   : %g  %s \n", oval.right, got.pupilOvalRect.right);
  ShowValue("Bottom PupilOvalRect  : %g  %s \n", oval.bottom, got.pupilOvalRect.bottom);
  GZX2_Report("regionCode            : %d \n", region);
  const int length = GZX_ROI_GetHitListLength(eye);
  ShowInt("roiHitListLength      : %d  %s \n", length, got.roiHitListLength);
  // The length is anyone's to write in the shared record: list no more
  // entries than the lists hold.
  const int shown = std::clamp(length, 0, kRoiListLength);
  // One pass per list, first the hit list and then the event list, each joined into a single line.
  for (const bool hits : {true, false}) {
    std::string line = hits ? "roiHitList            :" : "roiEventList          :";
    for (int i = 0; i < shown; ++i) {
      const int now = hits ? GZX_ROI_GetHitListItem(eye, i) : GZX_ROI_GetEventListItem(eye, i);
      const int received = hits ? got.roiHitList[i] : got.roiEventList[i];
      // 48 bytes hold a separator, any int and the star.
      char entry[48];
      std::snprintf(entry, sizeof entry, i == 0 ? " %d  %s" : ", %d  %s", now, now != received ? "*" : "");
      line += entry;
    }
    GZX2_Report("%s\n", line.c_str());
  }
  GZX2_Report("---------------------------------------------\n\n");
}

int client_ParseEyeData(int eye, const char* payload, int bytes) {
  // The record is read straight into this eye's shared slot; eye is 0 or 1, set by the dispatch.
  GZX_EyeDataRecord& record = gzxdll_PRIVATE_EyeData[eye];
  if (EthernetEyeDataRecordRead(payload, bytes, &record) != 0) {
    OLC_REPORT_IF(critical, "%s", text::kEyeDataFailed);
    return -1;
  }
  if (olc_flags().eyedata) {
    // The comparison is made against a copy taken now, so a star marks a value that another writer
    // changed in the shared record while it prints.
    GZX_EyeDataRecord received;
    std::memcpy(&received, &record, sizeof received);
    PrintEyeRecord(eye, received);
  }
  // Local programs hear of the new record, with the eye as sub-code, whether or not the flag is
  // on.
  Distribute(GZX_MSG_EyeData, static_cast<unsigned>(eye));
  return 0;
}

// ---- Images

int client_ParseDIB(const char* payload, int bytes) {
  int32_t source = 0, width = 0, height = 0, depth = 0, color = 0;
  const unsigned char* pixels = nullptr;
  if (EthernetDIBRead(payload, bytes, &source, &width, &height, &depth, &color, &pixels) != 0) {
    GZX2_Report("%s", text::kDibFailed);
    return -1;
  }
  // A negative source would index before the buffers as surely as one above 3 after them.
  if (source < 0 || source > 3) {
    GZX2_Report(text::kDibSource, source);
    return -1;
  }
  RECT target{};
  // When this source has no image window, nothing is drawn, but ImageReady is still sent.
  if (const HWND window = GZX_GetEyeImageWindow(source, &target)) {
    // Depth is checked only when there is a window to draw in.
    if (depth != 8 && depth != 16) {
      GZX2_Report(text::kDibDepth, depth);
      return -1;
    }
    // Four bytes per pixel, so 640 by 480 needs 1,228,800 bytes; the same size next time reuses
    // the buffer.
    unsigned char* expanded = client_ImageBuffer(source).Get(size_t(width) * size_t(height) * 4);
    if (!expanded) {
      GZX2_Report("%s", text::kDibDraw);
      return -1;
    }
    client_ExpandPixels(pixels, width, height, depth, expanded);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);
    const HDC dc = GetDC(window);
    // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
    SetStretchBltMode(dc, COLORONCOLOR);
    const int drawn = StretchDIBits(dc, target.left, target.top, target.right - target.left,
                                    target.bottom - target.top, 0, 0, width, height, expanded, &info,
                                    DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
    // StretchDIBits returns 0 on failure, and the image is then not announced.
    if (drawn == 0) {
      GZX2_Report("%s", text::kDibDraw);
      return -1;
    }
  }
  // Sent after drawing, with the source as sub-code.
  Distribute(GZX_MSG_ImageReady, static_cast<unsigned>(source));
  return 0;
}

int client_ParseJPG() {
  // JPEG images are never shown, and the packet counts as a failure.
  GZX2_Report("%s", text::kJpg);
  return -1;
}

// ---- Dispatch

int client_ParsePacketGZX2(const char* inBuffer, int inBufferBytes) {
  EthernetHeader header{};
  int headerBytes = 0;
  if (EthernetHeaderRead(inBuffer, inBufferBytes, &header, &headerBytes) != 0) {
    OLC_REPORT_IF(critical, "%s", text::kHeaderReadFailed);
    return -1;
  }
  const char* payload = inBuffer + headerBytes;
  // The header's length is trusted no further than the bytes received: 100 announced with 60 after
  // the header gives 60.
  const int bytes = std::min<int>(static_cast<int>(header.payloadBytes), inBufferBytes - headerBytes);
  switch (header.packetType) {
    case PING_EtherPacket: return client_ParsePing(payload, bytes);
    case PONG_EtherPacket: return client_ParsePong(payload, bytes);
    case StatusChange_EtherPacket: return client_ParseStatusChange(payload, bytes);
    case NegotiationResponse_EtherPacket: return client_ParseNegotiationResponse(payload, bytes);
    // Only reported; it counts as handled.
    case ServerShutdown_EtherPacket:
      OLC_REPORT_IF(verbose, "%s", text::kServerShutdown);
      return 0;
    case Message_EtherPacket: return client_ParseMessage(payload, bytes);
    case statusRecord_EtherPacket: return client_ParseStatusArray(payload, bytes);
    case calLocationArray_EtherPacket: return client_ParseCalLocations(payload, bytes);
    case EyeDataA_EtherPacket: return client_ParseEyeData(0, payload, bytes);
    case EyeDataB_EtherPacket: return client_ParseEyeData(1, payload, bytes);
    case DIB_EtherPacket: return client_ParseDIB(payload, bytes);
    case JPG_EtherPacket: return client_ParseJPG();
    // These three types are accepted and ignored, without the unknown-type report.
    case 18:
    case 215:
    case 216: return 0;
    default:
      // Unknown types are reported whatever the flags.
      GZX2_Report(text::kUnknownType, static_cast<int>(header.packetType));
      return -1;
  }
}

}  // namespace

int client_ParsePacket(const char* inBuffer, int inBufferBytes) {
  // A packet too short to hold the sync header is refused before any byte of it is read.
  if (inBufferBytes < ETHERNET_PACKET_HEADER_SYNCH_SIZE) {
    OLC_REPORT_IF(critical, text::kShortPacket, inBufferBytes, ETHERNET_PACKET_HEADER_SYNCH_SIZE);
    return -1;
  }
  // The first three tag bytes and the fourth are checked apart, so a wrong fourth byte gets its
  // own report.
  if (std::memcmp(inBuffer, kGZX2Tag, 3) != 0) {
    OLC_REPORT_IF(critical, text::kBadTag, inBuffer[0], inBuffer[1], inBuffer[2]);
    return -1;
  }
  if (inBuffer[3] != kGZX2Tag[3]) {
    OLC_REPORT_IF(critical, text::kBadTagVersion, inBuffer[3]);
    return -1;
  }
  return client_ParsePacketGZX2(inBuffer, inBufferBytes);
}

// Eight buffers, created on the first call and kept for the life of the process; source must be 0
// to 7, and client_ParseDIB passes only 0 to 3.
CQuickBuffer& client_ImageBuffer(int source) {
  static CQuickBuffer buffers[kClientImageBuffers];
  return buffers[source];
}

void client_ExpandPixels(const unsigned char* pixels, int width, int height, int bitDepth, unsigned char* out) {
  // width and height are widened before they are multiplied.
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i, out += 4) {
    // The 16-bit word is little-endian: its top five bits become blue, the middle six green and
    // the low five red, each moved to the top of its byte. Word 0x001F gives blue 0, green 0, red
    // 0xF8; 0xFFFF gives 0xF8, 0xFC, 0xF8.
    if (bitDepth == 16) {
      const unsigned low = pixels[2 * i], high = pixels[2 * i + 1];
      const unsigned word = low | (high << 8);
      out[0] = static_cast<unsigned char>(high & ~7u);
      out[1] = static_cast<unsigned char>((word >> 3) & 0xFC);
      out[2] = static_cast<unsigned char>(low << 3);
    } else {
      // 8-bit: the same grey in all three colours.
      out[0] = out[1] = out[2] = pixels[i];
    }
    // The fourth byte stays 0; BI_RGB ignores it.
    out[3] = 0;
  }
}

int client_Attach(const char* address, unsigned port) {
  OlcConnection& c = olc_connection();
  // Already connected: nothing changes, not even the callback, and 1 is returned.
  if (c.connected) return 1;
  // Installed before the connection opens, so that nothing the server sends
  // at once is cut and dropped.
  olc_set_packet_callback(&client_ParsePacket);
  // If the connection cannot be opened, the callback is removed again and item 10 is never set.
  if (olc_client_start(&c, address, port) != 0) {
    olc_set_packet_callback(nullptr);
    return -1;
  }
  {
    // Item 10 is set only once the connection is open, under the same lock a status array uses.
    std::lock_guard<std::mutex> lock(AttachmentLock());
    GZX_SetStatus_PRIVATE(GZX_STATUS_DistributorAttached, kAttachedStatus);
  }
  char negotiation[128];
  int written = 0;
  const NegotiationInfo mine{GZX_GetDLLVersion(), GZX_GetRevisionNumber()};
  if (EthernetNegotiationResponseWrite(negotiation, sizeof negotiation, &mine, &written) != 0) {
    GZX2_Report("%s", text::kNegotiationWrite);
    // client_Detach stops the connection and clears item 10 again, so a failed attach leaves
    // nothing set.
    client_Detach();
    return -2;
  }
  if (clientSend_Bytes(NegotiationSolicitation_EtherPacket, negotiation, written) != 0) {
    client_Detach();
    return -2;
  }
  return 0;
}

int client_Detach() {
  OlcConnection& c = olc_connection();
  // When not connected, returns 1 and leaves item 10 and the callback as they are.
  if (!c.connected) return 1;
  // The connection stops first, then the callback is removed, then item 10 is cleared; the lock is
  // held until the function returns.
  olc_client_stop(&c);
  olc_set_packet_callback(nullptr);
  std::lock_guard<std::mutex> lock(AttachmentLock());
  GZX_SetStatus_PRIVATE(GZX_STATUS_DistributorAttached, 0);
  return 0;
}

int client_HandleCommand(const char* command) {
  // 7 for "client:", since sizeof counts the terminating null.
  const size_t prefix = sizeof text::kClientCommand - 1;
  if (std::strncmp(command, text::kClientCommand, prefix) == 0) {
    ClientFlags& f = olc_flags();
    const struct {
      const char* name;
      std::atomic<int>* flag;
    } flags[] = {{"senddata", &f.senddata}, {"eyedata", &f.eyedata},         {"statusarray", &f.statusarray},
                 {"status", &f.status},     {"callocations", &f.callocations}, {"verbose", &f.verbose},
                 {"critical", &f.critical}};
    // The prefix match ensures a colon, so name starts just after the first one.
    const char* name = std::strchr(command, ':') + 1;
    // Names match by prefix, and the first in the list wins: "client:statusarray" matches
    // statusarray before status, while "client:statusX" toggles status. An unknown name toggles
    // nothing and still returns 0, and such commands never reach the server.
    for (const auto& entry : flags) {
      if (std::strncmp(name, entry.name, std::strlen(entry.name)) == 0) {
        *entry.flag = !*entry.flag;
        break;
      }
    }
    return 0;
  }
  // Everything else goes to the server as one command packet, without its terminating null.
  return clientSend_Bytes(Command_EtherPacket, command, static_cast<int>(std::strlen(command))) == 0 ? 0 : -1;
}
