#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "AcqcoreApi.h"
#include "GetDataInfo.h"
#include "WebcamFrameLayout.h"
#include "WebcamFramePool.h"

// One frame kept while capturing. Its data is given up once the frame has
// been read (or flushed); the record stays until the next start.
class ACQCORE_API WebcamFrameInfo
{
public:
    WebcamFrameInfo() = default;
    WebcamFrameInfo(const WebcamFrameInfo&) = delete;
    WebcamFrameInfo& operator=(const WebcamFrameInfo&) = delete;
    virtual ~WebcamFrameInfo();

    double time = 0;                 // DirectShow's sample time, in seconds
    std::unique_ptr<uint8_t[]> data; // null once flushed
    uint64_t capacity = 0;           // what data can hold; 0 when not known
    uint32_t bytes = 0;              // as DirectShow delivered them
    // The format the frame was kept under and what its data holds: a frame
    // outlives a change of format, and is read by its own size.
    WebcamFrameLayout layout;
    uint64_t keptBytes = 0;
};

// A webcam task's frames in arrival order, with the markers and read
// positions of its five reading operations. Not thread-safe: the task
// guards it with its lock.
//
// Frames that have not been read are all kept. The buffer of a frame that
// has been read and flushed holds a frame that comes later; of those spare
// buffers, each flush keeps no more than twice the frames kept since the
// flush before, and no more bytes than SpareFrames frames of the newest
// frame's size. A script that reads steadily, a few frames at a time, is
// served without new memory; one that reads a long backlog at once gets
// the backlog's memory back at that read, where a 32-bit process could not
// spare it beside the script's own copy.
//
// Each reading operation is called up to three times: with no output, to
// choose its range of frames and learn their number; with an output of
// 8-byte words and no times, to receive each chosen frame's byte count; and
// with an output and an array of times, to receive the frames. Frames go
// out in the layout of the task's current format: MJPEG frames each to the
// 8-byte address given for it, other formats one after the other into one
// buffer, slotBytes each, every frame cut to its slot and the rest of the
// slot zero-filled.
class ACQCORE_API WebcamFrameStore
{
public:
    // What a flush keeps spare, in frames of the newest frame's size: a
    // script that reads a few frames at a time needs no new memory.
    static constexpr uint64_t SpareFrames = 4;

    enum Operation {
        GetData,
        PeekData,
        GetSample,
        PeekFront,
        GetBack,
        OperationCount
    };

    // How the frames go out: to addresses (MJPEG) or into slots.
    struct Output
    {
        bool addresses = false;
        size_t slotBytes = 0;
    };

    WebcamFrameStore() = default;
    WebcamFrameStore(const WebcamFrameStore&) = delete;
    WebcamFrameStore& operator=(const WebcamFrameStore&) = delete;

    // Empties the store and sets every marker and position to 0 (start).
    void clear();
    void append(std::shared_ptr<WebcamFrameInfo> frame);
    // Keeps a delivered frame in the layout given, in a spare buffer when
    // one fits; false when the frame cannot be kept (a buffer shorter than
    // the layout's rows, or no memory for it).
    bool keep(const WebcamFrameLayout& layout, double time, const uint8_t* buffer, size_t length);

    // One call of an operation. info (getdata only) receives the frames
    // copied as a range.
    uint64_t read(Operation op, void* out, size_t count, double* times, const Output& output,
                  GetDataInfo* info = nullptr);

    uint64_t acquired() const { return frames_.size(); }
    uint64_t available() const { return frames_.size() - readPosition_; }
    uint64_t flushmarker();
    uint64_t frontmarker();
    uint64_t backmarker();
    // Gives up the data of the frames up to the flush marker (every frame when
    // it is 0) and moves the positions past them.
    void flush();

    const std::vector<std::shared_ptr<WebcamFrameInfo>>& frames() const { return frames_; }
    size_t spareBuffers() const { return spares_.spares(); }
    uint64_t spareBytes() const { return spares_.bytes(); }

private:
    struct Range
    {
        uint64_t first = 0;
        uint64_t end = 0;
    };

    Range choose(Operation op) const;
    // The frames a call for count frames covers; throws when they run past
    // the frames held.
    Range selection(Operation op, size_t count) const;
    void writeSizes(const Range& frames, void* out) const;
    void copyFrames(const Range& frames, void* out, double* times, const Output& output) const;

    std::vector<std::shared_ptr<WebcamFrameInfo>> frames_;
    WebcamFramePool spares_;
    uint64_t keptSinceFlush_ = 0;
    uint64_t flushed_ = 0;
    uint64_t flushMarker_ = 0;
    uint64_t frontMarker_ = 0;
    uint64_t frontPosition_ = 0;
    uint64_t backMarker_ = 0;
    uint64_t readPosition_ = 0;
    // Each operation's range, from its last call without an output. Kept
    // per task: a read of one camera never takes another's range.
    Range ranges_[OperationCount];
};
