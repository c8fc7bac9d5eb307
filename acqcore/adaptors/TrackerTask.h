#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BufferedTask.h"
#include "TrackerDevice.h"

// The task of every eye tracker that hands us its newest values: the
// network trackers (iscan, myeye, tomrs, gzx2) and the SDK trackers of the
// plug-ins. Something (a receive thread, a callback) keeps one latest value
// per channel current; the 1 ms software clock copies those values into a
// sample buffer at the task's rate.
//
// Threads: the host's thread configures, starts, stops and queries; the
// clock calls grabSample(false); the feeder updates the latest values. The
// task lock guards the channel list, the latest values and the buffer
// pointer. The clock and the feeder only try it, so neither ever waits for
// the host; the host's queries enter it and grab first.
//
// A derived task's own destructor must call shutdown(): the clock and the
// feeder call into the derived parts, which are gone by the time this
// class's destructor runs.
class ACQCORE_API TrackerTask : public BufferedTask<float>
{
public:
    TrackerTask(const TrackerTask&) = delete;
    TrackerTask& operator=(const TrackerTask&) = delete;
    ~TrackerTask() override;

    void start() override;

    size_t getsample(double* out, size_t outSize, void* reserved) override;

    void set(const CStringEx& name, Property value) override;
    Property get(const CStringEx& name, bool clear) override;

    // The gateway edits the channels through these as well as through
    // Source. Under the lock, with one latest value and one eye per
    // channel; refused while running. Adding a channel discards the last
    // run's samples, which no longer match the channels. A channel added
    // without an eye reads eye 0.
    void addchannel(int id, float lo, float hi) override;
    void clearchannels() override;
    // A channel of the trackers that report two eyes (gzx2 and the SDK
    // trackers): the eye, the source type (its id), a and b.
    void addchannel(int eye, int type, float a, float b);

    // Whole rates from 1 to 1000 Hz that divide 1000.
    static bool ValidSampleRate(double rate);

protected:
    TrackerTask(TrackerDevice& device, uint64_t number);

    // Opens the connection to the tracker and starts feeding the latest
    // values; does nothing while already attached. Throws daq_error.
    virtual void attach_to_server() = 0;
    virtual void detach_from_server() = 0;
    // Whether the properties that a connection needs are all marked updated.
    virtual bool reattach_due() = 0;
    // Rebuilds the channel list from a Source value (called unlocked).
    virtual void set_source(const Property& value) = 0;
    // Takes a tracker's own property before it is stored.
    virtual void set_tracker_property(const CStringEx& name, const Property& value);

    // The Source layout of iscan and tomrs: rows [code, a, b] read column
    // after column; code 1 marks an unused row; the channel id is code minus
    // idOffset. Takes the lock.
    void set_code_source(const Property& value, int idOffset);
    // The Source layout of the two-eye trackers: rows [eye, type, a, b];
    // type 1 marks an unused row; the eye is truncated and clamped to
    // 0..maxEye. Every such Source discards the last run's samples, also
    // one whose rows are all unused. Takes the lock.
    void set_eye_source(const Property& value, int maxEye);

    // The tracker's newest values into the latest values, for a tracker
    // that is polled rather than feeding them itself. Called under the lock
    // by the clock's grab once per new millisecond due, before it stores
    // the samples, and by getsample before it copies. Does nothing here.
    virtual void poll_latest();

    // Stops the task and detaches; the most derived destructor calls it.
    void shutdown();

    // For the feeder, under the lock: the latest value of channel i, as
    // (raw - a) * b in float.
    void store_latest(size_t i, float raw);
    // For the feeder, under the lock: the eye of channel i (0 for a channel
    // that names none).
    int eye_of(size_t i) const { return i < eyes.size() ? eyes[i] : 0; }

    void grabLocked() override;

    TrackerDevice& tracker;
    std::vector<float> latest;
    std::atomic<uint64_t> PacketCount;

private:
    // All under the lock.
    void clearChannelsLocked();
    void addChannelLocked(int eye, int id, float lo, float hi);
    void refuseWhileRunning(const char* operation);

    // One per channel, in step with the channel list and the latest values.
    std::vector<int> eyes;
};
