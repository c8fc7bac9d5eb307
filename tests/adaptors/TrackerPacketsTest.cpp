// What the myeye, tomrs and gzx2 tasks read from their trackers, on the
// readers alone: the comma-separated packet, the XML reply and the GZX2
// stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeGzx2Server.h"
#include "Gzx2StreamReader.h"
#include "MyEyePacket.h"
#include "TomrsReply.h"

namespace {

const float Missing = std::numeric_limits<float>::lowest();

// Every field of a packet as the task would read it; Missing where it does
// not convert.
std::vector<float> Fields(const std::string& bytes, size_t count)
{
    MyEyePacket packet(bytes.data(), bytes.size());
    std::vector<float> values;
    for (size_t k = 0; k < count; ++k) {
        float v = Missing;
        packet.field(k, v);
        values.push_back(v);
    }
    return values;
}

TEST(MyEyePacket, FieldsKeepTheirPlaces)
{
    struct Case
    {
        std::string bytes;
        std::vector<float> fields;
    };
    const Case cases[] = {
        {"100.5,200.25", {100.5f, 200.25f, Missing}},
        {"7,abc", {7.0f, Missing, Missing}},
        {"8", {8.0f, Missing, Missing}},
        {"1,2,3\r\n", {1.0f, 2.0f, 3.0f}},
        {"1.5,,3", {1.5f, Missing, 3.0f}},
        {" -4e2,+.5x,", {-400.0f, 0.5f, Missing}},
        // Out of the conversion's range: skipped, not infinite.
        {"1e999,2", {Missing, 2.0f, Missing}},
        // The text ends at its first zero byte.
        {std::string("1,2\0,9", 6), {1.0f, 2.0f, Missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Fields(c.bytes, 3), c.fields);
    }
}

TEST(MyEyePacket, AFullPacketIsReadNoFurtherThanItsLength)
{
    // 512 bytes without a zero, followed in memory by more digits: the last
    // field is what lies inside the packet.
    std::string memory = std::string(509, ' ') + "1,2" + "345";
    MyEyePacket packet(memory.data(), 512);
    float v = 0;
    ASSERT_EQ(packet.fields(), 2u);
    ASSERT_TRUE(packet.field(1, v));
    EXPECT_EQ(v, 2.0f);
}

TEST(TomrsCommands, AreTheTrackersBytes)
{
    EXPECT_EQ(std::string(tomrs::NewestMeasurementCommand).size(), 47u);
    EXPECT_EQ(std::string(tomrs::StopRecordingCommand).size(), 32u);
    EXPECT_EQ(std::string(tomrs::StartRecordingCommand), "<command type=\"start_recording\"/>");
    EXPECT_EQ(tomrs::SelectProfileCommand("Default"), "<command type=\"select_profile\" name=\"Default\"/>");
    // A profile can never end the attribute or the element early.
    EXPECT_EQ(tomrs::SelectProfileCommand("a\"/><x y='1' & <z>"),
              "<command type=\"select_profile\" name=\"a&quot;/&gt;&lt;x y=&apos;1&apos; &amp; &lt;z&gt;\"/>");
}

TEST(TomrsReply, OnlyAFirstElementWithStateTrueCounts)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"<result state=\"true\" value=\"1.5;2.5;3.5;12\"/>", true, {"1.5", "2.5", "3.5", "12"}},
        {"<r value=\"1;;x;\" state=\"true\"><child/></r>", true, {"1", "", "x", ""}},
        {"<r state=\"true\"/>", true, {""}},
        {"<r state=\"&#116;rue\" value=\"&#52;\"/>", true, {"4"}},
        {"<result state=\"false\" value=\"1;2\"/>", false, {}},
        {"<result state=\"TRUE\" value=\"1;2\"/>", false, {}},
        {"<result value=\"1;2\"/>", false, {}},
        {"<?xml version=\"1.0\"?><result state=\"true\" value=\"1\"/>", false, {}},
        {"<!-- first --><result state=\"true\" value=\"1\"/>", false, {}},
        {"<result state=\"true\" value=\"1\"", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const tomrs::Reply reply = tomrs::Reply::parse(c.text, std::string(c.text).size());
        EXPECT_EQ(reply.valid, c.valid);
        if (c.valid)
            EXPECT_EQ(reply.values, c.values);
    }
}

