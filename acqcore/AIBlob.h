#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "CriticalSection.h"
#include "GetDataInfo.h"

// One continuous stretch of acquisition, in values counted from the first
// value ever written. end is exclusive; all bits set means "not set".
// Positions count every value since the buffer began, so they are 64-bit in
// both words: 192 kHz x 8 channels passes 2^32 values in under an hour.
struct BlobSegment
{
    static constexpr uint64_t None = std::numeric_limits<uint64_t>::max();
    uint64_t start = None;
    uint64_t end = None;
    uint64_t read = None;
};

// The input sample buffer of a task: interleaved samples in fixed blocks,
// read back in segments, with markers for peeking at the front and reading
// from the back.
//
// One writer thread (a device callback, a capture thread or the clock's
// grab) and one reader (the gateway) use a blob at once, and the sound
// tasks read it without their own lock. So every field other than the block
// contents is touched only under the blob's lock; values are copied outside
// it. The writer fills the block behind the write head and commits what it
// wrote; committed values never move, and only the reader frees blocks.
//
// Positions and the counts derived from them (acquired, available, the
// markers) are uint64_t; sizes of memory (blocks, output buffers, what is
// held) stay size_t.
template <typename T>
class AIBlob
{
public:
    static constexpr uint64_t None = BlobSegment::None;
    // flushdata's count that means every segment.
    static constexpr size_t AllSegments = std::numeric_limits<size_t>::max();
    // getdata's count that sets no limit of its own: the read takes what the
    // output holds. A caller that sized its output by a size query passes it,
    // since that size is no count the caller chose.
    static constexpr size_t AllValues = std::numeric_limits<size_t>::max();

    AIBlob(size_t channels, size_t samplesPerBlock) : AIBlob(channels, samplesPerBlock, 0) {}

    virtual ~AIBlob()
    {
        Guard guard(lock_);
        blocks_.clear();
        segments_.clear();
    }

    AIBlob(const AIBlob&) = delete;
    AIBlob& operator=(const AIBlob&) = delete;

protected:
    // Numbers the first block firstBlock instead of 0, so that positions
    // begin at firstBlock x block size: a derived buffer can continue a count
    // begun elsewhere, and the tests reach positions past 2^32 without
    // writing that many values.
    AIBlob(size_t channels, size_t samplesPerBlock, uint64_t firstBlock)
        // A block of no samples could never be committed full (rates below
        // 10 Hz give 0 samples per 100 ms), so a block holds at least one.
        : nchan_(std::max<size_t>(channels, 1)),
          blockSize_(nchan_ * std::max<size_t>(samplesPerBlock, 1)),
          firstBlock_(firstBlock),
          base_(firstBlock * blockSize_),
          frontMark_(base_),
          frontRead_(base_),
          backMark_(base_),
          backRead_(base_)
    {
        blocks_.push_back(newBlock());
        segments_.emplace_back();
    }

public:
    size_t nchan() const { return nchan_; }
    size_t blocksize() const { return blockSize_; }

    // Where the writer puts its next values, and how many fit before the
    // block ends. Commit at most that many.
    T* writehead(size_t& room)
    {
        Guard guard(lock_);
        room = blockSize_ - writePos_;
        return blocks_.back().get() + writePos_;
    }

    void commit(size_t n)
    {
        if (n == 0)
            return;
        Guard guard(lock_);
        writePos_ += std::min(n, blockSize_ - writePos_);
        if (writePos_ == blockSize_) {
            blocks_.push_back(newBlock());
            writePos_ = 0;
        }
    }

    // Writes n values block by block through the write head.
    void append(const T* data, size_t n)
    {
        while (n > 0) {
            size_t room;
            T* head = writehead(room);
            size_t chunk = std::min(n, room);
            std::memcpy(head, data, chunk * sizeof(T));
            commit(chunk);
            data += chunk;
            n -= chunk;
        }
    }

    // The absolute write position: every value ever committed.
    uint64_t position()
    {
        Guard guard(lock_);
        return writePosition();
    }

    void open_segment(uint64_t pos)
    {
        Guard guard(lock_);
        if (pos == None)
            pos = writePosition();
        pos = std::max(pos, base_); // values below base are gone
        BlobSegment& s = segments_.back();
        s.start = s.read = pos;
        frontMark_ = frontRead_ = backMark_ = backRead_ = pos;
    }

    void close_segment(uint64_t pos)
    {
        Guard guard(lock_);
        if (pos == None)
            pos = writePosition();
        BlobSegment& s = segments_.back();
        s.end = pos;
        if (s.start > pos)
            s.start = pos;
        segments_.emplace_back();
        flushMark_ = 0;
    }

    bool segment_opened()
    {
        Guard guard(lock_);
        return segments_.back().start != None;
    }

    bool segment_closed()
    {
        Guard guard(lock_);
        return segments_.back().end != None;
    }

