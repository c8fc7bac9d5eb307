/*
 * A scripted analog-input task built on one AIBlob. Tests push rows through properties, or, when
 * clocked, grabSample appends one row per elapsed millisecond. Each read call first runs
 * grabSample(true) so the blob is current, then answers from it. With "FakeFrames" set, the five
 * reading calls skip the blob and answer as a camera through readFrames. lock_ guards all state.
 * grabSample(true) takes lock_ again while its caller already holds it, so these calls rely on
 * lock_ being re-entrant for one thread.
 */
#include "FakeAITask.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

FakeAITask::FakeAITask(uint64_t taskNumber) : AITask(taskNumber), clock_(Timer::Milliseconds) {}

// Stop here, while the members still exist: the clock may be about to
// call grabSample.
FakeAITask::~FakeAITask()
{
    stop();
}

size_t FakeAITask::channels()
{
    // A task with no channels counts as one-channel, so row sizes and divisions by the channel
    // count never use zero.
    return nchan() == 0 ? 1 : nchan();
}

double FakeAITask::rate()
{
    Property p = Setable::get("SampleRate", false);
    return p.numbers.empty() ? 1000.0 : p.scalar();
}

uint64_t FakeAITask::sampleNow()
{
    // The blob counts values, not samples: with 3 channels a position of 12 is sample 4. Before
    // the first start there is no blob, and the answer is 0.
    return blob_ ? blob_->position() / blob_->nchan() : 0;
}

void FakeAITask::start()
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (running_)
        return;
    // The blob is made on the first start and then kept, so what earlier runs stored stays
    // readable after a restart.
    if (!blob_)
        blob_.reset(new AIBlob<double>(channels(), static_cast<size_t>(rate() / 10)));
    blob_->open_segment(AIBlob<double>::None);
    eventmarker("Start", EventLogger::now(), sampleNow(), -1, 0);
    running_ = true;
    logging_ = true;
    // FakeClocked is read only here, so setting it mid-run takes effect at the next start.
    clocked_ = Setable::get("FakeClocked", false).scalar() == 1.0;
    if (clocked_) {
        row_.assign(blob_->nchan(), 0.0);
        clock_.start();
        stored_ = 0;
        startSoftwareTimer(this);
    }
}

void FakeAITask::stop()
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (!running_)
        return;
    if (clocked_) {
        // Leave the clock first, then store the rows due up to this moment, so the segment closed
        // below holds every millisecond of the run.
        stopSoftwareTimer(this);
        grabSample(true);
    }
    blob_->close_segment(AIBlob<double>::None);
    eventmarker("Stop", EventLogger::now(), sampleNow(), -1, 0);
    running_ = false;
    logging_ = false;
}

void FakeAITask::set(const CStringEx& name, Property p)
{
    std::lock_guard<CriticalSection> guard(lock_);
    // FakeData is dropped unless the task is running, and a partial row is cut off: with 2
    // channels, five numbers append four.
    if (name == "FakeData" && blob_ && running_) {
        size_t whole = p.numbers.size() / blob_->nchan() * blob_->nchan();
        blob_->append(p.numbers.data(), whole);
    } else if (name == "FakeClose" && blob_) {
        blob_->close_segment(AIBlob<double>::None);
    } else if (name == "FakeOpen" && blob_) {
        blob_->open_segment(AIBlob<double>::None);
    }
    // Every property, the control ones included, also goes to the base, where cameraMode, rate and
    // the Fake* lookups read it back.
    Setable::set(name, std::move(p));
}

void FakeAITask::flushdata(size_t nseg)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (blob_)
        blob_->flushdata(nseg);
}

void FakeAITask::trigger(size_t)
{
    std::lock_guard<CriticalSection> guard(lock_);
    eventmarker("Trigger", EventLogger::now(), sampleNow(), 0, ++triggers_);
}

size_t FakeAITask::getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (cameraMode())
        return readFrames(out, outSize, reserved);
    grabSample(true);
    if (!blob_)
        return 0;
    // An n of 0 is a size query: it returns the values waiting in the first unread segment.
    if (n == 0) {
        const size_t size = static_cast<size_t>(blob_->segment_available(blob_->first_unread_segment()));
        // A query without a buffer fires the one-shot late append and close after the size was
        // taken, so the next read finds a segment different from the one reported.
        if (!out)
            endSegmentAfterQuery();
        return size;
    }
    size_t produced = blob_->getdata(out, outSize, n, info);
    if (!out)
        endSegmentAfterQuery();
    if (info) {
        info->rate = rate();
        info->trigger = triggerSample;
    }
    return produced;
}

size_t FakeAITask::peekdata(double* out, size_t outSize, void* reserved)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (cameraMode())
        return readFrames(out, outSize, reserved);
    grabSample(true);
    return blob_ ? blob_->peekdata(out, outSize) : 0;
}

uint64_t FakeAITask::samplesAcquired()
{
    std::lock_guard<CriticalSection> guard(lock_);
    grabSample(true);
    return blob_ ? blob_->acquired() / blob_->nchan() : 0;
}

uint64_t FakeAITask::samplesAvailable()
{
    std::lock_guard<CriticalSection> guard(lock_);
    grabSample(true);
    return blob_ ? blob_->available() / blob_->nchan() : 0;
}

uint64_t FakeAITask::flushmarker()
{
    std::lock_guard<CriticalSection> guard(lock_);
    grabSample(true);
    return blob_ ? blob_->flushmarker() : 0;
}

