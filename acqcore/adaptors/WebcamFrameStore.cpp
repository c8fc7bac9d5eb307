/*
 * Keeps webcam frames in arrival order and serves the task's reading operations from them. keep
 * converts a delivered buffer into a pooled buffer and appends a frame record. read first chooses
 * and remembers a range for each operation, then writes byte counts or copies the frames; getdata
 * and getback then flush what they read. flush hands the data of frames already read back to the
 * pool for later frames, and moves every position at least past the flushed frames.
 */
#include "WebcamFrameStore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Raised as std::out_of_range when a requested count runs past the chosen range or the frames
// held.
[[noreturn]] void BadSubscript()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

} // namespace

WebcamFrameInfo::~WebcamFrameInfo() = default;

void WebcamFrameStore::clear()
{
    frames_.clear();
    keptSinceFlush_ = 0;
    flushed_ = flushMarker_ = frontMarker_ = frontPosition_ = backMarker_ = readPosition_ = 0;
}

void WebcamFrameStore::append(std::shared_ptr<WebcamFrameInfo> frame)
{
    frames_.push_back(std::move(frame));
    // Counts the frames kept since the last flush; flush keeps at most twice this many spares.
    ++keptSinceFlush_;
}

bool WebcamFrameStore::keep(const WebcamFrameLayout& layout, double time, const uint8_t* buffer, size_t length)
{
    // Checked before taking a buffer, so a short buffer or a frame too large for the process costs
    // no allocation.
    if (!layout.keepable(length))
        return false;
    const uint64_t bytes = layout.keptBytes(length);
    WebcamFramePool::Buffer kept = spares_.take(bytes);
    if (!kept.bytes)
        return false;
    layout.keepInto(buffer, length, kept.bytes.get());
    auto frame = std::make_shared<WebcamFrameInfo>();
    frame->time = time;
    frame->data = std::move(kept.bytes);
    frame->capacity = kept.capacity;
    // bytes records the delivered length; keptBytes is what data holds, and it is what writeSizes
    // and copyFrames use.
    frame->bytes = uint32_t(length);
    frame->layout = layout;
    frame->keptBytes = bytes;
    append(std::move(frame));
    return true;
}

WebcamFrameStore::Range WebcamFrameStore::choose(Operation op) const
{
    const uint64_t size = frames_.size();
    switch (op) {
    case GetData:
        // Every frame from the read position on, that is everything not yet read.
        return {std::min(readPosition_, size), size};
    case PeekData:
        return {std::min(flushed_, size), size};
    case GetSample:
        // The newest frame, unless it has been flushed.
        if (size > 0 && size - 1 >= flushed_)
            return {size - 1, size};
        return {size, size};
    case PeekFront:
        return {std::min(frontPosition_, size), size};
    case GetBack:
        // From the read position up to the back marker; a marker behind the read position gives an
        // empty range.
        return {readPosition_, std::max(backMarker_, readPosition_)};
    default:
        return {size, size};
    }
}

WebcamFrameStore::Range WebcamFrameStore::selection(Operation op, size_t count) const
{
    // Uses the range chosen by this operation's last call without an output, so count is measured
    // against that range, not against frames that arrived since.
    const Range& range = ranges_[op];
    Range chosen;
    if (op == PeekData || op == GetSample) {
        // The newest count frames of the range.
        if (count > range.end)
            BadSubscript();
        // The newest count frames of the remembered range: range [3, 10) with count 4 gives frames
        // 6 to 9.
        chosen = {range.end - count, range.end};
    } else {
        // count frames from the range's start; only the frames held bound the end.
        chosen = {range.first, range.first + count};
    }
    // The second test catches first + count wrapping around.
    if (chosen.end > frames_.size() || chosen.end < chosen.first)
        BadSubscript();
    return chosen;
}

void WebcamFrameStore::writeSizes(const Range& chosen, void* out) const
{
    uint8_t* slots = static_cast<uint8_t*>(out);
    for (uint64_t i = chosen.first; i < chosen.end; ++i, slots += sizeof(uint64_t)) {
        const WebcamFrameInfo& frame = *frames_[size_t(i)];
        // A flushed frame, whose data is null, reports 0 bytes.
        const uint64_t bytes = frame.data ? frame.keptBytes : 0;
        std::memcpy(slots, &bytes, sizeof bytes);
    }
}

