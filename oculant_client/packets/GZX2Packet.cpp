/*
 * Writes and reads the text form of GZX2 records: a header of a four-byte tag and two padded
 * numbers, then payloads of numbered fields such as "variable:value;", with '|' between array
 * elements. Each reader puts a RecordReader over the payload. The reader scans one value and the
 * character after it, checks both, and steps past the delimiter. The field-by-field readers loop
 * until the consumed count equals the payload size exactly. Every message goes through GZX2_Report
 * to the sink set by GZX2_SetMessageSink, and none is formatted until a sink is set.
 */
#include "GZX2Packet.h"

#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "GZX2Scan.h"
#include "GZX2Texts.h"

namespace {

using gzx2::ScanCursor;
namespace text = gzx2::text;

// Loaded atomically on each report, so a sink can be set while other threads report.
std::atomic<GZX2_MessageSink> g_sink{nullptr};

// Shared records are read by other processes while they are written: a
// double goes in as one 64-bit store, also on 32-bit x86 where a plain copy
// may be two 32-bit moves.
template <typename T>
void StoreTyped(T& field, T value) {
  // Relaxed order: each value lands whole, but readers get no ordering between different fields.
  __atomic_store(&field, &value, __ATOMIC_RELAXED);
}

// One record's read: a cursor over the payload and the scanf-style checks
// after each value.
class RecordReader {
 public:
  // report false lets header parsing in the framer run without messages.
  RecordReader(const char* in, int size, bool report = true)
      : size_(size), report_(report), cursor_(in, static_cast<size_t>(size)) {}

  int consumed() const { return static_cast<int>(cursor_.offset()); }
  ScanCursor& cursor() { return cursor_; }

  // "%d%c" (count values separated by ","), the delimiter to expect.
  bool Ints(int32_t* dest, int count, char delimiter) {
    // v has four slots; Int passes count 1, and Floats gets 1, 2 or 4 from its callers.
    int32_t v[4] = {};
    char found = 0;
    const char* start = cursor_.position();
    const int n = cursor_.ScanInts(v, count, &found);
    // Values scanned are stored before the delimiter check, so a failed read can leave dest partly
    // updated.
    for (int i = 0; i < n && i < count; ++i) dest[i] = v[i];
    // As with scanf's "%d%c", n counts the values plus the delimiter character: Int(x, ':') on
    // "7:" gives n 2, expected 2.
    return Finish(n, count + 1, found, delimiter, start);
  }
  bool Int(int32_t& dest, char delimiter) { return Ints(&dest, 1, delimiter); }
  bool Short(int16_t& dest, char delimiter) {
    int16_t v = 0;
    char found = 0;
    const char* start = cursor_.position();
    const int n = cursor_.ScanShort(&v, &found);
    // dest keeps its old value when nothing was scanned.
    if (n >= 1) dest = v;
    return Finish(n, 2, found, delimiter, start);
  }
  bool Unsigned(uint32_t& dest, char delimiter) {
    uint32_t v = 0;
    char found = 0;
    const char* start = cursor_.position();
    const int n = cursor_.ScanUnsigned(&v, &found);
    if (n >= 1) dest = v;
    return Finish(n, 2, found, delimiter, start);
  }
  bool Double(double& dest, char delimiter) {
    double v = 0;
    char found = 0;
    const char* start = cursor_.position();
    const int n = cursor_.ScanDoubles(&v, 1, &found);
    // Goes through StoreTyped so that a record read by other processes never shows half a double.
    if (n >= 1) StoreTyped(dest, v);
    return Finish(n, 2, found, delimiter, start);
  }
  bool Floats(float* const* dest, int count, char delimiter) {
    float v[4] = {};
    char found = 0;
    const char* start = cursor_.position();
    const int n = cursor_.ScanFloats(v, count, &found);
    for (int i = 0; i < n && i < count; ++i) StoreTyped(*dest[i], v[i]);
    return Finish(n, count + 1, found, delimiter, start);
  }
  bool Point(GZX_RealPoint& p, char delimiter) {
    float* const fields[] = {&p.x, &p.y};
    return Floats(fields, 2, delimiter);
  }