uint64_t FakeAITask::frontmarker()
{
    std::lock_guard<CriticalSection> guard(lock_);
    grabSample(true);
    return blob_ ? blob_->frontmarker() : 0;
}

uint64_t FakeAITask::backmarker()
{
    std::lock_guard<CriticalSection> guard(lock_);
    grabSample(true);
    return blob_ ? blob_->backmarker() : 0;
}

uint64_t FakeAITask::peekfront(double* out, size_t outSize, void* reserved)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (cameraMode())
        return readFrames(out, outSize, reserved);
    grabSample(true);
    return blob_ ? blob_->peekfront(out, outSize) : 0;
}

size_t FakeAITask::getback(double* out, size_t outSize, void* reserved)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (cameraMode())
        return readFrames(out, outSize, reserved);
    grabSample(true);
    return blob_ ? blob_->getback(out, outSize) : 0;
}

// The latest sample, without grabbing; zeros before the first.
size_t FakeAITask::getsample(double* out, size_t outSize, void* reserved)
{
    std::lock_guard<CriticalSection> guard(lock_);
    if (cameraMode())
        return readFrames(out, outSize, reserved);
    const size_t n = channels();
    if (!out)
        return n;
    // Only min(channels, outSize) values are written: 4 channels and an outSize of 2 give the
    // first two and return 2.
    size_t count = std::min(n, outSize);
    // A full row must be stored before one is read; a partial first row gives zeros.
    if (blob_ && blob_->position() >= n) {
        std::vector<double> sample(n);
        blob_->peekdata(sample.data(), n);
        std::copy(sample.begin(), sample.begin() + count, out);
    } else {
        std::fill_n(out, count, 0.0);
    }
    return count;
}

bool FakeAITask::cameraMode()
{
    return !Setable::get("FakeFrames", false).numbers.empty();
}

// Frame k's bytes are (k * 16 + i) & 0xFF, its time 1000 + k.
size_t FakeAITask::readFrames(double* out, size_t count, void* reserved)
{
    // Copied before switchFrames can replace the property, so this call still answers from the
    // current set.
    const std::vector<double> sizes = Setable::get("FakeFrames", false).numbers;
    if (!out || count == 0) {
        switchFrames("FakeFramesAfterQuery");
        return sizes.size();
    }
    const size_t n = std::min(count, sizes.size());
    // Without a times array, each out slot gets frame k's size as the raw bits of a uint64, not as
    // a double value.
    if (!reserved) {
        for (size_t k = 0; k < n; ++k) {
            const uint64_t size = static_cast<uint64_t>(sizes[k]);
            std::memcpy(out + k, &size, sizeof size);
        }
        switchFrames("FakeFramesAfterSizes");
        return n;
    }
    double* times = static_cast<double*>(reserved);
    const bool mjpeg = Setable::get("Format", false).text() == "MJPEG";
    // Uncompressed frames take Width x Height x 2 bytes each, packed back to back over out's
    // memory: with 4 x 2 frames, frame 1 starts at byte 16.
    const size_t frameBytes = static_cast<size_t>(Setable::get("Width", false).scalar() *
                                                  Setable::get("Height", false).scalar() * 2);
    unsigned char* packed = reinterpret_cast<unsigned char*>(out);
    for (size_t k = 0; k < n; ++k) {
        times[k] = 1000.0 + double(k);
        unsigned char* frame = packed + k * frameBytes;
        // For MJPEG, out slot k holds the destination address as uint64 bits, and the frame's
        // length comes from its FakeFrames size.
        if (mjpeg) {
            uint64_t address = 0;
            std::memcpy(&address, out + k, sizeof address);
            frame = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(address));
        }
        const size_t bytes = mjpeg ? static_cast<size_t>(sizes[k]) : frameBytes;
        // A null address skips the frame. Byte 5 of frame 2 is (32 + 5) & 0xFF = 37.
        for (size_t i = 0; frame && i < bytes; ++i)
            frame[i] = static_cast<unsigned char>((k * 16 + i) & 0xFF);
    }
    return n;
}

void FakeAITask::switchFrames(const char* name)
{
    Property next = Setable::get(name, false);
    if (next.numbers.empty())
        return;
    Setable::set("FakeFrames", next);
    Setable::set(name, Property());
}

void FakeAITask::endSegmentAfterQuery()
{
    // Only whole rows are appended. The property is cleared after the close, so the late write
    // happens on one query alone. Callers reach here only with a blob.
    const std::vector<double> late = Setable::get("FakeEndAfterQuery", false).numbers;
    if (late.empty())
        return;
    blob_->append(late.data(), late.size() / blob_->nchan() * blob_->nchan());
    blob_->close_segment(AIBlob<double>::None);
    Setable::set("FakeEndAfterQuery", Property());
}

// The clock only tries the lock; a query grabs with it held.
void FakeAITask::grabSample(bool force)
{
    // A forced grab waits for the lock. The clock's unforced grab gives up while a query holds the
    // lock, and the next grab stores the missed rows.
    if (force) {
        lock_.lock();
    } else if (!lock_.try_lock()) {
        return;
    }
    if (running_ && clocked_ && blob_) {
        // Rows run from 0 to the elapsed count inclusive: at 3 ms elapsed, rows 0 to 3 are due,
        // and every channel of each row holds that row's number.
        const uint64_t due = clock_.elapsed64() + 1;
        while (stored_ < due) {
            std::fill(row_.begin(), row_.end(), static_cast<double>(stored_));
            blob_->append(row_.data(), row_.size());
            ++stored_;
        }
    }
    lock_.unlock();
}