void WebcamFrameStore::copyFrames(const Range& chosen, void* out, double* times, const Output& output) const
{
    uint8_t* base = static_cast<uint8_t*>(out);
    size_t k = 0;
    for (uint64_t i = chosen.first; i < chosen.end; ++i, ++k) {
        const WebcamFrameInfo& frame = *frames_[size_t(i)];
        times[k] = frame.time;
        const uint8_t* data = frame.data.get();
        if (output.addresses) {
            // 8-byte slots in both words: the caller's array is of uint64.
            uint64_t address = 0;
            std::memcpy(&address, base + k * sizeof(uint64_t), sizeof address);
            if (data && address)
                std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), data, size_t(frame.keptBytes));
            continue;
        }
        uint8_t* slot = base + k * output.slotBytes;
        const size_t copied = data ? size_t(std::min<uint64_t>(frame.keptBytes, output.slotBytes)) : 0;
        if (copied)
            std::memcpy(slot, data, copied);
        // The rest of the slot is zeroed, so a flushed frame gives an all-zero slot.
        std::memset(slot + copied, 0, output.slotBytes - copied);
    }
}

uint64_t WebcamFrameStore::read(Operation op, void* out, size_t count, double* times, const Output& output,
                                GetDataInfo* info)
{
    // First call of an operation: only chooses and stores its range, then returns how many frames
    // it holds.
    if (!out || count == 0) {
        ranges_[op] = choose(op);
        return ranges_[op].end - ranges_[op].first;
    }
    const Range chosen = selection(op, count);
    if (info)
        info->ranges.emplace_back(chosen.first, chosen.end);
    // Second call: with no times, out is an array of 8-byte byte counts, one per chosen frame.
    if (!times) {
        writeSizes(chosen, out);
        return count;
    }
    copyFrames(chosen, out, times, output);

    switch (op) {
    case GetData:
        // GetData flushes exactly the frames it copied; flush then moves the read position to
        // chosen.end.
        flushMarker_ = chosen.end;
        flush();
        return count;
    case PeekFront: {
        // Returns how far the front position had run past the front marker before this call, then
        // moves the position to the end of what was copied.
        const uint64_t fromMarker = frontPosition_ - frontMarker_;
        frontPosition_ = chosen.end;
        return fromMarker;
    }
    case GetBack:
        // GetBack sets the read position itself, then flushes the data up to it.
        readPosition_ = flushMarker_ = chosen.end;
        flush();
        return count;
    default:
        return count;
    }
}

uint64_t WebcamFrameStore::flushmarker()
{
    return flushMarker_ = frames_.size();
}

uint64_t WebcamFrameStore::frontmarker()
{
    return frontMarker_ = frontPosition_ = frames_.size();
}

uint64_t WebcamFrameStore::backmarker()
{
    return backMarker_ = frames_.size();
}

void WebcamFrameStore::flush()
{
    // A flush marker of 0 flushes every frame; a marker past the frames held is clipped to their
    // number.
    const uint64_t end = std::min<uint64_t>(flushMarker_ ? flushMarker_ : frames_.size(), frames_.size());
    flushMarker_ = 0;
    // The reads flush after their copies are made: a buffer given back here
    // may take the next frame.
    for (uint64_t i = flushed_; i < end; ++i) {
        WebcamFrameInfo& frame = *frames_[size_t(i)];
        spares_.give({std::move(frame.data), frame.capacity});
        frame.capacity = 0;
    }
    // For example, three 614400-byte frames kept since the last flush leave at most 6 spares and
    // 2457600 bytes.
    const uint64_t frameBytes = frames_.empty() ? 0 : frames_.back()->keptBytes;
    spares_.trim(size_t(2 * keptSinceFlush_), SpareFrames * frameBytes);
    keptSinceFlush_ = 0;
    // max keeps positions from moving back when the marker lies before frames flushed earlier.
    flushed_ = std::max(flushed_, end);
    frontMarker_ = std::max(frontMarker_, end);
    frontPosition_ = std::max(frontPosition_, end);
    readPosition_ = std::max(readPosition_, end);
}