TEST(TomrsReply, ValuesConvertByPosition)
{
    const std::string text = "<r state=\"true\" value=\"1.5;;abc;1e99;-2\"/>";
    const tomrs::Reply reply = tomrs::Reply::parse(text.data(), text.size());
    float v = 0;
    EXPECT_TRUE(reply.value(0, v));
    EXPECT_EQ(v, 1.5f);
    EXPECT_FALSE(reply.value(1, v)) << "empty";
    EXPECT_FALSE(reply.value(2, v)) << "no number";
    EXPECT_FALSE(reply.value(3, v)) << "out of range";
    EXPECT_TRUE(reply.value(4, v));
    EXPECT_EQ(v, -2.0f);
    EXPECT_FALSE(reply.value(5, v));
    EXPECT_FALSE(reply.value(-1, v)) << "a row code of 0";
}

TEST(TomrsReply, AFullReplyIsReadNoFurtherThanItsLength)
{
    // A reply that fills the 512 bytes and is followed in memory by the
    // rest of an element: only the 512 bytes are parsed, and they are not a
    // whole document.
    std::string head = "<r state=\"true\" value=\"";
    std::string memory = head + std::string(512 - head.size(), '1') + "\"/>";
    EXPECT_FALSE(tomrs::Reply::parse(memory.data(), 512).valid);
    EXPECT_TRUE(tomrs::Reply::parse(memory.data(), memory.size()).valid);
}

std::string Packet(uint32_t type, const std::string& payload)
{
    return FakeGzx2Server::PacketBytes(type, payload);
}

TEST(Gzx2StreamReader, EyeDataFillTheRowsOfTheirEyes)
{
    Gzx2StreamReader reader;
    EXPECT_FALSE(reader.take("", 0));
    // Noise before the first tag goes; each packet counts once its last
    // byte is in.
    const std::string stream = "x;231;10:9,9;" + Packet(230, "10:0.5,0.25;34:59.94;27:100:1|2;") +
                               Packet(231, "10:3,4;14:7;26:2;");
    EXPECT_TRUE(reader.take(stream.data(), stream.size()));
    struct Case
    {
        int eye, type;
        float value;
    };
    const Case cases[] = {
        {0, 2, 0.5f}, {0, 10, 0.25f},  // variable 10, first and second value
        {1, 2, 3.0f}, {1, 10, 4.0f},   //
        {1, 8, 7.0f}, {1, 16, 0.0f},   // one value: the second is 0
        {1, 24, 2.0f},                 // data quality
        {0, 8, 0.0f},                  // never sent
        {0, 0, 0.0f}, {0, 1, 0.0f}, {0, 25, 0.0f}, {2, 2, 0.0f}, {-1, 2, 0.0f}, // no quantity
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader.value(c.eye, c.type), c.value) << c.eye << "," << c.type;
}

TEST(Gzx2StreamReader, EveryVariableGoesWhereTheTableSays)
{
    struct Column
    {
        int variable, first, second;
    };
    const Column columns[] = {{10, 2, 10}, {11, 3, 11}, {35, 4, 12}, {12, 5, 13}, {13, 6, 14}, {36, 7, 15},
                              {14, 8, 16}, {19, 9, 17}, {32, 18, 0}, {2, 19, 0},   {9, 20, 0},   {1, 21, 0},
                              {8, 22, 0},  {7, 23, 0},  {26, 24, 0}};
    for (const Column& c : columns) {
        SCOPED_TRACE(c.variable);
        Gzx2StreamReader reader;
        const std::string variable = std::to_string(c.variable);
        const std::string stream = Packet(231, variable + ":" + variable + ".5,-1;");
        ASSERT_TRUE(reader.take(stream.data(), stream.size()));
        for (int type = 0; type < Gzx2StreamReader::Types; ++type) {
            const float expected = type == c.first ? c.variable + 0.5f : c.second && type == c.second ? -1.0f : 0.0f;
            EXPECT_EQ(reader.value(1, type), expected) << type;
            EXPECT_EQ(reader.value(0, type), 0.0f) << "eye A untouched";
        }
    }
}

TEST(Gzx2StreamReader, APacketIsReadWhenItsLastByteArrives)
{
    // Split anywhere, its header included: nothing before the last byte,
    // the packet with it, without waiting for another packet.
    const std::string packet = Packet(231, "10:9,10;");
    for (size_t cut : {size_t(2), size_t(4), size_t(20), size_t(26), packet.size() - 1}) {
        SCOPED_TRACE(cut);
        Gzx2StreamReader reader;
        EXPECT_FALSE(reader.take(packet.data(), cut));
        EXPECT_EQ(reader.value(1, 10), 0.0f);
        EXPECT_TRUE(reader.take(packet.data() + cut, packet.size() - cut));
        EXPECT_EQ(reader.value(1, 10), 10.0f);
    }
    // A packet of any type counts; one without a payload with its header.
    Gzx2StreamReader reader;
    const std::string ping = Packet(13, "");
    EXPECT_TRUE(reader.take(ping.data(), ping.size()));
}