  // An array header "<count>:" whose count must be `expected`.
  bool ArraySize(int expected) {
    int32_t count = 0;
    if (!Int(count, ':')) return false;
    // For example, "4:" passes when expected is 4; "3:" reports 3 against 4 and fails.
    if (count == expected) return true;
    Say(text::kArraySize, count, expected);
    return false;
  }

  enum class End { More, Exact, Over };
  End Where() const {
    const int n = consumed();
    // Over means the cursor moved past the payload size, which LoopCheck treats as a failure.
    return n < size_ ? End::More : (n == size_ ? End::Exact : End::Over);
  }
  // The loop's end check of the field-by-field records: 1 read on, 0 done,
  // -1 failed.
  int LoopCheck() const {
    switch (Where()) {
      case End::More: return 1;
      case End::Exact: return 0;
      case End::Over: break;
    }
    Say(text::kConsumedForLoop, consumed(), size_);
    return -1;
  }

 private:
  // Checks run in order (value count, then delimiter, then advancing); the cursor moves past the
  // delimiter only when the first two pass, and each failure reports when report_ is set.
  bool Finish(int count, int expected, char found, char delimiter, const char* start) {
    if (count != expected) {
      Say(text::kFieldCount, count, expected);
      return false;
    }
    if (found != delimiter) {
      Say(text::kDelimiter, delimiter, found);
      return false;
    }
    if (!cursor_.MovePast(start, delimiter)) {
      Say(text::kDelimiterLost, delimiter);
      return false;
    }
    return true;
  }

  template <typename... Args>
  void Say(const char* format, Args... args) const {
    // Every RecordReader message passes this flag, which is set only for header reads that ask to
    // report.
    if (report_) GZX2_Report(format, args...);
  }

