// The reading protocol of a webcam task's frames, on frames made by hand:
// ranges chosen by the first call, byte counts, copies and what each
// operation moves.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "WebcamFrameStore.h"

namespace {

using Op = WebcamFrameStore::Operation;
using Bytes = std::vector<uint8_t>;

// A kept frame of the given bytes, every byte the frame's number. Its
// buffer holds more of them than the frame's size, so that a read past the
// frame's own bytes shows.
std::shared_ptr<WebcamFrameInfo> Frame(uint8_t number, size_t bytes, int subtype = WebcamFrameLayout::RGB565)
{
    auto frame = std::make_shared<WebcamFrameInfo>();
    frame->time = 10.0 + number;
    frame->data.reset(new uint8_t[bytes + 32]);
    std::memset(frame->data.get(), number, bytes + 32);
    frame->bytes = uint32_t(bytes);
    frame->layout.subtype = subtype;
    frame->keptBytes = bytes;
    return frame;
}

class FrameStore : public ::testing::Test
{
protected:
    WebcamFrameStore store;
    // Frames 2 x 1 pixels of 16 bits, read into slots of their size.
    WebcamFrameStore::Output pixels{false, 4};

    void add(uint8_t first, uint8_t count)
    {
        for (uint8_t n = first; n < first + count; ++n)
            store.append(Frame(n, 4));
    }

    // As the task keeps what the camera delivers: frames of 2 x 1 RGB565
    // pixels, every byte the frame's number; the buffer it was kept in.
    const uint8_t* keep(uint8_t number)
    {
        const WebcamFrameLayout layout{2, 1, 16, WebcamFrameLayout::RGB565, false};
        const Bytes delivered(4, number);
        EXPECT_TRUE(store.keep(layout, 10.0 + number, delivered.data(), delivered.size()));
        return store.frames().back()->data.get();
    }

    uint64_t query(Op op) { return store.read(op, nullptr, 0, nullptr, pixels); }

    std::vector<uint64_t> sizes(Op op, size_t count)
    {
        std::vector<uint64_t> out(count, 99);
        EXPECT_EQ(store.read(op, out.data(), count, nullptr, pixels), count);
        return out;
    }

