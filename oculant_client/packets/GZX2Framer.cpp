/*
 * Frames GZX2 packets out of held bytes. Each step either asks for more bytes, skips ahead to the
 * next possible tag, or hands one whole packet to the handler and returns its length.
 * GZX2_CutPackets repeats steps until one returns 0 and returns the total the caller may drop.
 */
#include "GZX2Framer.h"

#include <cstring>

#include "GZX2Packet.h"

namespace {

constexpr size_t kHeader = ETHERNET_PACKET_HEADER_SIZE;
constexpr size_t kLargestPayload = MAX_BUFFER_BYTES - ETHERNET_PACKET_HEADER_SIZE;

// The offset, from `from`, of the next place where "GZX" starts, or where a
// beginning of it runs into the end of the bytes held; `held` when there is
// neither.
size_t NextTagPlace(const char* bytes, size_t held, size_t from) {
  for (size_t i = from; i < held; ++i) {
    // Near the end fewer than three bytes remain, so only those are compared; a tag beginning cut
    // off by the end stops the skip there, to be completed by the next receive.
    const size_t n = held - i < 3 ? held - i : 3;
    if (std::memcmp(bytes + i, kGZX2Tag, n) == 0) return i;
  }
  return held;
}

}  // namespace

size_t GZX2_CutOnePacket(const char* bytes, size_t held, GZX2_PacketHandler handler, void* context,
                         bool reportHeaders) {
  if (held < kHeader) return 0;
  // The search starts at offset 1, so garbage always yields a nonzero step and the loop keeps
  // moving.
  if (std::memcmp(bytes, kGZX2Tag, 3) != 0) return NextTagPlace(bytes, held, 1);
  EthernetHeader header{};
  int headerBytes = 0;
  const int read = reportHeaders ? EthernetHeaderRead(bytes, static_cast<int>(kHeader), &header, &headerBytes)
                                 : EthernetHeaderParse(bytes, static_cast<int>(kHeader), &header, &headerBytes);
  if (read != 0 || headerBytes != static_cast<int>(kHeader) || header.payloadBytes > kLargestPayload)
    return NextTagPlace(bytes, held, 3);
  const size_t length = kHeader + header.payloadBytes;
  // For example, a 100-byte payload makes length 126; with 80 bytes held the step returns 0 and
  // waits.
  if (held < length) return 0;
  if (handler) handler(bytes, static_cast<int>(length), context);
  return length;
}

size_t GZX2_CutPackets(const char* bytes, size_t held, GZX2_PacketHandler handler, void* context,
                       bool reportHeaders) {
  size_t consumed = 0;
  for (;;) {
    const size_t step = GZX2_CutOnePacket(bytes + consumed, held - consumed, handler, context, reportHeaders);
    if (step == 0) return consumed;
    consumed += step;
  }
}
