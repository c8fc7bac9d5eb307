/*
 * Tests AIBlob, a block-allocated store of interleaved values split into segments, and AOBlob, a
 * queue of waveforms. Most input tests write counter values, so each value equals its write offset
 * and a moved, lost or doubled value shows at once. ExpectValues lets NaN match NaN because reads
 * mark the gaps between segments with a row of NaNs. A blob built as (2, 5) has blocks of 10
 * values (two channels by five samples), and the sizes in the tests follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AIBlob.h"
#include "AOBlob.h"

namespace {

constexpr uint64_t kNone = BlobSegment::None;
constexpr size_t kAllSegments = AIBlob<double>::AllSegments;

// Appends the counter values from, from+1, ... so every value says where it
// was written.
template <typename T>
void WriteCounter(AIBlob<T>& blob, size_t from, size_t count)
{
    // The counters here stay below 2^24, so float blobs hold every value exactly.
    std::vector<T> values(count);
    for (size_t k = 0; k < count; ++k)
        values[k] = static_cast<T>(from + k);
    blob.append(values.data(), count);
}

std::vector<double> Counter(size_t from, size_t count)
{
    std::vector<double> v(count);
    for (size_t k = 0; k < count; ++k)
        v[k] = static_cast<double>(from + k);
    return v;
}

// Compares with NaN equal to NaN.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& expected)
{
    // ASSERT returns from the helper on a size mismatch, so the loop never indexes past the end of
    // got.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        if (std::isnan(expected[k]))
            EXPECT_TRUE(std::isnan(got[k])) << "at " << k;
        else
            EXPECT_EQ(got[k], expected[k]) << "at " << k;
    }
}

// Two channels; a closed segment of 6 values, then an open one of 4.
void TwoSegments(AIBlob<double>& blob)
{
    // With two channels the closed segment is 3 samples and the open one 2.
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 6);
    blob.close_segment(kNone);
    blob.open_segment(kNone);
    WriteCounter(blob, 6, 4);
}

TEST(AIBlob, NewBlobIsEmpty)
{
    AIBlob<double> blob(2, 5);
    double out[4];
    EXPECT_EQ(blob.available(), 0u);
    EXPECT_EQ(blob.acquired(), 0u);
    EXPECT_EQ(blob.getdata(out, 4, 4, nullptr), 0u);
    EXPECT_EQ(blob.getdata(nullptr, 0, 4, nullptr), 0u);
    EXPECT_EQ(blob.peekdata(nullptr, 0), 0u);
    EXPECT_FALSE(blob.segment_opened());
    EXPECT_FALSE(blob.segment_closed());
    EXPECT_EQ(blob.first_unread_segment(), 0u);
}

TEST(AIBlob, FullBlockAllocatesTheNextAtOnce)
{
    AIBlob<double> blob(2, 5);
    size_t room;
    blob.writehead(room);
    EXPECT_EQ(room, 10u);
    WriteCounter(blob, 0, 9);
    blob.writehead(room);
    EXPECT_EQ(room, 1u);
    EXPECT_EQ(blob.liveblocks(), 1u);
    // Filling the block's last value allocates the next block at once, before any writehead asks
    // for room.
    WriteCounter(blob, 9, 1);
    EXPECT_EQ(blob.liveblocks(), 2u);
    blob.writehead(room);
    EXPECT_EQ(room, 10u);
    EXPECT_EQ(blob.position(), 10u);

    // A commit never runs past its block.
    blob.commit(25);
    // From position 10 only 10 values fit, so the commit of 25 stops at 20, and filling that block
    // opens a third.
    EXPECT_EQ(blob.position(), 20u);
    EXPECT_EQ(blob.liveblocks(), 3u);
}

TEST(AIBlob, SlowRatesStillHoldOneSamplePerBlock)
{
    // 5 Hz: 100 ms is no whole sample.
    AIBlob<float> blob(3, 5 / 10);
    // 5 / 10 is 0 samples per block, yet a block still takes one sample of 3 channels, so the 7
    // values span three blocks.
    EXPECT_EQ(blob.blocksize(), 3u);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 7);
    EXPECT_EQ(blob.position(), 7u);
    std::vector<double> out(7);
    EXPECT_EQ(blob.getdata(out.data(), out.size(), 7, nullptr), 7u);
    ExpectValues(out, Counter(0, 7));
}

TEST(AIBlob, GetdataSeparatesSegmentsWithANanRow)
{
    AIBlob<double> blob(2, 5);
    TwoSegments(blob);
    EXPECT_EQ(blob.available(), 10u);
    EXPECT_EQ(blob.acquired(), 10u);
    EXPECT_EQ(blob.segment_available(0), 6u);
    EXPECT_EQ(blob.segment_available(1), 4u);
    // A segment number past the last one gives the last segment's count.
    EXPECT_EQ(blob.segment_available(99), 4u);

    // The size query counts the 10 values plus a NaN row of 2 channels between the segments.
    EXPECT_EQ(blob.getdata(nullptr, 0, 10, nullptr), 12u);
    std::vector<double> out(12);
    GetDataInfo info;
    EXPECT_EQ(blob.getdata(out.data(), out.size(), 10, &info), 12u);
    const double nan = std::nan("");
    ExpectValues(out, {0, 1, 2, 3, 4, 5, nan, nan, 6, 7, 8, 9});
    // Ranges are in samples with the end excluded: 6 values make samples 0 to 3 and 4 values make
    // 3 to 5, numbered on across the NaN row.
    const std::vector<std::pair<uint64_t, uint64_t>> ranges{{0, 3}, {3, 5}};
    EXPECT_EQ(info.ranges, ranges);
    EXPECT_EQ(blob.available(), 0u);
    EXPECT_EQ(blob.acquired(), 10u);
}

TEST(AIBlob, NanRowTakesRoomNotWant)
{
    struct Case {
        size_t n;
        size_t outSize;
        std::vector<double> expected;
        size_t availableAfter;
    };
    const double nan = std::nan("");
    // n counts data values only, while the NaN row uses output room. n = 8 gives 6 values, 2 NaNs
    // and 2 more, leaving 2. Room 7 stops inside the row and leaves the open segment's 4.
    const Case cases[] = {
        {6, 100, {0, 1, 2, 3, 4, 5}, 4},                 // ends with the closed segment
        {8, 100, {0, 1, 2, 3, 4, 5, nan, nan, 6, 7}, 2},
        {10, 7, {0, 1, 2, 3, 4, 5, nan}, 4},             // room ends inside the NaN row
        {10, 9, {0, 1, 2, 3, 4, 5, nan, nan, 6}, 3},
    };
    for (const Case& c : cases) {
        AIBlob<double> blob(2, 5);
        TwoSegments(blob);
        // The expected size is n plus the 2-value NaN row once n passes the first segment's 6,
        // capped at the 12 in total.
        EXPECT_EQ(blob.getdata(nullptr, 0, c.n, nullptr), std::min<size_t>(c.n + (c.n > 6 ? 2 : 0), 12u)) << c.n;
        std::vector<double> out(c.outSize, -1.0);
        size_t got = blob.getdata(out.data(), out.size(), c.n, nullptr);
        out.resize(got);
        ExpectValues(out, c.expected);
        EXPECT_EQ(blob.available(), c.availableAfter) << c.n << "/" << c.outSize;
    }
}

TEST(AIBlob, PartialReadDropsTheRestOfAClosedSegment)
{
    AIBlob<double> blob(2, 5);
    TwoSegments(blob);
    std::vector<double> out(2);
    // Reading 2 of the closed segment's 6 values drops its other 4, so only the open segment's 4
    // stay available and the first unread segment becomes 1.
    EXPECT_EQ(blob.getdata(out.data(), 2, 2, nullptr), 2u);
    ExpectValues(out, {0, 1});
    EXPECT_EQ(blob.available(), 4u);
    EXPECT_EQ(blob.first_unread_segment(), 1u);

    // Inside the open segment nothing is dropped.
    EXPECT_EQ(blob.getdata(out.data(), 2, 2, nullptr), 2u);
    ExpectValues(out, {6, 7});
    EXPECT_EQ(blob.available(), 2u);
}

TEST(AIBlob, OnlyTheCallersCountDropsWhatTheWriterAddedAfterTheSizing)
{
    // The output was sized while the segment was open; the writer has
    // added to it and closed it since.
    struct Case
    {
        const char* what;
        size_t n;
        uint64_t availableAfter;
    };
    const Case cases[] = {
        {"no count of the caller's", AIBlob<double>::AllValues, 4},
        {"the size as the caller's count", 4, 0},
    };
    for (const Case& c : cases) {
        AIBlob<double> blob(2, 5);
        blob.open_segment(kNone);
        WriteCounter(blob, 0, 4);
        const size_t size = static_cast<size_t>(blob.segment_available(0));
        WriteCounter(blob, 4, 4);
        blob.close_segment(kNone);
        std::vector<double> out(size);
        GetDataInfo info;
        // Room runs out at 4 in both cases. With AllValues the rest of the now-closed segment is
        // kept, while a count of 4 met inside it drops the other 4, as a partial read of a closed
        // segment does.
        EXPECT_EQ(blob.getdata(out.data(), size, c.n, &info), 4u) << c.what;
        ExpectValues(out, Counter(0, 4));
        // 4 values of 2 channels are samples 0 to 2.
        EXPECT_EQ(info.ranges, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 2}})) << c.what;
        EXPECT_EQ(blob.available(), c.availableAfter) << c.what;
    }
}

TEST(AIBlob, AskingForNothingDropsNothing)
{
    // The read position 0 must not be taken for "no flush mark".
    AIBlob<double> blob(2, 5);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 6);
    double out[4];
    EXPECT_EQ(blob.getdata(out, 4, 0, nullptr), 0u);
    EXPECT_EQ(blob.available(), 6u);
}

TEST(AIBlob, FlushdataCountsSegmentsWithUnreadData)
{
    // One channel and blocks of 4, with segments of 3, 5 and 2 values.
    AIBlob<double> blob(1, 4);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 3);
    blob.close_segment(kNone);
    blob.open_segment(kNone);
    WriteCounter(blob, 3, 5);
    blob.close_segment(kNone);
    blob.open_segment(kNone);
    WriteCounter(blob, 8, 2);

    std::vector<double> out(3);
    EXPECT_EQ(blob.getdata(out.data(), 3, 3, nullptr), 3u); // the first segment, exactly
    // The closed segment the read never reached keeps its data.
    EXPECT_EQ(blob.available(), 7u);

    // The first segment is read, so flushing one flushes the second.
    EXPECT_EQ(blob.flushdata(1), 5u);
    EXPECT_EQ(blob.available(), 2u);
    EXPECT_EQ(blob.segment_available(2), 2u);

    EXPECT_EQ(blob.flushdata(kAllSegments), 2u);
    EXPECT_EQ(blob.available(), 0u);
    // Flushing never lowers acquired, which still counts all 10 values.
    EXPECT_EQ(blob.acquired(), 10u);
}

TEST(AIBlob, ReadBlocksAreFreed)
{
    AIBlob<double> blob(2, 5);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 35);
    // 35 values fill three 10-value blocks and half a fourth.
    EXPECT_EQ(blob.liveblocks(), 4u);
    std::vector<double> out(35);
    EXPECT_EQ(blob.getdata(out.data(), 35, 35, nullptr), 35u);
    ExpectValues(out, Counter(0, 35));
    EXPECT_EQ(blob.liveblocks(), 1u);
    EXPECT_EQ(blob.peekdata(nullptr, 0), 5u); // held since the base
    // These 10 fill the held block's last 5 and open a new one; reading them frees the old block,
    // leaving one again.
    WriteCounter(blob, 35, 10);
    EXPECT_EQ(blob.getdata(out.data(), 35, 35, nullptr), 10u);
    out.resize(10);
    ExpectValues(out, Counter(35, 10));
    EXPECT_EQ(blob.liveblocks(), 1u);
}

TEST(AIBlob, PeekdataAndPeekchannelGiveTheNewestOldestFirst)
{
    AIBlob<float> blob(2, 5);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 24);
    EXPECT_EQ(blob.peekdata(nullptr, 0), 24u);
    std::vector<double> out(7);
    EXPECT_EQ(blob.peekdata(out.data(), 7), 7u);
    // Room for 7 of the 24 gives the newest seven, 17 to 23, oldest first.
    ExpectValues(out, Counter(17, 7));
    EXPECT_EQ(blob.available(), 24u); // nothing marked read

    EXPECT_EQ(blob.peekchannel(nullptr, 0, 1), 12u);
    std::vector<double> ch(3);
    EXPECT_EQ(blob.peekchannel(ch.data(), 3, 1), 3u);
    // Channel 1 holds the odd counter values, so its newest three are 19, 21 and 23; channel 0
    // holds the 12 even ones, 0 to 22.
    ExpectValues(ch, {19, 21, 23});
    std::vector<double> all(40);
    EXPECT_EQ(blob.peekchannel(all.data(), 40, 0), 12u);
    all.resize(12);
    EXPECT_EQ(all.front(), 0.0);
    EXPECT_EQ(all.back(), 22.0);
}

TEST(AIBlob, FrontMarker)
{
    AIBlob<double> blob(1, 4);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 10);
    EXPECT_EQ(blob.peekfront(nullptr, 0), 10u);
    std::vector<double> out(4);
    EXPECT_EQ(blob.peekfront(out.data(), 4), 0u); // distance before this read
    ExpectValues(out, Counter(0, 4));
    EXPECT_EQ(blob.peekfront(out.data(), 4), 4u);
    ExpectValues(out, Counter(4, 4));
    // Two unread values (8 and 9) remain after the two peeks of 4.
    EXPECT_EQ(blob.peekfront(nullptr, 0), 2u);

    // frontmarker moves the mark to the write position 10: after 6 more writes peekfront counts 6,
    // not the 8 it would count from 8.
    EXPECT_EQ(blob.frontmarker(), 10u);
    WriteCounter(blob, 10, 6);
    EXPECT_EQ(blob.peekfront(nullptr, 0), 6u);
    EXPECT_EQ(blob.peekfront(out.data(), 4), 0u);
    ExpectValues(out, Counter(10, 4));
    EXPECT_EQ(blob.available(), 16u); // peeking marks nothing read
}

TEST(AIBlob, BackMarker)
{
    AIBlob<double> blob(1, 4);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 20);
    EXPECT_EQ(blob.backmarker(), 20u);
    WriteCounter(blob, 20, 3);
    // getback counts only the values behind the back mark at 20, not the 3 written after it.
    EXPECT_EQ(blob.getback(nullptr, 0), 20u);
    std::vector<double> out(8);
    EXPECT_EQ(blob.getback(out.data(), 8), 20u); // what was held
    ExpectValues(out, Counter(0, 8));
    EXPECT_EQ(blob.getback(nullptr, 0), 12u);
    EXPECT_EQ(blob.available(), 15u); // flushed to where the read stopped
    // flushmarker returns the write position, 23, and that bounds the next flush, which therefore
    // takes all 15.
    EXPECT_EQ(blob.flushmarker(), 23u);

    // A flush past the back mark leaves nothing behind it.
    EXPECT_EQ(blob.flushdata(kAllSegments), 15u);
    EXPECT_EQ(blob.getback(nullptr, 0), 0u);
    EXPECT_EQ(blob.getback(out.data(), 8), 0u);
}

TEST(AIBlob, FlushMarkBoundsTheOpenSegmentsFlush)
{
    AIBlob<double> blob(1, 4);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 5);
    // The mark records position 5, so the flush after 4 more writes still stops there.
    EXPECT_EQ(blob.flushmarker(), 5u);
    WriteCounter(blob, 5, 4);
    EXPECT_EQ(blob.flushdata(kAllSegments), 5u);
    EXPECT_EQ(blob.available(), 4u);
    // The mark is used once; the next flush goes to the write position.
    EXPECT_EQ(blob.flushdata(kAllSegments), 4u);
}

TEST(AIBlob, SegmentQueries)
{
    AIBlob<float> blob(2, 5);
    EXPECT_EQ(blob.since_last_segment(), 0u);
    blob.open_segment(kNone);
    WriteCounter(blob, 0, 6);
    EXPECT_TRUE(blob.segment_opened());
    EXPECT_EQ(blob.since_last_segment(), 6u);
    blob.close_segment(kNone);
    EXPECT_FALSE(blob.segment_opened());
    WriteCounter(blob, 6, 4);
    blob.open_segment(kNone);
    EXPECT_EQ(blob.segment_start(), 10u);
    // 4 = 10 - 6: counted from where the first segment closed, not from the new segment's start.
    EXPECT_EQ(blob.since_last_segment(), 4u);
    EXPECT_EQ(blob.segment_acquired(1), 0u);
    EXPECT_EQ(blob.acquired(), 6u); // values between segments belong to none

    // Closing before the start pulls the start down.
    blob.close_segment(8);
    EXPECT_EQ(blob.segment_acquired(1), 0u);
    EXPECT_EQ(blob.segments(), 3u);
}

TEST(AIBlob, RawWordsKeepEveryBit)
{
    // Signalling-NaN patterns stand for raw sample words.
    const uint64_t words[] = {0x7FF0000000000001ull, 0xFFF0DEADBEEF0001ull, 0x00000000FFFFFFFFull};
    AIBlob<double> blob(3, 2);
    blob.open_segment(kNone);
    double values[3];
    std::memcpy(values, words, sizeof(words));
    blob.append(values, 3);

    double peeked[3];
    ASSERT_EQ(blob.peekdata(peeked, 3), 3u);
    // The check uses memcmp rather than == because NaN never equals itself, and the payload bits
    // are what must survive.
    EXPECT_EQ(std::memcmp(peeked, words, sizeof(words)), 0);
    double got[3];
    ASSERT_EQ(blob.getdata(got, 3, 3, nullptr), 3u);
    EXPECT_EQ(std::memcmp(got, words, sizeof(words)), 0);
}

// A blob whose count begins where a long run has taken it: just below 2^32
// samples (2^33 values of two channels).
template <typename T>
class LateBlob : public AIBlob<T>
{
public:
    // Forwards a first block number, so positions begin at firstBlock times the block's values.
    LateBlob(size_t channels, size_t samplesPerBlock, uint64_t firstBlock)
        : AIBlob<T>(channels, samplesPerBlock, firstBlock)
    {
    }
};

TEST(AIBlob, PositionsAndSampleNumbersPast32Bits)
{
    const size_t block = 2000; // 1000 samples of 2 channels
    // (2^33 / 2000) - 2 = 4294965, so start is 8,589,930,000 values, 4592 short of 2^33.
    const uint64_t firstBlock = (uint64_t(1) << 33) / block - 2;
    const uint64_t start = firstBlock * block; // 2296 samples before 2^32
    ASSERT_LT(start / 2, uint64_t(1) << 32);
    LateBlob<float> blob(2, 1000, firstBlock);
    EXPECT_EQ(blob.position(), start);

    blob.open_segment(kNone);
    WriteCounter(blob, 0, 6000); // crosses 2^32 samples at value 4592
    EXPECT_EQ(blob.position(), start + 6000);
    EXPECT_EQ(blob.acquired(), 6000u);
    EXPECT_EQ(blob.frontmarker(), start + 6000);
    WriteCounter(blob, 6000, 10);

    // peekfront: the fresh values, then the distance from the front mark.
    std::vector<double> front(10);
    EXPECT_EQ(blob.peekfront(nullptr, 0), 10u);
    EXPECT_EQ(blob.peekfront(front.data(), 4), 0u);
    // The second peek returns 4, the distance the first one moved the front mark.
    EXPECT_EQ(blob.peekfront(front.data() + 4, 6), 4u);
    EXPECT_EQ(front, Counter(6000, 10));
    EXPECT_EQ(blob.backmarker(), start + 6010);
    EXPECT_EQ(blob.flushmarker(), start + 6010);

    std::vector<double> out(4000);
    GetDataInfo info;
    ASSERT_EQ(blob.getdata(out.data(), out.size(), 4000, &info), 4000u);
    EXPECT_EQ(out, Counter(0, 4000));
    ASSERT_EQ(info.ranges.size(), 1u);
    // Samples are values / 2, so the 4000 values read are samples start / 2 up to start / 2 +
    // 2000.
    EXPECT_EQ(info.ranges[0].first, start / 2);
    EXPECT_EQ(info.ranges[0].second, start / 2 + 2000);
    EXPECT_EQ(blob.available(), 2010u);
    // start is a whole block, so counter values 0 to 3999 fill exactly two 2000-value blocks,
    // while 4000 to 5999 and 6000 to 6009 stay.
    EXPECT_EQ(blob.liveblocks(), 2u) << "the two blocks read to their end are freed";
    EXPECT_EQ(blob.peekdata(nullptr, 0), 2010u) << "what is still held";

    std::vector<double> last(3);
    ASSERT_EQ(blob.peekchannel(last.data(), 3, 1), 3u);
    EXPECT_EQ(last, (std::vector<double>{6005, 6007, 6009}));

    blob.close_segment(kNone);
    EXPECT_EQ(blob.segment_acquired(0), 6010u);
    EXPECT_EQ(blob.since_last_segment(), 0u);
    blob.open_segment(kNone);
    WriteCounter(blob, 6010, 4);
    EXPECT_EQ(blob.segment_start(), start + 6010);
    EXPECT_EQ(blob.since_last_segment(), 4u);
    // 2014 = the 2010 still unread plus the 4 new values.
    EXPECT_EQ(blob.flushdata(kAllSegments), 2014u);
    EXPECT_EQ(blob.available(), 0u);
    EXPECT_EQ(blob.liveblocks(), 1u);
    EXPECT_EQ(blob.peekdata(nullptr, 0), 14u) << "the kept write block";
}

TEST(AOBlob, Queue)
{
    AOBlob<float> queue;
    const double wave[] = {0.5, -0.25, 1.0};
    // A waveform of no values is not queued: count stays 0, and advance on the empty queue does
    // nothing.
    EXPECT_EQ(queue.put(wave, 0), 0u);
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_EQ(queue.unplayed(0).values, 0u);
    queue.advance(0, 1); // nothing to move
    EXPECT_EQ(queue.put(wave, 3), 3u);
    EXPECT_EQ(queue.put(wave, 2), 2u);
    EXPECT_EQ(queue.remaining(), 5u);
    EXPECT_EQ(queue.size(0), 3u);
    EXPECT_EQ(queue.size(2), 0u);
    const AOBlob<float>::Unplayed first = queue.unplayed(0);
    ASSERT_EQ(first.values, 3u);
    EXPECT_EQ(first.data[1], -0.25f);

    queue.advance(0, 5); // stops at its end, done
    EXPECT_EQ(queue.unplayed(0).values, 0u);
    queue.advance(1, 1);
    // remaining sums the unplayed values of waveforms not yet done, so the finished first waveform
    // adds nothing and the second adds its 1.
    EXPECT_EQ(queue.remaining(), 1u);
    // -0.25 is wave's second value: the second waveform started at wave's first value and moved on
    // by 1.
    EXPECT_EQ(queue.unplayed(1).data[0], -0.25f);
    queue.advance(99, 1); // past the end: the last waveform
    EXPECT_EQ(queue.unplayed(99).values, 0u);
    EXPECT_EQ(queue.remaining(), 0u); // everything done

    queue.reset(99, false); // past the end: the last waveform, still done
    // reset with false restores the position (unplayed 2) but leaves the waveform done, so
    // remaining stays 0; reset with true counts it again.
    EXPECT_EQ(queue.unplayed(1).values, 2u);
    EXPECT_EQ(queue.remaining(), 0u);
    queue.reset(99, true);
    EXPECT_EQ(queue.remaining(), 2u);

    // rewind restores every waveform: 3 unplayed in the first and 5 in all.
    queue.rewind();
    EXPECT_EQ(queue.unplayed(0).values, 3u);
    EXPECT_EQ(queue.remaining(), 5u);
}

} // namespace
