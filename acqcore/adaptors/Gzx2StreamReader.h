#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "AcqcoreApi.h"

// Picks the eye-data packets out of the Oculant tracker's stream and keeps
// the newest value of every source type (2 to 24) for both eyes.
//
// The stream is cut by the packets' headers: the tag "GZX2", then the
// payload's length and the packet type, each as ten characters and ";".
// A packet is read as soon as its last byte is in. Only eye-data payloads
// are held; every other payload (images among them, whose bytes may hold
// anything, the tag too) is passed over by its length without being
// looked at. A header that cannot be right (no tag, numbers that do not
// read, a payload longer than the largest packet the server sends) is
// given up, and the search for a good one goes on from its second byte:
// bytes before the first packet (joining the stream in the middle of one)
// go the same way. What is held between receives is never more than one
// header or one eye-data payload.
class ACQCORE_API Gzx2StreamReader
{
public:
    static constexpr int Eyes = 2;
    static constexpr int Types = 25;
    static constexpr size_t HeaderBytes = 26;
    // The largest packet the server sends, header included.
    static constexpr size_t LargestPacket = 0x80000;

    // Takes one receive's bytes; true when at least one packet (of any
    // type) was completed by them. Never throws for what the stream holds:
    // a field of an eye-data packet that does not read as numbers is
    // skipped, and the rest of the packet and the stream are read on.
    bool take(const char* bytes, size_t length);

    // The newest value of a source type for an eye; 0 for a pair that names
    // no quantity.
    float value(int eye, int type) const;

    // The bytes held until the next receive.
    size_t held() const { return held_.size(); }

private:
    enum class State
    {
        Header,  // holding the bytes of a header that may be starting
        Payload, // holding an eye-data payload
        Skip,    // passing over a payload that is not read
    };

    // Each consumes from the front of the bytes given and returns how many;
    // completed turns true when a packet ends.
    size_t take_header(const char* bytes, size_t length, bool& completed);
    size_t take_payload(const char* bytes, size_t length, bool& completed);
    // Starts the packet of a good header.
    void begin_packet(uint32_t payloadBytes, uint32_t type, bool& completed);
    void end_packet(bool& completed);
    // Drops held header bytes up to the next place where a tag may start.
    void resynchronise();

    void read_eye_data(int eye, const std::string& payload);

    State state_ = State::Header;
    std::string held_;     // a header's bytes so far, or an eye-data payload's
    size_t remaining_ = 0; // payload bytes still to come
    int eye_ = 0;          // of the eye-data payload held
    float table_[Eyes][Types] = {};
};
