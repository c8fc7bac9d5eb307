#pragma once

#include <cstddef>
#include <cstdint>

// The layout of an ISCAN datagram: bytes 0-2 unused, byte 3 the number of
// values N, bytes 4-7 the sequence number, then N signed 32-bit values, each
// ten times the value; everything little-endian, 56 bytes at most. The
// record is never laid over received bytes (they are read byte by byte, in
// little-endian order); it fixes the offsets, and the asserts below hold
// them in both words.
struct IscanWire
{
    uint8_t unused[3];
    uint8_t count;
    uint32_t sequence;
    int32_t values[12];
};
static_assert(offsetof(IscanWire, count) == 3, "ISCAN: N is byte 3");
static_assert(offsetof(IscanWire, sequence) == 4, "ISCAN: the sequence number is bytes 4-7");
static_assert(offsetof(IscanWire, values) == 8, "ISCAN: the values begin at byte 8");
static_assert(sizeof(IscanWire) == 56, "ISCAN: a datagram holds 56 bytes at most");

// One datagram of an ISCAN tracker, read from the bytes received.
//
// The tracker is outside our control, so nothing here trusts N: only the
// values that lie wholly inside the datagram are taken, never more than 12.
struct IscanDatagram
{
    static constexpr size_t MaxBytes = sizeof(IscanWire);
    static constexpr size_t HeaderBytes = offsetof(IscanWire, values);
    static constexpr size_t MaxValues = sizeof(IscanWire::values) / sizeof(IscanWire::values[0]);

    uint32_t sequence = 0;
    size_t count = 0; // values present: min(N, 12, whole values received)
    int32_t values[MaxValues] = {};

    // False for a datagram that has no sequence number (under 8 bytes) or is
    // longer than an ISCAN datagram can be; such a datagram supplies nothing.
    static bool parse(const uint8_t* data, size_t length, IscanDatagram& out)
    {
        if (length < HeaderBytes || length > MaxBytes)
            return false;
        size_t announced = data[offsetof(IscanWire, count)];
        size_t present = (length - HeaderBytes) / sizeof(int32_t);
        out.sequence = littleEndian(data + offsetof(IscanWire, sequence));
        out.count = announced < present ? announced : present;
        if (out.count > MaxValues)
            out.count = MaxValues;
        for (size_t i = 0; i < out.count; ++i)
            out.values[i] = static_cast<int32_t>(littleEndian(data + HeaderBytes + sizeof(int32_t) * i));
        return true;
    }

private:
    static uint32_t littleEndian(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
};