TEST(Gzx2StreamReader, PayloadsThatAreNotReadArePassedOverWhateverTheyHold)
{
    // An image whose pixels hold zeros, the tag and a whole eye-data packet:
    // none of it is read, and the packets around it are.
    std::string pixels = std::string("GZX2\0\0", 6) + Packet(230, "10:99,99;") + "GZX2";
    pixels.resize(8 * 8, '\x01');
    const std::string image = Packet(232, "0;8;8;8;0;" + pixels);
    const std::string stream = Packet(230, "10:1,2;") + image + Packet(231, "10:3,4;");
    Gzx2StreamReader whole;
    ASSERT_TRUE(whole.take(stream.data(), stream.size()));
    // The same stream a few bytes at a time, as receives may cut it.
    Gzx2StreamReader pieces;
    for (size_t at = 0; at < stream.size(); at += 5)
        pieces.take(stream.data() + at, std::min<size_t>(5, stream.size() - at));
    for (const Gzx2StreamReader* reader : {&whole, &pieces}) {
        EXPECT_EQ(reader->value(0, 2), 1.0f) << "the eye-data packet inside the image was read";
        EXPECT_EQ(reader->value(0, 10), 2.0f);
        EXPECT_EQ(reader->value(1, 2), 3.0f) << "the packet after the image was lost";
        EXPECT_EQ(reader->value(1, 10), 4.0f);
    }
}

TEST(Gzx2StreamReader, HeadersThatCannotBeRightAreGivenUpForTheNextGoodOne)
{
    const std::string good = Packet(230, "10:7,8;");
    const std::string cases[] = {
        "GZX2" + std::string(good, 4, 12),                    // a header cut short by the next tag
        "GZX24294967295;       232;",                        // longer than any packet
        "GZX2    524263;       232;",                        // one byte longer than the largest payload
        "GZX2       12x;       230;10:1,1;",                 // a length that is not a number
        "GZX2          ;       230;",                        // no digits
        "GZX2         12;      230;",                        // the length's ";" out of place
        "GZX2        12;       23a;",                        // a type that is not a number
        "GZXGZ" + std::string("\0GZX", 4),                   // beginnings of the tag
        "GZX3        12;       230;10:1,1;",                 // another tag
    };
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        Gzx2StreamReader reader;
        const std::string stream = bad + good;
        reader.take(stream.data(), stream.size());
        EXPECT_EQ(reader.value(0, 2), 7.0f);
        EXPECT_EQ(reader.value(0, 10), 8.0f);
        EXPECT_EQ(reader.held(), 0u);
    }
}

TEST(Gzx2StreamReader, AFieldThatDoesNotReadIsSkippedAndTheRestIsRead)
{
    Gzx2StreamReader reader;
    const std::string stream =
        Packet(230, "10:x,1;11:2,3;zz:1;12:1,1e99;13:4;no fields here;;14:5,6;34:text;") + Packet(231, "10:7,8;");
    EXPECT_TRUE(reader.take(stream.data(), stream.size()));
    struct Case
    {
        int eye, type;
        float value;
    };
    const Case cases[] = {
        {0, 2, 0.0f}, {0, 10, 0.0f}, // 10:x,1
        {0, 3, 2.0f}, {0, 11, 3.0f}, //
        {0, 5, 0.0f}, {0, 13, 0.0f}, // 12: a second value too large for a float
        {0, 6, 4.0f}, {0, 8, 5.0f}, {0, 16, 6.0f}, {1, 2, 7.0f}, {1, 10, 8.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader.value(c.eye, c.type), c.value) << c.eye << "," << c.type;
}

TEST(Gzx2StreamReader, HoldsNoMoreThanAHeaderOrAnEyeDataPayload)
{
    Gzx2StreamReader reader;
    // Noise without a tag: at most the beginning of one.
    const std::string noise(100000, 'G');
    reader.take(noise.data(), noise.size());
    EXPECT_LE(reader.held(), 3u);
    // A 400 kB image, received 4 kB at a time, then an eye-data packet.
    const std::string stream = Packet(232, "0;800;500;8;0;" + std::string(400000, 'Z')) + Packet(231, "10:3,4;");
    size_t most = 0;
    for (size_t at = 0; at < stream.size(); at += 4096) {
        reader.take(stream.data() + at, std::min<size_t>(4096, stream.size() - at));
        most = std::max(most, reader.held());
    }
    EXPECT_LE(most, size_t(Gzx2StreamReader::HeaderBytes));
    EXPECT_EQ(reader.value(1, 10), 4.0f);
    EXPECT_EQ(reader.held(), 0u);
}

} // namespace
