/*
 * Checks IscanDatagram::parse against datagrams built byte by byte: four header bytes whose last
 * is the value count N, a little-endian 32-bit sequence number, then little-endian 32-bit values.
 * Each case says whether parse accepts the bytes and, if it does, which sequence and values it
 * takes. The cases fix the rules: fewer than 8 bytes or more than 56 is rejected; otherwise the
 * taken count is the smaller of N and the whole values present, and a cut-off trailing value is
 * ignored.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IscanDatagram.h"

namespace {

// Pads with 0x5A after the values up to padTo. For example, Bytes(3, 4, {10, 20}, 19) is 8 header
// bytes plus 8 value bytes plus 3 padding bytes: a partial third value.
std::vector<uint8_t> Bytes(uint8_t n, uint32_t seq, const std::vector<int32_t>& values, size_t padTo = 0)
{
    std::vector<uint8_t> out = {0xAA, 0xBB, 0xCC, n};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(seq >> (8 * i)));
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    if (out.size() < padTo)
        out.resize(padTo, 0x5A);
    return out;
}

struct Case
{
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t sequence;
    std::vector<int32_t> values; // the values taken
};

TEST(IscanDatagram, ParsesOnlyWhatLiesInsideTheDatagram)
{
    std::vector<int32_t> twelve = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12};
    const Case cases[] = {
        {"good, three values", Bytes(3, 7, {2000, 40, -7}), true, 7, {2000, 40, -7}},
        {"no values", Bytes(0, 1, {}), true, 1, {}},
        {"sequence little-endian", Bytes(1, 0x12345678, {1}), true, 0x12345678, {1}},
        {"full 56 bytes", Bytes(12, 9, twelve), true, 9, twelve},
        {"N above 12, 12 present", Bytes(200, 9, twelve), true, 9, twelve},
        {"N 3, two present", Bytes(3, 4, {10, 20}), true, 4, {10, 20}},
        {"N 3, a partial third value ignored", Bytes(3, 4, {10, 20}, 8 + 8 + 3), true, 4, {10, 20}},
        {"N 1, more present", Bytes(1, 4, {10, 20, 30}), true, 4, {10}},
        {"extremes", Bytes(2, 0xFFFFFFFF, {INT32_MIN, INT32_MAX}), true, 0xFFFFFFFF, {INT32_MIN, INT32_MAX}},
        {"header only", Bytes(5, 3, {}), true, 3, {}},
        {"7 bytes: no sequence", std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 0}, false, 0, {}},
        {"empty", std::vector<uint8_t>{}, false, 0, {}},
        {"57 bytes: longer than ISCAN sends", Bytes(12, 9, twelve, 57), false, 0, {}},
        {"400 bytes", Bytes(12, 9, twelve, 400), false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IscanDatagram d;
        // Rejected bytes must make parse return false, and then nothing in d is checked. Accepted
        // ones must give exactly the listed sequence and values, in order.
        ASSERT_EQ(IscanDatagram::parse(c.bytes.data(), c.bytes.size(), d), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(d.sequence, c.sequence);
        ASSERT_EQ(d.count, c.values.size());
        for (size_t i = 0; i < d.count; ++i)
            EXPECT_EQ(d.values[i], c.values[i]) << "value " << i;
    }
}

} // namespace