    // The frames' first bytes (their numbers) and their times.
    struct Copy
    {
        uint64_t result;
        Bytes numbers;
        std::vector<double> times;
    };
    Copy copy(Op op, size_t count)
    {
        Bytes out(count * pixels.slotBytes, 0xEE);
        std::vector<double> times(count, -1);
        Copy c{store.read(op, out.data(), count, times.data(), pixels), {}, times};
        for (size_t k = 0; k < count; ++k)
            c.numbers.push_back(out[k * pixels.slotBytes]);
        return c;
    }
};

TEST_F(FrameStore, GetdataReadsFromTheReadPositionAndFreesWhatItRead)
{
    add(0, 5);
    EXPECT_EQ(query(Op::GetData), 5u);
    EXPECT_EQ(sizes(Op::GetData, 3), (std::vector<uint64_t>{4, 4, 4}));
    // Nothing moves until the frames are copied.
    EXPECT_EQ(store.available(), 5u);
    Copy c = copy(Op::GetData, 3);
    EXPECT_EQ(c.result, 3u);
    EXPECT_EQ(c.numbers, (Bytes{0, 1, 2}));
    EXPECT_EQ(c.times, (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(store.acquired(), 5u);
    EXPECT_EQ(store.available(), 2u);
    EXPECT_EQ(store.frames()[2]->data, nullptr);
    EXPECT_NE(store.frames()[3]->data, nullptr);

    EXPECT_EQ(query(Op::GetData), 2u);
    EXPECT_EQ(copy(Op::GetData, 2).numbers, (Bytes{3, 4}));
    EXPECT_EQ(query(Op::GetData), 0u);
}

TEST_F(FrameStore, PeekdataAndGetsampleGiveTheNewestWithoutMovingAnything)
{
    add(0, 4);
    EXPECT_EQ(query(Op::PeekData), 4u);
    EXPECT_EQ(copy(Op::PeekData, 2).numbers, (Bytes{2, 3})); // the last two of the range
    EXPECT_EQ(query(Op::GetSample), 1u);
    EXPECT_EQ(copy(Op::GetSample, 1).numbers, (Bytes{3}));
    EXPECT_EQ(store.available(), 4u);

    // Flushed frames are out of reach of both.
    store.flushmarker();
    store.flush();
    EXPECT_EQ(query(Op::PeekData), 0u);
    EXPECT_EQ(query(Op::GetSample), 0u);
    add(4, 1);
    EXPECT_EQ(query(Op::PeekData), 1u);
    EXPECT_EQ(query(Op::GetSample), 1u);
    EXPECT_EQ(copy(Op::GetSample, 1).numbers, (Bytes{4}));
}

TEST_F(FrameStore, PeekfrontReadsForwardFromTheFrontMarker)
{
    add(0, 5);
    EXPECT_EQ(store.frontmarker(), 5u);
    add(5, 3);
    EXPECT_EQ(query(Op::PeekFront), 3u);
    Copy first = copy(Op::PeekFront, 2);
    EXPECT_EQ(first.numbers, (Bytes{5, 6}));
    EXPECT_EQ(first.result, 0u); // the front position's distance from the marker before the read
    EXPECT_EQ(query(Op::PeekFront), 1u);
    Copy second = copy(Op::PeekFront, 1);
    EXPECT_EQ(second.numbers, (Bytes{7}));
    EXPECT_EQ(second.result, 2u);
    EXPECT_EQ(store.available(), 8u);
}

TEST_F(FrameStore, GetbackReadsUpToTheBackMarkerAndFreesEverythingBefore)
{
    add(0, 3);
    EXPECT_EQ(store.backmarker(), 3u);
    add(3, 2);
    EXPECT_EQ(query(Op::GetBack), 3u);
    Copy c = copy(Op::GetBack, 3);
    EXPECT_EQ(c.result, 3u);
    EXPECT_EQ(c.numbers, (Bytes{0, 1, 2}));
    EXPECT_EQ(store.available(), 2u);
    EXPECT_EQ(query(Op::GetBack), 0u); // the back marker is behind the read position now
    EXPECT_EQ(query(Op::GetData), 2u);
}

TEST_F(FrameStore, FlushStopsAtTheFlushMarker)
{
    add(0, 3);
    EXPECT_EQ(store.flushmarker(), 3u);
    add(3, 2);
    store.flush();
    EXPECT_EQ(store.available(), 2u);
    EXPECT_EQ(query(Op::PeekData), 2u);
    store.flush(); // no marker: everything
    EXPECT_EQ(store.available(), 0u);
    EXPECT_EQ(store.acquired(), 5u); // the records stay until the next start
    store.clear();
    EXPECT_EQ(store.acquired(), 0u);
}

TEST_F(FrameStore, ARangeThatRunsPastTheFramesIsRefused)
{
    add(0, 3);
    EXPECT_EQ(query(Op::GetData), 3u);
    store.clear(); // a start between the calls of one read
    for (Op op : {Op::GetData, Op::PeekData}) {
        std::vector<uint64_t> out(3);
        try {
            store.read(op, out.data(), 3, nullptr, pixels);
            ADD_FAILURE() << "no error for operation " << op;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
    EXPECT_EQ(query(Op::PeekData), 0u);
    EXPECT_THROW(copy(Op::PeekData, 1), std::out_of_range);
}

TEST_F(FrameStore, FramesOfAnotherSizeAreCutOrZeroFilledToTheirSlots)
{
    store.append(Frame(1, 4));
    store.append(Frame(2, 12));
    store.append(Frame(3, 8));
    pixels.slotBytes = 8;
    EXPECT_EQ(query(Op::PeekData), 3u);
    EXPECT_EQ(sizes(Op::PeekData, 3), (std::vector<uint64_t>{4, 12, 8}));
    Bytes out(3 * 8, 0xEE);
    std::vector<double> times(3);
    store.read(Op::PeekData, out.data(), 3, times.data(), pixels);
    EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}));
}

TEST_F(FrameStore, MjpegFramesGoToTheirAddressesByTheirOwnSize)
{
    store.append(Frame(1, 3, WebcamFrameLayout::MJPEG));
    store.append(Frame(2, 6));
    store.append(Frame(3, 2, WebcamFrameLayout::MJPEG));
    const WebcamFrameStore::Output addresses{true, 0};
    EXPECT_EQ(store.read(Op::GetData, nullptr, 0, nullptr, addresses), 3u);
    std::vector<uint64_t> slots(3);
    store.read(Op::GetData, slots.data(), 3, nullptr, addresses);
    EXPECT_EQ(slots, (std::vector<uint64_t>{3, 6, 2}));

    // Rows of those sizes, each with a guard byte; no address for the last.
    Bytes a(4, 0xEE), b(7, 0xEE);
    slots = {uint64_t(uintptr_t(a.data())), uint64_t(uintptr_t(b.data())), 0};
    std::vector<double> times(3);
    EXPECT_EQ(store.read(Op::GetData, slots.data(), 3, times.data(), addresses), 3u);
    EXPECT_EQ(a, (Bytes{1, 1, 1, 0xEE}));
    EXPECT_EQ(b, (Bytes{2, 2, 2, 2, 2, 2, 0xEE}));
    EXPECT_EQ(times, (std::vector<double>{11, 12, 13}));
}

TEST_F(FrameStore, GetdataReportsTheFramesItCopiedAsARange)
{
    add(0, 4);
    store.read(Op::GetData, nullptr, 0, nullptr, pixels);
    Bytes out(2 * 4);
    std::vector<double> times(2);
    GetDataInfo info;
    store.read(Op::GetData, out.data(), 2, times.data(), pixels, &info);
    ASSERT_EQ(info.ranges.size(), 1u);
    EXPECT_EQ(info.ranges[0], std::make_pair(uint64_t(0), uint64_t(2)));
}

TEST_F(FrameStore, ReadFramesLendTheirBuffersToTheFramesThatFollow)
{
    // A script that reads three frames at a time: after the first round
    // every frame takes the buffer of one read before it, and each read
    // still gets the bytes of its own frames.
    std::set<const uint8_t*> buffers;
    for (uint8_t round = 0; round < 8; ++round) {
        SCOPED_TRACE(int(round));
        const uint8_t first = uint8_t(3 * round);
        for (uint8_t n = first; n < first + 3; ++n)
            buffers.insert(keep(n));
        ASSERT_EQ(query(Op::GetData), 3u);
        EXPECT_EQ(copy(Op::GetData, 3).numbers, (Bytes{first, uint8_t(first + 1), uint8_t(first + 2)}));
        EXPECT_EQ(store.spareBuffers(), 3u);
    }
    EXPECT_EQ(buffers.size(), 3u);
}

TEST_F(FrameStore, OnlyFramesReadAndFlushedGiveUpTheirBuffers)
{
    // Frames peeked at, or not read, keep their bytes however many frames
    // come after them; a getback gives up what it read, a flush at its
    // marker what lies before it.
    for (uint8_t n = 0; n < 6; ++n)
        keep(n);
    EXPECT_EQ(query(Op::GetData), 6u);
    EXPECT_EQ(copy(Op::GetData, 2).numbers, (Bytes{0, 1}));
    EXPECT_EQ(query(Op::PeekData), 4u);
    EXPECT_EQ(copy(Op::PeekData, 4).numbers, (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(store.backmarker(), 6u);
    for (uint8_t n = 6; n < 10; ++n)
        keep(n);
    EXPECT_EQ(query(Op::GetBack), 4u);
    EXPECT_EQ(copy(Op::GetBack, 4).numbers, (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(store.flushmarker(), 10u);
    for (uint8_t n = 10; n < 14; ++n)
        keep(n);
    EXPECT_EQ(query(Op::PeekData), 8u);
    EXPECT_EQ(copy(Op::PeekData, 8).numbers, (Bytes{6, 7, 8, 9, 10, 11, 12, 13}));
    store.flush();
    EXPECT_EQ(query(Op::GetData), 4u);
    EXPECT_EQ(copy(Op::GetData, 4).numbers, (Bytes{10, 11, 12, 13}));
}

TEST_F(FrameStore, SpareBuffersFollowWhatTheScriptReads)
{
    // After a backlog read at once, a script that reads a frame at a time
    // keeps two spares: the one its next frame takes and one more.
    for (uint8_t n = 0; n < 50; ++n)
        keep(n);
    EXPECT_EQ(query(Op::GetData), 50u);
    copy(Op::GetData, 50);
    for (uint8_t n = 50; n < 53; ++n) {
        keep(n);
        EXPECT_EQ(query(Op::GetData), 1u);
        EXPECT_EQ(copy(Op::GetData, 1).numbers, (Bytes{n}));
        EXPECT_EQ(store.spareBuffers(), 2u);
    }
    // A start lets go of the frames; what is spare stays for the next run,
    // whose first frame takes it.
    keep(53);
    EXPECT_EQ(store.spareBuffers(), 1u);
    EXPECT_EQ(store.acquired(), 54u);
    store.clear();
    EXPECT_EQ(store.spareBuffers(), 1u);
    EXPECT_EQ(store.acquired(), 0u);
    keep(54);
    EXPECT_EQ(store.spareBuffers(), 0u);
}

TEST_F(FrameStore, ABacklogReadAtOnceLeavesAFewFramesOfSpareBytes)
{
    // The buffers of a backlog the script has just copied would otherwise
    // stay beside the script's copy until its next read. What stays spare
    // is a few frames of the newest frame's size, also when the older
    // frames of the backlog were larger (a format chosen in between).
    const WebcamFrameLayout large{320, 240, 16, WebcamFrameLayout::RGB565, false};
    const WebcamFrameLayout small{160, 120, 16, WebcamFrameLayout::RGB565, false};
    struct Case
    {
        const char* what;
        size_t largeFrames, smallFrames;
        uint64_t spareBytes;
    };
    const uint64_t largeBytes = 320 * 240 * 2, smallBytes = 160 * 120 * 2;
    const Case cases[] = {
        {"one size", 60, 0, WebcamFrameStore::SpareFrames * largeBytes},
        {"larger frames first", 30, 30, WebcamFrameStore::SpareFrames * smallBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebcamFrameStore backlog;
        const Bytes delivered(size_t(largeBytes), 7);
        for (size_t k = 0; k < c.largeFrames + c.smallFrames; ++k) {
            const WebcamFrameLayout& layout = k < c.largeFrames ? large : small;
            ASSERT_TRUE(backlog.keep(layout, double(k), delivered.data(), size_t(layout.requiredBytes())));
        }
        const size_t count = size_t(backlog.read(Op::GetData, nullptr, 0, nullptr, {false, size_t(largeBytes)}));
        ASSERT_EQ(count, c.largeFrames + c.smallFrames);
        Bytes out(count * size_t(largeBytes));
        std::vector<double> times(count);
        backlog.read(Op::GetData, out.data(), count, times.data(), {false, size_t(largeBytes)});
        EXPECT_EQ(backlog.available(), 0u);
        EXPECT_EQ(backlog.spareBytes(), c.spareBytes);
        EXPECT_EQ(backlog.spareBuffers(), size_t(WebcamFrameStore::SpareFrames));
    }
}

} // namespace
