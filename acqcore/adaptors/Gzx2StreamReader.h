#pragma once

#include <cstddef>
#include <string>

#include "AcqcoreApi.h"

// Picks the eye-data packets out of the Oculant tracker's stream and keeps
// the newest value of every source type (2 to 24) for both eyes.
//
// Packets begin with the tag "GZX2"; a packet is complete once the next
// tag has arrived. The stream is taken as bytes with their length (video
// packets carry pixels, zeros among them), and only the packet still
// arriving after the last tag is carried to the next chunk, so a chunk
// that ends with a tag never joins two packets.
class ACQCORE_API Gzx2StreamReader
{
public:
    static constexpr int Eyes = 2;
    static constexpr int Types = 25;

    // Takes one receive's bytes; true when at least one complete packet was
    // read. A malformed packet (fewer than two fields, a number that does
    // not convert) throws: the stream cannot be trusted past it.
    bool take(const char* bytes, size_t length);

    // The newest value of a source type for an eye; 0 for a pair that names
    // no quantity.
    float value(int eye, int type) const;

private:
    void read_packet(const std::string& packet);
    void store(int eye, int variable, float first, float second);

    bool synchronised_ = false;
    std::string carried_; // from a tag on: the packet still arriving
    float table_[Eyes][Types] = {};
};
