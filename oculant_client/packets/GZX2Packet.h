// The GZX2 packet: a 26-byte text header ("GZX2", then the payload length
// and the packet type, each as "%10u;") and a payload of text records, raw
// pixels or a binary double. Readers and writers of every record, with the
// messages they give. No platform header: the same code runs in
// OculantClient and in native tools.
//
// Readers take (payload, payload size, destination...) and return 0, or -1
// after reporting what failed; they never look past the bytes they are given.
// Writers take (buffer, buffer size, values..., bytes-written output).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GZX_Records.h"

enum GZX2_PacketType : uint32_t {
  PING_EtherPacket = 13,
  PONG_EtherPacket = 14,
  StatusChange_EtherPacket = 21,
  NegotiationSolicitation_EtherPacket = 200,
  NegotiationResponse_EtherPacket = 201,
  ServerShutdown_EtherPacket = 202,
  Message_EtherPacket = 211,
  statusRecord_EtherPacket = 212,
  calLocationArray_EtherPacket = 213,
  Command_EtherPacket = 220,
  EyeDataA_EtherPacket = 230,
  EyeDataB_EtherPacket = 231,
  DIB_EtherPacket = 232,
  JPG_EtherPacket = 233,
};

// Largest packet, header included.
constexpr int MAX_BUFFER_BYTES = 0x80000;
// Bytes that identify a packet's start before its header can be read.
constexpr int ETHERNET_PACKET_HEADER_SYNCH_SIZE = 4;
constexpr int ETHERNET_PACKET_HEADER_SIZE = 26;
constexpr char kGZX2Tag[4] = {'G', 'Z', 'X', '2'};

struct EthernetHeader {
  char tag[4];
  uint32_t payloadBytes;
  uint32_t packetType;
};

struct NegotiationInfo {
  double version;
  double revision;
};

struct MessageType {
  int32_t message;    // the WPARAM of "GZX_message"
  int32_t parameter;  // its LPARAM
};

constexpr int kStatusItems = 16;
constexpr int kCalibrationPoints = 72;
constexpr int kRoiListLength = 100;

// Where the packet code's messages go; the program installs its message box.
// Without a sink they are dropped.
using GZX2_MessageSink = void (*)(const char* text);
void GZX2_SetMessageSink(GZX2_MessageSink sink);
// Formats like printf into 1,024 bytes (longer text is cut) for the sink.
void GZX2_Report(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

int EthernetHeaderWrite(char* out, int outBufferSize, const EthernetHeader* psHeader, int* outBytesWritten);
// outBytesRead: the header's size, the bytes up to and including its second
// ";" (26 for every header a writer makes).
int EthernetHeaderRead(const char* in, int inBufferSize, EthernetHeader* psHeader, int* outBytesRead);
// The same without any message, for callers that decide themselves whether a
// bad header is worth showing.
int EthernetHeaderParse(const char* in, int inBufferSize, EthernetHeader* psHeader, int* outBytesRead);

int EthernetNegotiationResponseWrite(char* out, int outBufferSize, const NegotiationInfo* psNegotiationInfo,
                                     int* outBytesWritten);
int EthernetNegotiationResponseRead(const char* in, int inBufferSize, NegotiationInfo* psNegotiationInfo);
int EthernetMessageRead(const char* in, int inBufferSize, MessageType* psMessageType);
int EthernetStatusChangeRead(const char* in, int inBufferSize, int32_t* peStatusItem, int32_t* piStatusValue);
// Into status items 0 to 15.
int EthernetStatusArrayRead(const char* in, int inBufferSize, int32_t* paStatusArray);
// Into calibration points 1 to 72 (indices 0 to 71).
int EthernetCalibrationArrayRead(const char* in, int inBufferSize, GZX_RealPoint* paCalibrationArray);
// Straight into the record given; fields the payload leaves out keep their
// values. Every value is stored with a typed store, so a reader of a shared
// record never sees half of a double.
int EthernetEyeDataRecordRead(const char* in, int inBufferSize, GZX_EyeDataRecord* psEyeDataRecord);
// outDIBBuffer points at the first pixel byte inside `in`.
int EthernetDIBRead(const char* in, int inBufferSize, int32_t* outEye, int32_t* outWidth, int32_t* outHeight,
                    int32_t* outBitDepth, int32_t* outColor, const unsigned char** outDIBBuffer);

// Forgets which unknown eye-data variables were reported (for tests).
void GZX2_ForgetReportedVariables();