  int size_;
  bool report_;
  ScanCursor cursor_;
};

// Reports which reader and which argument was null; the readers return -1 when it does.
bool Present(const void* pointer, const char* reader, const char* argument) {
  if (pointer) return true;
  GZX2_Report(text::kInvalidPointer, reader, argument);
  return false;
}

// A size the caller gave that cannot be negative.
int Usable(const char* in, int size) { return in && size > 0 ? size : 0; }

// "%0.5lf" with a point whatever the locale's decimal separator.
std::string Fixed5(double value) {
  // 400 bytes hold any double in "%0.5lf": the largest has 309 integer digits, plus sign, point
  // and five decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%0.5lf", value);
  std::string s(buffer);
  // In a locale with a comma separator, "3,50000" becomes "3.50000", so the peer always reads a
  // point.
  const char* point = std::localeconv()->decimal_point;
  if (point && std::strcmp(point, ".") != 0 && *point) {
    const size_t at = s.find(point);
    if (at != std::string::npos) s.replace(at, std::strlen(point), ".");
  }
  return s;
}

// Appends one field's text if it fits.
bool PutField(char* out, int outBufferSize, int& at, const std::string& field) {
  // No terminator is written; only the field bytes are counted against outBufferSize.
  const int end = at + static_cast<int>(field.size());
  if (end > outBufferSize) {
    GZX2_Report(text::kFinishWrite, end, outBufferSize);
    return false;
  }
  std::memcpy(out + at, field.data(), field.size());
  at = end;
  return true;
}

std::string HeaderNumber(uint32_t value) {
  char buffer[16];
  // Always 11 characters: width 10 covers the ten digits of the largest uint32_t, and 42 becomes
  // eight spaces, "42;".
  std::snprintf(buffer, sizeof buffer, "%10u;", value);
  return buffer;
}

// On success the header reads as 4 tag bytes plus two "value;" fields; psHeader and outBytesRead
// are written only then.
int ReadHeader(const char* in, int inBufferSize, EthernetHeader* psHeader, int* outBytesRead, bool report) {
  if (!psHeader) {
    if (report) GZX2_Report(text::kInvalidPointer, "EthernetHeaderRead", "psHeader");
    return -1;
  }
  const int size = Usable(in, inBufferSize);
  if (size < 4) {
    if (report) GZX2_Report(text::kOverConsumed, 4, size);
    return -1;
  }
  EthernetHeader h{};
  // The tag bytes are copied unchecked; GZX2_CutOnePacket compares the first three before calling
  // this.
  std::memcpy(h.tag, in, 4);
  RecordReader r(in + 4, size - 4, report);
  if (!r.Unsigned(h.payloadBytes, ';') || !r.Unsigned(h.packetType, ';')) return -1;
  // A written header gives 4 + 11 + 11 = 26 bytes, the size the framer demands.
  const int bytes = 4 + r.consumed();
  if (bytes > size) {
    if (report) GZX2_Report(text::kOverConsumed, bytes, size);
    return -1;
  }
  *psHeader = h;
  if (outBytesRead) *outBytesRead = bytes;
  return 0;
}

// Unknown eye-data variables are reported once per number and process. The
// table covers 0 to 4,095; numbers outside it are never reported, so that a
// stream of garbage cannot raise one box per packet.
constexpr int kRememberedVariables = 4096;
// 4096 / 32 = 128 words, one bit per variable number.
std::atomic<uint32_t> g_reported[kRememberedVariables / 32];

bool FirstReport(int32_t variable) {
  if (variable < 0 || variable >= kRememberedVariables) return false;
  // Variable 70 uses word 2, bit 6. fetch_or returns the old word, so only the first caller sees
  // the bit clear, even across threads.
  const uint32_t bit = 1u << (variable % 32);
  return (g_reported[variable / 32].fetch_or(bit) & bit) == 0;
}

// Form chooses how ReadEyeValue scans a variable; offset places the value within
// GZX_EyeDataRecord.
enum class Form { Double, Float, Point, Rect, Int, Event, RoiList };
struct EyeVariable {
  Form form;
  size_t offset;
};

// Builds an entry from a form name and a GZX_EyeDataRecord member, using offsetof.
#define EYE(form, field) EyeVariable{Form::form, offsetof(GZX_EyeDataRecord, field)}
// Index = variable number; 0 is no variable.
const EyeVariable kEyeVariables[] = {
    {Form::Int, 0},
    EYE(Double, torsion),
    EYE(Double, pupilAspectRatio),
    EYE(Double, dataTime),
    EYE(Double, dataDeltaTime),
    EYE(Double, storeTime),
    EYE(Double, storeDeltaTime),
    EYE(Double, fixationSeconds),
    EYE(Double, drift),
    EYE(Double, totalVelocity),
    EYE(Point, gazePoint),          // 10
    EYE(Point, gazePointSmoothed),
    EYE(Point, gazeAngle),
    EYE(Point, gazeAngleSmoothed),
    EYE(Point, pupilSize),
    EYE(Int, roiInCode),            // 15
    EYE(Int, fixationDuration),
    EYE(Event, blinkEvent),
    EYE(Event, eyeMovementEvent),
    EYE(Point, componentVelocity),
    EYE(Point, pupilCentroid),      // 20
    EYE(Point, glintCentroid),
    EYE(Rect, pupilOvalRect),
    EYE(Point, pupilPoint),
    EYE(Point, glintPoint),
    EYE(Point, diffVector),         // 25
    EYE(Int, dataQuality),
    EYE(RoiList, roiHitList),
    EYE(RoiList, roiEventList),
    EYE(Int, roiHitListLength),
    EYE(Int, eyeIndex),             // 30
    EYE(Double, pupilDiameter),
    EYE(Double, pupilAngle),
    EYE(Int, panelHit),
    EYE(Float, framesPerSecond),
    EYE(Point, gazePointCorrected), // 35
    EYE(Point, gazeAngleCorrected),
};
#undef EYE
// Entry 0 is excluded, so valid numbers run 1 to kEyeVariableCount.
constexpr int kEyeVariableCount = static_cast<int>(sizeof kEyeVariables / sizeof kEyeVariables[0]) - 1;
static_assert(kEyeVariableCount == 36, "variables 1 to 36");

template <typename T>
T& FieldAt(GZX_EyeDataRecord* record, size_t offset) {
  // offset comes only from the offsetof values in kEyeVariables, so T must match the member's type
  // there.
  return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(record) + offset);
}

