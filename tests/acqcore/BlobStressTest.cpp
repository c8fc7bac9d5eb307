#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "AIBlob.h"
#include "Timer.h"

namespace {

constexpr uint64_t kNone = BlobSegment::None;
constexpr size_t kAllValues = AIBlob<double>::AllValues;
constexpr size_t kChannels = 8;
constexpr size_t kRate = 192000;
constexpr size_t kValuesPerMs = kRate / 1000 * kChannels;

// A writer at a simulated 192 kHz x 8 channels: every millisecond it
// commits the values that fell due, block by block, each value the running
// counter. segmentEvery > 0 closes and reopens the segment every that many
// values (rounded to whole samples), as a trigger engine would.
template <typename T>
class CounterWriter
{
public:
    CounterWriter(AIBlob<T>& blob, uint64_t runMs, size_t segmentEvery)
        : blob_(blob), runMs_(runMs), segmentEvery_(segmentEvery)
    {
    }

    void operator()()
    {
        blob_.open_segment(kNone);
        Timer clock;
        std::vector<T> chunk;
        size_t sinceSegment = 0;
        while (true) {
            uint64_t ms = clock.elapsed64();
            size_t due = static_cast<size_t>(std::min<uint64_t>(ms, runMs_)) * kValuesPerMs;
            while (written_ < due) {
                size_t n = std::min<size_t>(due - written_, kValuesPerMs);
                if (segmentEvery_ > 0)
                    n = std::min(n, segmentEvery_ - sinceSegment);
                size_t room;
                T* head = blob_.writehead(room);
                n = std::min(n, room);
                for (size_t k = 0; k < n; ++k)
                    head[k] = static_cast<T>(written_ + k);
                blob_.commit(n);
                written_ += n;
                sinceSegment += n;
                if (segmentEvery_ > 0 && sinceSegment == segmentEvery_) {
                    blob_.close_segment(kNone);
                    blob_.open_segment(kNone);
                    sinceSegment = 0;
                }
            }
            if (ms >= runMs_)
                break;
            SwitchToThread();
        }
        done_ = true;
    }

    bool done() const { return done_; }
    size_t written() const { return written_; }

private:
    AIBlob<T>& blob_;
    uint64_t runMs_;
    size_t segmentEvery_;
    size_t written_ = 0;
    std::atomic<bool> done_{false};
};

// Checks a getdata result: counter values in order, whole NaN rows only
// between segments.
struct OrderChecker
{
    size_t next = 0;
    size_t nanRows = 0;
    bool ok = true;

    void take(const std::vector<double>& out, size_t n)
    {
        size_t k = 0;
        while (k < n && ok) {
            if (std::isnan(out[k])) {
                for (size_t c = 0; c < kChannels && k < n; ++c, ++k)
                    ok = ok && std::isnan(out[k]);
                ++nanRows;
                continue;
            }
            if (out[k] != static_cast<double>(next)) {
                ADD_FAILURE() << "expected " << next << " got " << out[k];
                ok = false;
                return;
            }
            ++next;
            ++k;
        }
    }
};

// Peeks must show consecutive counter values, whatever the writer is doing.
bool PeekIsConsecutive(AIBlob<double>& blob, std::vector<double>& buffer)
{
    size_t got = blob.peekdata(buffer.data(), buffer.size());
    for (size_t k = 1; k < got; ++k) {
        if (buffer[k] != buffer[k - 1] + 1)
            return false;
    }
    return true;
}

TEST(AIBlobStress, EveryValueOnceAndInOrder)
{
    // 100 ms blocks, as the tasks size them.
    AIBlob<double> blob(kChannels, kRate / 10);
    CounterWriter<double> writer(blob, 2000, 0);
    std::thread thread(std::ref(writer));

    OrderChecker check;
    std::vector<double> out;
    std::vector<double> peek(4096);
    bool peeksOk = true;
    while (check.ok) {
        bool last = writer.done();
        // The gateway's way: ask for the size, then copy exactly that much.
        // (Nothing to copy is no copy call: a null buffer would ask again.)
        size_t size = blob.getdata(nullptr, 0, kAllValues, nullptr);
        out.resize(size);
        size_t got = size == 0 ? 0 : blob.getdata(out.data(), size, kAllValues, nullptr);
        if (got > size) {
            ADD_FAILURE() << "copied " << got << " into room for " << size;
            break;
        }
        check.take(out, got);
        peeksOk = peeksOk && PeekIsConsecutive(blob, peek);
        if (last && blob.available() == 0)
            break;
        SwitchToThread();
    }
    thread.join();
    EXPECT_TRUE(peeksOk);
    EXPECT_EQ(check.nanRows, 0u);
    EXPECT_EQ(check.next, writer.written());
    EXPECT_GE(writer.written(), 2000 * kValuesPerMs);
    EXPECT_LE(blob.liveblocks(), 2u); // everything read has been freed
}

TEST(AIBlobStress, SegmentsChangingUnderTheReader)
{
    // A float blob, as the sound tasks use, read without any task lock while
    // the writer closes and opens segments every 37 ms or so.
    AIBlob<float> blob(kChannels, kRate / 10);
    const size_t segmentEvery = 37 * kValuesPerMs + 5 * kChannels;
    CounterWriter<float> writer(blob, 1500, segmentEvery);
    std::thread thread(std::ref(writer));

    OrderChecker check;
    // Room for everything, so no read stops inside a closed segment.
    std::vector<double> out(1500 * kValuesPerMs * 2);
    while (check.ok) {
        bool last = writer.done();
        size_t got = blob.getdata(out.data(), out.size(), kAllValues, nullptr);
        check.take(out, got);
        if (last && blob.available() == 0)
            break;
        SwitchToThread();
    }
    thread.join();
    EXPECT_EQ(check.next, writer.written());
    EXPECT_LE(check.nanRows, writer.written() / segmentEvery);
}

} // namespace