    size_t segments()
    {
        Guard guard(lock_);
        return segments_.size();
    }

    uint64_t segment_acquired(size_t i)
    {
        Guard guard(lock_);
        return acquiredOf(segmentAt(i), writePosition());
    }

    uint64_t segment_available(size_t i)
    {
        Guard guard(lock_);
        return availableOf(segmentAt(i), writePosition());
    }

    uint64_t acquired()
    {
        Guard guard(lock_);
        uint64_t w = writePosition();
        uint64_t sum = 0;
        for (const BlobSegment& s : segments_)
            sum += acquiredOf(s, w);
        return sum;
    }

    uint64_t available()
    {
        Guard guard(lock_);
        return availableLocked();
    }

    size_t first_unread_segment()
    {
        Guard guard(lock_);
        return firstUnreadLocked();
    }

    // n values wanted (outSize ignored and unlimited when out is null).
    // Segments are separated by one row of NaN, which takes output room but
    // not n. A read that the caller's count stops inside a closed segment
    // drops the rest of it; segments the read did not reach keep their data.
    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info)
    {
        uint64_t avail, p, e;
        size_t i;
        {
            Guard guard(lock_);
            avail = availableLocked();
            i = firstUnreadLocked();
            if (avail == 0 || i >= segments_.size() || segments_[i].read == None)
                return 0;
            p = segments_[i].read;
            e = segments_[i].end;
        }
        // want and room are bounded by n and outSize, so they fit size_t;
        // a size query (no out) has unlimited room.
        size_t want = static_cast<size_t>(std::min<uint64_t>(avail, n));
        size_t room = out ? outSize : std::numeric_limits<size_t>::max();
        uint64_t s = p;

        if (want == 0) {
            if (out)
                finishRead(i, p, false);
            return 0;
        }

        size_t produced = 0;
        bool stretchOpen = true;
        while (want > 0 && room > 0) {
            uint64_t left = (e == None) ? None : (e > p ? e - p : 0);
            size_t chunk = static_cast<size_t>(
                std::min<uint64_t>({blockSize_ - offsetIn(p), left, want, room}));
            if (out)
                copyOut(p, chunk, out + produced);
            produced += chunk;
            want -= chunk;
            room -= chunk;
            p += chunk;

            if (e != None && p >= e) {
                if (info)
                    info->ranges.emplace_back(s / nchan_, p / nchan_);
                if (out)
                    setRead(i, p);
                stretchOpen = false;
                if (want == 0 || room == 0)
                    break;
                // Only segments that hold unread values follow a NaN row.
                if (!nextReadable(i, p, e))
                    break;
                size_t row = std::min(room, nchan_);
                if (out)
                    std::fill_n(out + produced, row, std::numeric_limits<double>::quiet_NaN());
                produced += row;
                room -= row;
                s = p;
                stretchOpen = true;
            }
        }
        if (stretchOpen) {
            if (info)
                info->ranges.emplace_back(s / nchan_, p / nchan_);
            if (out)
                setRead(i, p);
        }
        // The rest of a closed segment goes only when the caller's count or
        // room ended the read inside it. A read that ran out of what was
        // available when it began leaves the rest: a segment the writer
        // closed meanwhile holds values that arrived after the read began.
        // Without a count the room came from a size query, and the writer
        // may have closed the segment since: the rest stays for the next
        // read.
        const bool callerLimited = n != AllValues && (n < avail || room == 0);
        if (out)
            finishRead(i, p, stretchOpen && e != None && p > s && callerLimited);
        return produced;
    }

    // The newest values, oldest first; nothing is marked read.
    size_t peekdata(double* out, size_t n)
    {
        uint64_t w;
        size_t held;
        {
            Guard guard(lock_);
            w = writePosition();
            held = static_cast<size_t>(w - base_);
        }
        if (!out || n == 0)
            return held;
        size_t count = std::min(n, held);
        copyOut(w - count, count, out);
        return count;
    }

    // The newest samples of one channel, oldest first.
    size_t peekchannel(double* out, size_t n, size_t channel)
    {
        uint64_t w;
        size_t held;
        {
            Guard guard(lock_);
            w = writePosition();
            held = static_cast<size_t>((w - base_) / nchan_);
        }
        if (!out || n == 0)
            return held;
        if (channel >= nchan_)
            return 0;
        size_t count = std::min(n, held);
        uint64_t firstSample = w / nchan_ - count;
        for (size_t k = 0; k < count; ++k)
            copyOut((firstSample + k) * nchan_ + channel, 1, out + k);
        return count;
    }

    uint64_t frontmarker()
    {
        Guard guard(lock_);
        frontMark_ = frontRead_ = writePosition();
        return frontMark_;
    }

    uint64_t flushmarker()
    {
        Guard guard(lock_);
        flushMark_ = writePosition();
        return flushMark_;
    }

    uint64_t backmarker()
    {
        Guard guard(lock_);
        backMark_ = writePosition();
        return backMark_;
    }

    // Reads forward from the front read position; returns how far that
    // position was from the front mark before this read (a size query: the
    // values written after it, all of them still held).
    uint64_t peekfront(double* out, size_t n)
    {
        uint64_t from, distance;
        size_t fresh;
        {
            Guard guard(lock_);
            uint64_t w = writePosition();
            from = frontRead_;
            fresh = static_cast<size_t>(w > from ? w - from : 0);
            distance = from > frontMark_ ? from - frontMark_ : 0;
        }
        if (!out || n == 0)
            return fresh;
        size_t count = std::min(n, fresh);
        copyOut(from, count, out);
        Guard guard(lock_);
        frontRead_ = from + count;
        return distance;
    }

    // Reads forward from the back read position up to the back mark, then
    // flushes everything before where it stopped; returns what was held.
    size_t getback(double* out, size_t n)
    {
        uint64_t from;
        size_t held, lastSeen;
        {
            Guard guard(lock_);
            lastSeen = segments_.size() - 1;
            from = backRead_;
            // The back read position never lies below what is held.
            held = static_cast<size_t>(backMark_ > from ? backMark_ - from : 0);
        }
        if (!out || n == 0)
            return held;
        size_t count = std::min(n, held);
        copyOut(from, count, out);
        {
            Guard guard(lock_);
            backRead_ = from + count;
        }
        flushTo(from + count, lastSeen);
        return held;
    }

    // Discards the data of up to nseg segments that had unread data (all of
    // them for AllSegments) and frees the blocks before the last flush point.
    uint64_t flushdata(size_t nseg)
    {
        Guard guard(lock_);
        return flushLocked(nseg, AllSegments, None);
    }

    // The trigger engine's pretrigger check.
    uint64_t since_last_segment()
    {
        Guard guard(lock_);
        uint64_t w = writePosition();
        uint64_t last = segments_.back().end == None ? w : segments_.back().end;
        if (segments_.size() < 2)
            return last;
        uint64_t before = segments_[segments_.size() - 2].end;
        return last > before ? last - before : 0;
    }

    uint64_t segment_start()
    {
        Guard guard(lock_);
        uint64_t start = segments_.back().start;
        return start == None ? 0 : start;
    }

    // Blocks still allocated (the write block included).
    size_t liveblocks()
    {
        Guard guard(lock_);
        return static_cast<size_t>(std::count_if(blocks_.begin(), blocks_.end(),
                                                 [](const std::unique_ptr<T[]>& b) { return b != nullptr; }));
    }