// Int fields are written as soon as they are scanned, Event fields only after the delimiter checks
// pass, and Double and Float fields through StoreTyped.
bool ReadEyeValue(RecordReader& r, GZX_EyeDataRecord* record, const EyeVariable& v) {
  switch (v.form) {
    case Form::Double:
      return r.Double(FieldAt<double>(record, v.offset), ';');
    case Form::Float: {
      float* const fields[] = {&FieldAt<float>(record, v.offset)};
      return r.Floats(fields, 1, ';');
    }
    case Form::Point:
      return r.Point(FieldAt<GZX_RealPoint>(record, v.offset), ';');
    case Form::Rect: {
      GZX_RealRect& rect = FieldAt<GZX_RealRect>(record, v.offset);
      float* const fields[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
      return r.Floats(fields, 4, ';');
    }
    case Form::Int:
      return r.Int(FieldAt<int32_t>(record, v.offset), ';');
    case Form::Event: {
      // Stored only once the whole field was read.
      int32_t value = 0;
      if (!r.Int(value, ';')) return false;
      FieldAt<int32_t>(record, v.offset) = value;
      return true;
    }
    case Form::RoiList: {
      // Expects "N:" with N equal to kRoiListLength, then N shorts split by '|' and ended by ';';
      // a length of 3 reads "3:1|2|3;".
      if (!r.ArraySize(kRoiListLength)) return false;
      int16_t* list = &FieldAt<int16_t>(record, v.offset);
      for (int i = 0; i < kRoiListLength; ++i)
        if (!r.Short(list[i], i + 1 < kRoiListLength ? '|' : ';')) return false;
      return true;
    }
  }
  // Reached only for a form value outside the enumeration.
  return false;
}

}  // namespace

// A null sink turns reporting off.
void GZX2_SetMessageSink(GZX2_MessageSink sink) { g_sink = sink; }

// The text is cut to 1023 characters plus terminator; with no sink nothing is formatted.
void GZX2_Report(const char* format, ...) {
  const GZX2_MessageSink sink = g_sink.load();
  if (!sink) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink(text);
}

void GZX2_ForgetReportedVariables() {
  // Clearing every bit lets each unknown eye-data variable be reported once more.
  for (auto& word : g_reported) word = 0;
}

// outBytesWritten is zeroed first, so any later failure leaves 0 there. The tag goes out byte by
// byte, then the two 11-byte numbers, 26 bytes in all.
int EthernetHeaderWrite(char* out, int outBufferSize, const EthernetHeader* psHeader, int* outBytesWritten) {
  if (!outBytesWritten) {
    GZX2_Report("%s", text::kInitializeWrite);
    return -1;
  }
  *outBytesWritten = 0;
  if (!Present(psHeader, "EthernetHeaderWrite", "psHeader") || !Present(out, "EthernetHeaderWrite", "out"))
    return -1;
  int at = 0;
  for (char c : psHeader->tag) {
    if (at + 1 > outBufferSize) {
      GZX2_Report(text::kWriteByteBinary, at + 1, outBufferSize);
      return -1;
    }
    out[at++] = c;
  }
  if (!PutField(out, outBufferSize, at, HeaderNumber(psHeader->payloadBytes)) ||
      !PutField(out, outBufferSize, at, HeaderNumber(psHeader->packetType)))
    return -1;
  *outBytesWritten = at;
  return 0;
}

int EthernetHeaderRead(const char* in, int inBufferSize, EthernetHeader* psHeader, int* outBytesRead) {
  return ReadHeader(in, inBufferSize, psHeader, outBytesRead, true);
}

int EthernetHeaderParse(const char* in, int inBufferSize, EthernetHeader* psHeader, int* outBytesRead) {
  return ReadHeader(in, inBufferSize, psHeader, outBytesRead, false);
}

// Writes "1:<version>;2:<revision>;" with five decimals each, so version 2 gives "1:2.00000;"; no
// terminator is added.
int EthernetNegotiationResponseWrite(char* out, int outBufferSize, const NegotiationInfo* psNegotiationInfo,
                                     int* outBytesWritten) {
  if (!outBytesWritten) {
    GZX2_Report("%s", text::kInitializeWrite);
    return -1;
  }
  *outBytesWritten = 0;
  if (!Present(psNegotiationInfo, "EthernetNegotiationResponseWrite", "psNegotiationInfo") ||
      !Present(out, "EthernetNegotiationResponseWrite", "out"))
    return -1;
  int at = 0;
  if (!PutField(out, outBufferSize, at, "1:" + Fixed5(psNegotiationInfo->version) + ";") ||
      !PutField(out, outBufferSize, at, "2:" + Fixed5(psNegotiationInfo->revision) + ";"))
    return -1;
  *outBytesWritten = at;
  return 0;
}

