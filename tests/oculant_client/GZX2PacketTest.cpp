// The GZX2 records: each accepted and refused with its exact texts, round
// trips through the writers, and the checks that keep readers inside the
// payload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GZX2Packet.h"
#include "MessageLog.h"

using olctest::MessageLog;
using Messages = std::vector<std::string>;

namespace {

// Each test gets a fresh fixture, so the log member is built before the test body runs and
// destroyed after it; no test sees another test's messages.
class GZX2Packet : public ::testing::Test {
 protected:
  // Its constructor empties the shared message list and routes the packet code's messages into it;
  // its destructor removes the sink again.
  MessageLog log_;
};

int Size(const std::string& s) { return static_cast<int>(s.size()); }

TEST_F(GZX2Packet, HeaderOfA21BytePayloadOfType220) {
  // The header is exactly 26 bytes: the 4 tag bytes, then each number right-aligned in ten
  // characters and closed by ';', so 4 + 11 + 11 = 26.
  char out[26];
  int written = 0;
  const EthernetHeader header{{'G', 'Z', 'X', '2'}, 21, Command_EtherPacket};
  ASSERT_EQ(EthernetHeaderWrite(out, sizeof out, &header, &written), 0);
  EXPECT_EQ(std::string(out, written), "GZX2        21;       220;");

  EthernetHeader back{};
  int read = 0;
  ASSERT_EQ(EthernetHeaderRead(out, written, &back, &read), 0);
  // The reader reports the whole 26 bytes as consumed, which tells the caller where the payload
  // starts.
  EXPECT_EQ(read, 26);
  EXPECT_EQ(std::memcmp(back.tag, "GZX2", 4), 0);
  EXPECT_EQ(back.payloadBytes, 21u);
  EXPECT_EQ(back.packetType, 220u);
  // A write and a read that both succeed report nothing at all.
  EXPECT_TRUE(MessageLog::Take().empty());
}

TEST_F(GZX2Packet, WritersRefuseToWritePastTheirBuffer) {
  const EthernetHeader header{{'G', 'Z', 'X', '2'}, 21, 220};
  char out[26];
  int written = 0;
  // Each size falls one byte short of a stage: 3 cannot hold the 4 tag bytes, 14 cannot hold the
  // tag plus the first field (15), and 25 is one short of the full 26.
  struct {
    int size;
    std::string message;
  } cases[] = {
      {3, "Error: WRITE_BYTE_BINARY: bytes to write (4) > inBufferSize (3).\n"},
      {14, "Error: FINISH_WRITE: bytes to write (15) > inBufferSize (14).\n"},
      {25, "Error: FINISH_WRITE: bytes to write (26) > inBufferSize (25).\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EthernetHeaderWrite(out, c.size, &header, &written), -1);
    EXPECT_EQ(MessageLog::Take(), Messages{c.message});
  }
  // A null count pointer is refused before anything is written, with its own message.
  EXPECT_EQ(EthernetHeaderWrite(out, sizeof out, &header, nullptr), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: INITIALIZE_WRITE: Invalid outBytesWritten pointer.\n"});
}

TEST_F(GZX2Packet, NegotiationRoundTrip) {
  char out[128];
  int written = 0;
  const NegotiationInfo mine{295.111, 0.0};
  // Both numbers are written with five decimals, each as "field:value;" with version as field 1
  // and revision as field 2.
  ASSERT_EQ(EthernetNegotiationResponseWrite(out, sizeof out, &mine, &written), 0);
  const std::string text(out, written);
  EXPECT_EQ(text, "1:295.11100;2:0.00000;");
  // Seeded with -1 so that a field the reader left alone would show.
  NegotiationInfo back{-1, -1};
  ASSERT_EQ(EthernetNegotiationResponseRead(text.data(), Size(text), &back), 0);
  EXPECT_DOUBLE_EQ(back.version, 295.111);
  EXPECT_EQ(back.revision, 0.0);

  // Field 1 is fine, but field number 3 is not a negotiation field, so the read fails and names
  // it.
  const std::string bad = "1:295.1;3:1.0;";
  EXPECT_EQ(EthernetNegotiationResponseRead(bad.data(), Size(bad), &back), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetNegotiationResponseRead: Invalid Variable Type (3).\n"});
}

TEST_F(GZX2Packet, StatusChanges) {
  // Each case has a payload "item:value;", the expected result, the values to check on success and
  // the exact messages.
  struct {
    std::string payload;
    int result;
    int item, value;
    Messages messages;
  } cases[] = {
      {"10:3;", 0, 10, 3, {}},
      {" 5: -7;", 0, 5, -7, {}},
      {"16:1;", -1, 0, 0, {"Error: EthernetStatusChangeRead: Invalid Status Item (16).\n"}},
      {"0:1;", -1, 0, 0, {"Error: EthernetStatusChangeRead: Invalid Status Item (0).\n"}},
      {"5:7;;", -1, 0, 0, {"Error: CHECK_READ_BUFFER_CONSUMED: iBytesRead (4) != inBufferSize (5).\n"}},
      {"5;7;", -1, 0, 0, {"Error: FINISH_READ: sscanf delimeter (:) != expected delimeter (;).\n"}},
      {"5:", -1, 0, 0, {"Error: FINISH_READ: sscanf field count (-1) != expected field count (2).\n"}},
  };
  for (const auto& c : cases) {
    // Reset for every case; the values are compared only when the read succeeds.
    int32_t item = 0, value = 0;
    EXPECT_EQ(EthernetStatusChangeRead(c.payload.data(), Size(c.payload), &item, &value), c.result) << c.payload;
    if (c.result == 0) {
      EXPECT_EQ(item, c.item);
      EXPECT_EQ(value, c.value);
    }
    // The messages are compared for every case, so a success must report nothing.
    EXPECT_EQ(MessageLog::Take(), c.messages) << c.payload;
  }
  int32_t value = 0;
  // A null item pointer is refused, and the message names the argument.
  EXPECT_EQ(EthernetStatusChangeRead("1:1;", 4, nullptr, &value), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetStatusChangeRead: Invalid Argument Pointer: peStatusItem.\n"});
}

// Builds "first:count:" and then the given number of elements 100, 101, ... joined by '|' and
// closed by ';'. For example, IntArray(1, 2, 2) gives "1:2:100|101;".
std::string IntArray(int first, int count, int elements) {
  std::string s = std::to_string(first) + ":" + std::to_string(count) + ":";
  for (int i = 0; i < elements; ++i) s += std::to_string(100 + i) + (i + 1 < elements ? "|" : ";");
  return s;
}

TEST_F(GZX2Packet, StatusArrays) {
  int32_t status[16] = {};
  const std::string good = IntArray(1, 16, 16);
  // All 16 items are filled, item i holding 100 + i.
  ASSERT_EQ(EthernetStatusArrayRead(good.data(), Size(good), status), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(status[i], 100 + i);

  // A second array header after the first is read into the same items.
  const std::string twice = IntArray(1, 16, 16) + "1:16:" + std::string("7|") + IntArray(1, 16, 16).substr(9);
  // substr(9) drops "1:16:100|" from a fresh array, so the second part reads "1:16:7|101|...|115;"
  // and overwrites item 0 with 7.
  EXPECT_EQ(EthernetStatusArrayRead(twice.data(), Size(twice), status), 0);
  EXPECT_EQ(status[0], 7);

  // The declared count must be 16; 15 is refused on that number alone.
  const std::string fifteen = IntArray(1, 15, 15);
  EXPECT_EQ(EthernetStatusArrayRead(fifteen.data(), Size(fifteen), status), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: READ_ARRAY_SIZE: _iValue (15) != _iExpectedSize (16).\n"});

  // The leading number selects the variable, and only 1 is a status array.
  const std::string wrongFirst = IntArray(2, 16, 16);
  EXPECT_EQ(EthernetStatusArrayRead(wrongFirst.data(), Size(wrongFirst), status), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetStatusArrayRead: Invalid Variable Type (2).\n"});
}

TEST_F(GZX2Packet, CalibrationArray) {
  std::string payload = "1:72:";
  // Each point is written "i.5,-i", so point 71 is "71.5,-71" and closes the list with ';'.
  for (int i = 0; i < 72; ++i) payload += std::to_string(i) + ".5," + std::to_string(-i) + (i < 71 ? "|" : ";");
  GZX_RealPoint points[72] = {};
  ASSERT_EQ(EthernetCalibrationArrayRead(payload.data(), Size(payload), points), 0);
  EXPECT_EQ(points[0].x, 0.5f);
  EXPECT_EQ(points[71].x, 71.5f);
  EXPECT_EQ(points[71].y, -71.0f);

  // A wrong field number is refused before the count or any point is looked at.
  const std::string wrong = "3:72:";
  EXPECT_EQ(EthernetCalibrationArrayRead(wrong.data(), Size(wrong), points), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetCalibrationArrayRead: Invalid Variable Type (3).\n"});
}

TEST_F(GZX2Packet, Messages) {
  MessageType m{};
  // The fields can come in any order; 131072 is 0x20000.
  const std::string good = "2:5;1:131072;";
  ASSERT_EQ(EthernetMessageRead(good.data(), Size(good), &m), 0);
  EXPECT_EQ(m.message, 0x20000);
  EXPECT_EQ(m.parameter, 5);
  const std::string bad = "7:1;";
  EXPECT_EQ(EthernetMessageRead(bad.data(), Size(bad), &m), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetMessageRead: Invalid Variable Type (7).\n"});
  // A null output pointer is refused even though the payload itself is valid.
  EXPECT_EQ(EthernetMessageRead(good.data(), Size(good), nullptr), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetMessageRead: Invalid Argument Pointer: psMessageType.\n"});
}

// Sets fields that the test payloads either leave out or change, so a field the reader should not
// touch stays visibly marked.
GZX_EyeDataRecord Marked() {
  GZX_EyeDataRecord r{};
  r.eyeIndex = 1;
  r.blinkEvent = -1;
  r.torsion = -1;
  return r;
}

TEST_F(GZX2Packet, EyeDataVariables) {
  std::string roi = "27:100:";
  // Field 27 carries 100 signed entries, -50 through 49.
  for (int i = 0; i < 100; ++i) roi += std::to_string(i - 50) + (i < 99 ? "|" : ";");
  // Each "n:value;" names one record field, and fields may carry one, two or four values; fields
  // that no entry names keep their marked values.
  const std::string payload = "34:59.94;10:0.5,0.25;22:1,2,3,4;3:12.5;17:1;26:-3;31:4.75;" + roi;
  GZX_EyeDataRecord r = Marked();
  ASSERT_EQ(EthernetEyeDataRecordRead(payload.data(), Size(payload), &r), 0);
  // The frame rate is compared against a float literal, as the field is a float.
  EXPECT_EQ(r.framesPerSecond, 59.94f);
  EXPECT_EQ(r.eyeIndex, 1);  // not in the record: unchanged
  EXPECT_EQ(r.torsion, -1);
  EXPECT_EQ(r.gazePoint.x, 0.5f);
  EXPECT_EQ(r.gazePoint.y, 0.25f);
  EXPECT_EQ(r.pupilOvalRect.left, 1.0f);
  EXPECT_EQ(r.pupilOvalRect.bottom, 4.0f);
  EXPECT_EQ(r.dataTime, 12.5);
  EXPECT_EQ(r.blinkEvent, 1);
  EXPECT_EQ(r.dataQuality, -3);
  EXPECT_EQ(r.pupilDiameter, 4.75);
  EXPECT_EQ(r.roiHitList[0], -50);
  EXPECT_EQ(r.roiHitList[99], 49);
  EXPECT_TRUE(MessageLog::Take().empty());
}

TEST_F(GZX2Packet, EyeDataFailuresKeepWhatWasReadBefore) {
  struct {
    std::string payload;
    Messages messages;
  } cases[] = {
      {"3:1.5;10:0.5;", {"Error: FINISH_READ: sscanf field count (1) != expected field count (3).\n"}},
      {"3:1.5;15:7|", {"Error: FINISH_READ: sscanf delimeter (;) != expected delimeter (|).\n"}},
      {"3:1.5;28:99:1;", {"Error: READ_ARRAY_SIZE: _iValue (99) != _iExpectedSize (100).\n"}},
      {"3:1.5;17:1|", {"Error: FINISH_READ: sscanf delimeter (;) != expected delimeter (|).\n"}},
  };
  for (const auto& c : cases) {
    GZX_EyeDataRecord r = Marked();
    EXPECT_EQ(EthernetEyeDataRecordRead(c.payload.data(), Size(c.payload), &r), -1) << c.payload;
    // The field read before the failure is kept.
    EXPECT_EQ(r.dataTime, 1.5) << c.payload;
    EXPECT_EQ(r.blinkEvent, -1) << c.payload;  // events are stored only when whole
    EXPECT_EQ(MessageLog::Take(), c.messages) << c.payload;
  }
}

TEST_F(GZX2Packet, UnknownEyeVariablesAreReportedOncePerNumber) {
  // Clears the record of variable numbers already reported, so this test's first 40 is reported
  // whatever earlier tests read.
  GZX2_ForgetReportedVariables();
  const std::string payload = "40:abc;3:2.0;";
  GZX_EyeDataRecord r = Marked();
  // The unknown field is skipped up to its ';' and reading goes on, so dataTime is still stored
  // and the result is 0.
  ASSERT_EQ(EthernetEyeDataRecordRead(payload.data(), Size(payload), &r), 0);
  EXPECT_EQ(r.dataTime, 2.0);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: EthernetEyeDataRecordRead: Invalid Variable Type (40).\n"});
  // The same unknown number a second time produces no message.
  ASSERT_EQ(EthernetEyeDataRecordRead(payload.data(), Size(payload), &r), 0);
  EXPECT_TRUE(MessageLog::Take().empty());

  // There is no ';' after the unknown field to skip to, so the read fails with both messages.
  const std::string unended = "41:1";
  EXPECT_EQ(EthernetEyeDataRecordRead(unended.data(), Size(unended), &r), -1);
  EXPECT_EQ(MessageLog::Take(), (Messages{"Error: EthernetEyeDataRecordRead: Invalid Variable Type (41).\n",
                                          "Error: READ_UNKNOWN: strchr returned NULL, search delimeter = ';' .\n"}));
}

// A payload is not terminated: the byte after it belongs to the next packet
// or to no one, and must not complete a value.
TEST_F(GZX2Packet, ReadersStayInsideThePayload) {
  const std::string bytes = "3:1.5;10:0.5,0.25;";
  GZX_EyeDataRecord r = Marked();
  // One byte less cuts the final ';', so the gaze pair is read without its delimiter: 2 of 3
  // fields. The ';' still sitting in the string must not be used.
  EXPECT_EQ(EthernetEyeDataRecordRead(bytes.data(), Size(bytes) - 1, &r), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: FINISH_READ: sscanf field count (2) != expected field count (3).\n"});

  // The header's numbers end at the bytes given too.
  const std::string header = "GZX2        21;       220;";
  EthernetHeader h{};
  int read = 0;
  // 25 bytes leave the second number without its ';', so only 1 of 2 fields is found.
  EXPECT_EQ(EthernetHeaderRead(header.data(), 25, &h, &read), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: FINISH_READ: sscanf field count (1) != expected field count (2).\n"});
  // 3 bytes cannot even hold the 4-byte tag, which is refused as reading past the buffer.
  EXPECT_EQ(EthernetHeaderRead(header.data(), 3, &h, &read), -1);
  EXPECT_EQ(MessageLog::Take(), Messages{"Error: CHECK_READ_BUFFER_OVER_CONSUMED: iBytesRead (4) > inBufferSize (3).\n"});
}

// The fields are source;width;height;depth;color;, and the pixel count says how many raw bytes
// follow them.
struct DibCase {
  std::string fields;
  int pixels;
  int result;
  Messages messages;
};

TEST_F(GZX2Packet, DibRecords) {
  // 4 x 2 pixels at 8 bits need 8 bytes, and at 16 bits 16 bytes, so with 7 bytes the fields' 10
  // plus 8 does not match 17. 16 bits needs color 1, and 24 bits is refused outright.
  const DibCase cases[] = {
      {"0;4;2;8;0;", 8, 0, {}},
      {"0;4;2;8;0;", 7, -1,
       {"Error: CHECK_READ_BUFFER_WILL_BE_CONSUMED: (iBytesRead (10) + _iBytesToRead (8)) != inBufferSize (17).\n"}},
      {"0;4;2;16;0;", 16, -1, {"Error: EthernetDIBRead: Invalid BitDepth for monochrome (16).\n"}},
      {"1;4;2;16;1;", 16, 0, {}},
      {"0;4;2;24;1;", 24, -1, {"Error: EthernetDIBRead: Invalid BitDepth (24).\n"}},
      {"0;0;2;8;0;", 0, -1, {"Error: EthernetDIBRead: Invalid Width (0).\n"}},
      {"0;4;-2;8;0;", 0, -1, {"Error: EthernetDIBRead: Invalid Height (-2).\n"}},
      // 65536 x 65536 x 1 wraps to 0 in 32 bits; refused before anything is allocated.
      {"0;65536;65536;8;0;", 0, -1,
       {"Error: CHECK_READ_BUFFER_WILL_BE_CONSUMED: (iBytesRead (18) + _iBytesToRead (2147483647)) != inBufferSize "
        "(18).\n"}},
  };
  for (const DibCase& c : cases) {
    std::string payload = c.fields;
    // The pixel bytes count up from 0, so a zero byte inside the image must not end the read.
    for (int i = 0; i < c.pixels; ++i) payload += static_cast<char>(i);  // zero bytes included
    int32_t eye = -1, width = 0, height = 0, depth = 0, color = -1;
    const unsigned char* pixels = nullptr;
    EXPECT_EQ(EthernetDIBRead(payload.data(), Size(payload), &eye, &width, &height, &depth, &color, &pixels), c.result)
        << c.fields;
    EXPECT_EQ(MessageLog::Take(), c.messages) << c.fields;
    if (c.result == 0) {
      // On success the pixel pointer points into the caller's payload, right after the fields.
      EXPECT_EQ(pixels, reinterpret_cast<const unsigned char*>(payload.data()) + c.fields.size());
    }
  }
}

}  // namespace