private:
    using Guard = std::lock_guard<CriticalSection>;

    std::unique_ptr<T[]> newBlock() { return std::unique_ptr<T[]>(new T[blockSize_]()); }

    uint64_t writePosition() const { return (firstBlock_ + blocks_.size() - 1) * blockSize_ + writePos_; }

    size_t offsetIn(uint64_t pos) const { return static_cast<size_t>(pos % blockSize_); }

    // The block that holds pos, or null when it has been freed (or never
    // belonged to this buffer).
    const T* blockAt(uint64_t pos) const
    {
        uint64_t block = pos / blockSize_;
        if (block < firstBlock_ || block - firstBlock_ >= blocks_.size())
            return nullptr;
        return blocks_[static_cast<size_t>(block - firstBlock_)].get();
    }

    const BlobSegment& segmentAt(size_t i) const
    {
        return i < segments_.size() ? segments_[i] : segments_.back();
    }

    static uint64_t acquiredOf(const BlobSegment& s, uint64_t w)
    {
        if (s.start == None)
            return 0;
        uint64_t end = s.end == None ? w : s.end;
        return end > s.start ? end - s.start : 0;
    }

    static uint64_t availableOf(const BlobSegment& s, uint64_t w)
    {
        if (s.read == None)
            return 0;
        uint64_t end = s.end == None ? w : s.end;
        return end > s.read ? end - s.read : 0;
    }

    uint64_t availableLocked() const
    {
        uint64_t w = writePosition();
        uint64_t sum = 0;
        for (const BlobSegment& s : segments_)
            sum += availableOf(s, w);
        return sum;
    }

    size_t firstUnreadLocked() const
    {
        for (size_t i = 0; i < segments_.size(); ++i) {
            const BlobSegment& s = segments_[i];
            if (s.end == None || s.read < s.end)
                return i;
        }
        return segments_.size();
    }

    // Moves i to the next segment that holds unread values.
    bool nextReadable(size_t& i, uint64_t& p, uint64_t& e)
    {
        Guard guard(lock_);
        uint64_t w = writePosition();
        for (++i; i < segments_.size(); ++i) {
            if (availableOf(segments_[i], w) > 0) {
                p = segments_[i].read;
                e = segments_[i].end;
                return true;
            }
        }
        return false;
    }

    void setRead(size_t i, uint64_t p)
    {
        Guard guard(lock_);
        if (i < segments_.size())
            segments_[i].read = p;
    }

    // The flush that ends a getdata stopped at p in segment stop: the rest of
    // that segment goes when it was a closed one the read had entered
    // (dropRest); the segments before it are read already, and the ones
    // after it, which the read never reached, keep their data. The flush
    // mark is used up, as by any flush.
    void finishRead(size_t stop, uint64_t p, bool dropRest)
    {
        Guard guard(lock_);
        flushMark_ = 0;
        if (stop >= segments_.size())
            return;
        BlobSegment& seg = segments_[stop];
        uint64_t point = (dropRest && seg.end != None) ? seg.end : p;
        if (seg.read != None && seg.read < point)
            seg.read = point;
        uint64_t f = std::min(point, writePosition());
        for (size_t k = stop + 1; k < segments_.size(); ++k) {
            f = std::min(f, segments_[k].start);
            f = std::min(f, segments_[k].read);
        }
        releaseBelow(f);
    }

    // A read's closing flush: flush mark = p, then every segment flushed.
    // p is passed on directly, since a mark of 0 would read as "no mark".
    // Only the segments the read saw are walked, and the one that was open
    // then is flushed to p even if the writer has closed it meanwhile:
    // values that arrived during the read are not the read's to drop.
    void flushTo(uint64_t p, size_t lastSeen)
    {
        Guard guard(lock_);
        flushLocked(AllSegments, lastSeen, p);
    }

    // lastSeen: the index of the segment that counts as the open one
    // (AllSegments: the last segment); openPoint: its flush point (None: the
    // flush mark, or the write position when no mark is set).
    uint64_t flushLocked(size_t nseg, size_t lastSeen, uint64_t openPoint)
    {
        uint64_t w = writePosition();
        uint64_t dropped = 0;
        size_t counted = 0;
        uint64_t f = None;
        size_t last = std::min(lastSeen, segments_.size() - 1);
        for (size_t i = 0; i <= last; ++i) {
            BlobSegment& s = segments_[i];
            if (nseg != AllSegments && counted >= nseg)
                break;
            uint64_t point;
            if (s.end != None && i < last) {
                point = s.end;
            } else if (openPoint != None) {
                point = openPoint;
                flushMark_ = 0;
            } else if (flushMark_ != 0) {
                point = flushMark_;
                flushMark_ = 0;
            } else {
                point = w;
            }
            if (s.read != None && s.read < point) {
                dropped += point - s.read;
                s.read = point;
                ++counted;
            }
            f = point;
        }
        if (f != None)
            releaseBelow(std::min(f, w));
        return dropped;
    }

    // Frees the blocks wholly before f and moves the markers' read
    // positions up to it.
    void releaseBelow(uint64_t f)
    {
        uint64_t firstKept = std::max(f / blockSize_, firstBlock_);
        for (uint64_t k = firstKept; k-- > firstBlock_;) {
            std::unique_ptr<T[]>& block = blocks_[static_cast<size_t>(k - firstBlock_)];
            if (!block)
                break;
            block.reset();
        }
        base_ = std::max(base_, firstKept * blockSize_);
        if (frontRead_ < f)
            frontMark_ = frontRead_ = f;
        if (backRead_ < f)
            backRead_ = f;
    }

    // Copies count values from absolute position pos, fetching each block's
    // pointer under the lock and copying outside it.
    void copyOut(uint64_t pos, size_t count, double* out)
    {
        while (count > 0) {
            size_t offset = offsetIn(pos);
            size_t chunk = std::min(count, blockSize_ - offset);
            const T* block;
            {
                Guard guard(lock_);
                block = blockAt(pos);
            }
            if (!block) {
                std::fill_n(out, chunk, std::numeric_limits<double>::quiet_NaN());
            } else if constexpr (std::is_same<T, double>::value) {
                // Raw 8-byte sample words must keep every bit.
                std::memcpy(out, block + offset, chunk * sizeof(double));
            } else {
                for (size_t k = 0; k < chunk; ++k)
                    out[k] = static_cast<double>(block[offset + k]);
            }
            out += chunk;
            pos += chunk;
            count -= chunk;
        }
    }

    CriticalSection lock_;
    size_t writePos_ = 0; // within the last block
    const size_t nchan_;
    const size_t blockSize_;
    const uint64_t firstBlock_; // the number of blocks_[0]
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::deque<BlobSegment> segments_;
    uint64_t base_;
    uint64_t flushMark_ = 0;
    uint64_t frontMark_;
    uint64_t frontRead_;
    uint64_t backMark_;
    uint64_t backRead_;
};