// Variables 1 and 2 may come in any order and may repeat, the last one read winning; empty input
// fails at the first Int.
int EthernetNegotiationResponseRead(const char* in, int inBufferSize, NegotiationInfo* psNegotiationInfo) {
  if (!Present(psNegotiationInfo, "EthernetNegotiationResponseRead", "psNegotiationInfo")) return -1;
  RecordReader r(in, Usable(in, inBufferSize));
  for (;;) {
    int32_t variable = 0;
    // Each loop reads one "variable:" then its value; LoopCheck returns 0 at the exact end, -1
    // past it, else goes on.
    if (!r.Int(variable, ':')) return -1;
    if (variable == 1) {
      if (!r.Double(psNegotiationInfo->version, ';')) return -1;
    } else if (variable == 2) {
      if (!r.Double(psNegotiationInfo->revision, ';')) return -1;
    } else {
      GZX2_Report(text::kNegotiationVariable, variable);
      return -1;
    }
    const int next = r.LoopCheck();
    if (next <= 0) return next;
  }
}

int EthernetMessageRead(const char* in, int inBufferSize, MessageType* psMessageType) {
  if (!Present(psMessageType, "EthernetMessageRead", "psMessageType")) return -1;
  RecordReader r(in, Usable(in, inBufferSize));
  for (;;) {
    int32_t variable = 0;
    if (!r.Int(variable, ':')) return -1;
    if (variable == 1) {
      if (!r.Int(psMessageType->message, ';')) return -1;
    } else if (variable == 2) {
      if (!r.Int(psMessageType->parameter, ';')) return -1;
    } else {
      GZX2_Report(text::kMessageVariable, variable);
      return -1;
    }
    const int next = r.LoopCheck();
    if (next <= 0) return next;
  }
}

// Expects exactly "item:value;" with item 1 to 15. Item is written to *peStatusItem before its
// range check, so a rejected item still shows there.
int EthernetStatusChangeRead(const char* in, int inBufferSize, int32_t* peStatusItem, int32_t* piStatusValue) {
  if (!Present(peStatusItem, "EthernetStatusChangeRead", "peStatusItem") ||
      !Present(piStatusValue, "EthernetStatusChangeRead", "piStatusValue"))
    return -1;
  const int size = Usable(in, inBufferSize);
  RecordReader r(in, size);
  if (!r.Int(*peStatusItem, ':')) return -1;
  if (*peStatusItem < 1 || *peStatusItem > 15) {
    GZX2_Report(text::kInvalidStatusItem, *peStatusItem);
    return -1;
  }
  if (!r.Int(*piStatusValue, ';')) return -1;
  // Bytes after the value are not allowed: the whole payload must be this one field.
  if (r.consumed() != size) {
    GZX2_Report(text::kConsumed, r.consumed(), size);
    return -1;
  }
  return 0;
}

// Expects "1:" then "N:" with N equal to kStatusItems, then N integers split by '|' and ended by
// ';'.
int EthernetStatusArrayRead(const char* in, int inBufferSize, int32_t* paStatusArray) {
  if (!Present(paStatusArray, "EthernetStatusArrayRead", "paStatusArray")) return -1;
  RecordReader r(in, Usable(in, inBufferSize));
  for (;;) {
    int32_t variable = 0;
    if (!r.Int(variable, ':')) return -1;
    if (variable != 1) {
      GZX2_Report(text::kStatusArrayVariable, variable);
      return -1;
    }
    if (!r.ArraySize(kStatusItems)) return -1;
    for (int i = 0; i < kStatusItems; ++i)
      if (!r.Int(paStatusArray[i], i + 1 < kStatusItems ? '|' : ';')) return -1;
    const int next = r.LoopCheck();
    if (next <= 0) return next;
  }
}

