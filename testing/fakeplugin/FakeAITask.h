#pragma once

#include <memory>
#include <vector>

#include "AIBlob.h"
#include "AITask.h"
#include "CriticalSection.h"
#include "Timer.h"

// An analog-input task that delivers what the test scripts through its
// properties:
//   "FakeData"    numbers appended as interleaved samples (while running)
//   "FakeClose"   closes the current segment; "FakeOpen" opens a new one
//   "FakeEndAfterQuery"
//                 numbers appended, and the segment closed, once after the
//                 next size query of getdata: a writer that ends the segment
//                 between the calls of one read
//   "FakeClocked" 1 before start: the task joins the 1 ms software clock and
//                 stores one sample per elapsed millisecond, every channel
//                 holding the sample's number (catching up like a real one)
//   "SampleRate"  reported in GetDataInfo (default 1000)
//   "FakeFrames"  the byte sizes of camera frames: the five reading
//                 operations then answer as a camera task does (a size
//                 query, the frames' sizes, then the frames and their times;
//                 "Format" "MJPEG" frames go to the addresses given, others
//                 one after the other, "Width" x "Height" x 2 bytes each)
//   "FakeFramesAfterQuery", "FakeFramesAfterSizes"
//                 frame sizes that replace "FakeFrames" once, after the next
//                 size query or frame-size call: a frame set that changes
//                 between the calls of one read
// Without channels the task runs with one.
class FakeAITask : public AITask
{
public:
    explicit FakeAITask(uint64_t taskNumber);
    ~FakeAITask() override;

    void start() override;
    void stop() override;
    void set(const CStringEx& name, Property p) override;

    void flushdata(size_t nseg) override;
    void trigger(size_t value) override;
    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved) override;
    size_t peekdata(double* out, size_t outSize, void* reserved) override;
    uint64_t samplesAcquired() override;
    uint64_t samplesAvailable() override;
    uint64_t flushmarker() override;
    uint64_t frontmarker() override;
    uint64_t backmarker() override;
    uint64_t peekfront(double* out, size_t outSize, void* reserved) override;
    size_t getback(double* out, size_t outSize, void* reserved) override;
    size_t getsample(double* out, size_t outSize, void* reserved) override;
    void grabSample(bool force) override;

private:
    size_t channels();
    double rate();
    uint64_t sampleNow();
    bool cameraMode();
    size_t readFrames(double* out, size_t count, void* reserved);
    void switchFrames(const char* name);
    void endSegmentAfterQuery();

    CriticalSection lock_;
    std::unique_ptr<AIBlob<double>> blob_;
    bool clocked_ = false;
    Timer clock_;
    uint64_t stored_ = 0;
    std::vector<double> row_;
    int triggers_ = 0;
};
