#pragma once

#include <cstddef>
#include <cstdint>

// One datagram of an ISCAN tracker: bytes 0-2 unused, byte 3 the number of
// values N, bytes 4-7 the sequence number, then N signed 32-bit values, each
// ten times the value; everything little-endian, 56 bytes at most.
//
// The tracker is outside our control, so nothing here trusts N: only the
// values that lie wholly inside the datagram are taken, never more than 12.
struct IscanDatagram
{
    static constexpr size_t MaxBytes = 56;
    static constexpr size_t HeaderBytes = 8;
    static constexpr size_t MaxValues = 12;

    uint32_t sequence = 0;
    size_t count = 0; // values present: min(N, 12, whole values received)
    int32_t values[MaxValues] = {};

    // False for a datagram that has no sequence number (under 8 bytes) or is
    // longer than an ISCAN datagram can be; such a datagram supplies nothing.
    static bool parse(const uint8_t* data, size_t length, IscanDatagram& out)
    {
        if (length < HeaderBytes || length > MaxBytes)
            return false;
        size_t announced = data[3];
        size_t present = (length - HeaderBytes) / 4;
        out.sequence = littleEndian(data + 4);
        out.count = announced < present ? announced : present;
        if (out.count > MaxValues)
            out.count = MaxValues;
        for (size_t i = 0; i < out.count; ++i)
            out.values[i] = static_cast<int32_t>(littleEndian(data + HeaderBytes + 4 * i));
        return true;
    }

private:
    static uint32_t littleEndian(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
};