int EthernetCalibrationArrayRead(const char* in, int inBufferSize, GZX_RealPoint* paCalibrationArray) {
  if (!Present(paCalibrationArray, "EthernetCalibrationArrayRead", "paCalibrationArray")) return -1;
  RecordReader r(in, Usable(in, inBufferSize));
  for (;;) {
    int32_t variable = 0;
    if (!r.Int(variable, ':')) return -1;
    if (variable != 1) {
      GZX2_Report(text::kCalibrationVariable, variable);
      return -1;
    }
    // Same layout as the status array, with x,y points as elements, as "1:N:x,y|...|x,y;".
    if (!r.ArraySize(kCalibrationPoints)) return -1;
    for (int i = 0; i < kCalibrationPoints; ++i)
      if (!r.Point(paCalibrationArray[i], i + 1 < kCalibrationPoints ? '|' : ';')) return -1;
    const int next = r.LoopCheck();
    if (next <= 0) return next;
  }
}

// Fields of a record may come in any order; each known number writes its field in place, and
// fields the payload does not name keep their earlier values.
int EthernetEyeDataRecordRead(const char* in, int inBufferSize, GZX_EyeDataRecord* psEyeDataRecord) {
  if (!Present(psEyeDataRecord, "EthernetEyeDataRecordRead", "psEyeDataRecord")) return -1;
  RecordReader r(in, Usable(in, inBufferSize));
  for (;;) {
    int32_t variable = 0;
    if (!r.Int(variable, ':')) return -1;
    // Variable 0 and numbers above the table take the unknown path below.
    if (variable >= 1 && variable <= kEyeVariableCount) {
      if (!ReadEyeValue(r, psEyeDataRecord, kEyeVariables[variable])) return -1;
    } else {
      if (FirstReport(variable)) GZX2_Report(text::kEyeDataVariable, variable);
      // An unknown value is skipped up to and past its ';', so the fields after it still read.
      if (!r.cursor().MovePast(r.cursor().position(), ';')) {
        GZX2_Report("%s", text::kReadUnknown);
        return -1;
      }
    }
    const int next = r.LoopCheck();
    if (next <= 0) return next;
  }
}

// Reads five "value;" integers, then raw pixels that must fill the rest exactly; outDIBBuffer
// points into `in`, so it is valid only while the caller's buffer is.
int EthernetDIBRead(const char* in, int inBufferSize, int32_t* outEye, int32_t* outWidth, int32_t* outHeight,
                    int32_t* outBitDepth, int32_t* outColor, const unsigned char** outDIBBuffer) {
  const char* reader = "EthernetDIBRead";
  if (!Present(outEye, reader, "outEye") || !Present(outWidth, reader, "outWidth") ||
      !Present(outHeight, reader, "outHeight") || !Present(outBitDepth, reader, "outBitDepth") ||
      !Present(outColor, reader, "outColor") || !Present(outDIBBuffer, reader, "outDIBBuffer"))
    return -1;
  const int size = Usable(in, inBufferSize);
  RecordReader r(in, size);
  int32_t* const fields[] = {outEye, outWidth, outHeight, outBitDepth, outColor};
  for (int32_t* field : fields)
    if (!r.Int(*field, ';')) return -1;
  if (*outBitDepth != 8 && *outBitDepth != 16) {
    GZX2_Report(text::kDibBitDepth, *outBitDepth);
    return -1;
  }
  if (*outWidth <= 0) {
    GZX2_Report(text::kDibWidth, *outWidth);
    return -1;
  }
  if (*outHeight <= 0) {
    GZX2_Report(text::kDibHeight, *outHeight);
    return -1;
  }
  // With outColor 0, only a depth of 8 passes.
  if (*outColor == 0 && *outBitDepth != 8) {
    GZX2_Report(text::kDibMonochrome, *outBitDepth);
    return -1;
  }
  // In 64 bits: 65536 x 65536 would wrap to 0 in an int and pass the check.
  const int64_t pixelBytes = int64_t(*outWidth) * int64_t(*outHeight) * (*outBitDepth / 8);
  const int headerBytes = r.consumed();
  // For 640 x 480 at 8 bits, pixelBytes is 307200, and size must be exactly that plus the header
  // text consumed.
  if (headerBytes + pixelBytes != size) {
    // Clamped only for the message, since the format takes an int.
    const int shown = pixelBytes > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                   : static_cast<int>(pixelBytes);
    GZX2_Report(text::kWillBeConsumed, headerBytes, shown, size);
    return -1;
  }
  *outDIBBuffer = reinterpret_cast<const unsigned char*>(in) + headerBytes;
  return 0;
}
