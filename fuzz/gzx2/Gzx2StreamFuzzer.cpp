// libFuzzer target: a byte stream from the tracker's server, cut into
// packets by the framer, each packet's header read and its payload read by
// the record reader of its type, as OculantClient does on its receive
// thread. The same bytes also go straight to every reader, and to the gzx2
// adaptor's stream reader, whole and in pieces as receives cut them. Built
// natively with the address and undefined-behaviour sanitizers
// (scripts/fuzz.sh).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GZX2Framer.h"
#include "GZX2Packet.h"
#include "Gzx2StreamReader.h"

namespace {

// Messages are formatted as for the error box, then dropped.
void Drop(const char*) {}

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadPayload(uint32_t type, const char* payload, int bytes) {
  switch (type) {
    case StatusChange_EtherPacket: {
      int32_t item = 0, value = 0;
      const int r = EthernetStatusChangeRead(payload, bytes, &item, &value);
      Check(r == -1 || (item >= 1 && item <= 15));
      break;
    }
    case NegotiationResponse_EtherPacket: {
      NegotiationInfo info{};
      EthernetNegotiationResponseRead(payload, bytes, &info);
      break;
    }
    case Message_EtherPacket: {
      MessageType message{};
      EthernetMessageRead(payload, bytes, &message);
      break;
    }
    case statusRecord_EtherPacket: {
      int32_t status[kStatusItems];
      EthernetStatusArrayRead(payload, bytes, status);
      break;
    }
    case calLocationArray_EtherPacket: {
      GZX_RealPoint points[kCalibrationPoints];
      EthernetCalibrationArrayRead(payload, bytes, points);
      break;
    }
    case EyeDataA_EtherPacket:
    case EyeDataB_EtherPacket: {
      GZX_EyeDataRecord record{};
      EthernetEyeDataRecordRead(payload, bytes, &record);
      break;
    }
    case DIB_EtherPacket: {
      int32_t eye = 0, width = 0, height = 0, depth = 0, color = 0;
      const unsigned char* pixels = nullptr;
      if (EthernetDIBRead(payload, bytes, &eye, &width, &height, &depth, &color, &pixels) == 0) {
        const auto* begin = reinterpret_cast<const unsigned char*>(payload);
        const int64_t pixelBytes = int64_t(width) * height * (depth / 8);
        Check(pixels >= begin && pixels + pixelBytes == begin + bytes);
        // Touch every pixel byte: ASan reports a reader that pointed outside.
        volatile unsigned sum = 0;
        for (int64_t i = 0; i < pixelBytes; ++i) sum = sum + pixels[i];
      }
      break;
    }
    default:
      break;
  }
}

void OnPacket(const char* packet, int length, void*) {
  EthernetHeader header{};
  int headerBytes = 0;
  Check(length >= ETHERNET_PACKET_HEADER_SIZE && length <= MAX_BUFFER_BYTES);
  Check(EthernetHeaderRead(packet, length, &header, &headerBytes) == 0);
  Check(headerBytes == ETHERNET_PACKET_HEADER_SIZE);
  Check(static_cast<int64_t>(headerBytes) + header.payloadBytes == length);
  ReadPayload(header.packetType, packet + headerBytes, length - headerBytes);
}

// The gzx2 adaptor's reader takes the same stream as receives cut it. Fed
// whole or in pieces whose sizes the input chooses, it must keep the same
// values and hold no more than a header or an eye-data payload between
// receives.
void ReadAsTheAdaptor(const char* in, size_t size) {
  Gzx2StreamReader whole;
  whole.take(in, size);
  Gzx2StreamReader pieces;
  size_t at = 0;
  for (size_t k = 0; at < size; ++k) {
    const size_t piece = std::min<size_t>(size - at, 1 + static_cast<unsigned char>(in[k % size]) % 97);
    pieces.take(in + at, piece);
    at += piece;
    Check(pieces.held() <= Gzx2StreamReader::LargestPacket - Gzx2StreamReader::HeaderBytes);
  }
  for (int eye = -1; eye <= Gzx2StreamReader::Eyes; ++eye)
    for (int type = -1; type <= Gzx2StreamReader::Types; ++type) {
      const float a = whole.value(eye, type), b = pieces.value(eye, type);
      Check(std::memcmp(&a, &b, sizeof a) == 0);
      if (eye < 0 || eye >= Gzx2StreamReader::Eyes || type < 2 || type >= Gzx2StreamReader::Types) Check(a == 0.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GZX2_SetMessageSink(&Drop);
  if (size > MAX_BUFFER_BYTES) return 0;
  // Exactly the bytes given, in a buffer of their own size, so that any read
  // past them is caught.
  std::vector<char> bytes(data, data + size);
  const char* in = bytes.empty() ? nullptr : bytes.data();
  const size_t consumed = GZX2_CutPackets(in, size, &OnPacket, nullptr, true);
  Check(consumed <= size);

  const int n = static_cast<int>(size);
  for (uint32_t type : {21u, 201u, 211u, 212u, 213u, 230u, 232u}) ReadPayload(type, in, n);
  EthernetHeader header{};
  int headerBytes = 0;
  if (EthernetHeaderRead(in, n, &header, &headerBytes) == 0) Check(headerBytes <= n);
  if (size) ReadAsTheAdaptor(in, size);
  return 0;
}
