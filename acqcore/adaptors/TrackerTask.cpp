#include "TrackerTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "SourceMatrix.h"
#include "Truncation.h"
#include "daq_error.h"

TrackerTask::TrackerTask(TrackerDevice& device, uint64_t number)
    : BufferedTask<float>(number), tracker(device), PacketCount(0)
{
    double rate = 1000;
    if (rate < device.MinSampleRate || rate > device.MaxSampleRate)
        rate = device.MaxSampleRate;
    // Stored as the task's own set would store it; nothing is attached yet,
    // so the set's later steps have nothing to do.
    Setable::set("SampleRate", Property("SampleRate", rate));
}

TrackerTask::~TrackerTask()
{
    // The derived destructor has stopped the task already; this only keeps
    // the clock from ever holding a pointer to a task being destroyed.
    TrackerTask::stop();
}

void TrackerTask::shutdown()
{
    stop();
    detach_from_server();
}

bool TrackerTask::ValidSampleRate(double rate)
{
    // 1000 / rate must be whole; a rate of 0, a negative or a fractional one
    // would also give a whole quotient and an unusable period, and an
    // infinite one a period of 0.
    if (!(rate >= 1 && rate <= 1000) || rate != std::floor(rate))
        return false;
    return 1000 % static_cast<int>(rate) == 0;
}

void TrackerTask::start()
{
    // Connected first: a failure leaves the task as it was, not running and
    // off the clock.
    attach_to_server();

    // The flag and the buffer change under the lock: the clock reads both
    // there, and a second start without a stop finds it still writing into
    // the old buffer.
    std::lock_guard<CriticalSection> guard(lock);
    running(true);
    buffer.reset();
    double rate = Setable::get("SampleRate", true).scalar();
    if (!ValidSampleRate(rate))
        rate = 1000; // only valid rates are ever stored
    grid.restart(static_cast<uint64_t>(1000 / rate));
    buffer = std::make_unique<AIBlob<float>>(nchan(), static_cast<size_t>(rate * 0.1));
    buffer->open_segment(AIBlob<float>::None);
    startSoftwareTimer(this);
    clock.start();
}

void TrackerTask::grabLocked()
{
    if (!running() || !buffer)
        return;
    uint64_t now = clock.elapsed64();
    if (grid.ticks >= now)
        return;
    poll_latest();
    const size_t width = latest.size();
    if (width == 0 || width != buffer->nchan()) {
        // No channel to store (the buffer was made for none): time passes.
        grid.advance(now, [] {});
        return;
    }
    size_t room = 0;
    float* head = buffer->writehead(room);
    size_t pending = 0;
    grid.advance(now, [&] {
        if (room < width) {
            // Rows never straddle blocks: a block holds whole samples.
            buffer->commit(pending);
            pending = 0;
            head = buffer->writehead(room);
        }
        std::memcpy(head, latest.data(), width * sizeof(float));
        head += width;
        room -= width;
        pending += width;
    });
    buffer->commit(pending);
}

void TrackerTask::poll_latest() {}

size_t TrackerTask::getsample(double* out, size_t outSize, void*)
{
    std::lock_guard<CriticalSection> guard(lock);
    poll_latest();
    size_t count = std::min(outSize, latest.size());
    if (out) {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<double>(latest[i]);
    }
    return count;
}

void TrackerTask::set(const CStringEx& name, Property value)
{
    // PacketCount is the receive thread's count; get answers it, nothing
    // stores it.
    if (name == "PacketCount")
        throw daq_error("%s: Property is read-only.", name.c_str());
    auto stored = properties.find(name);
    if (stored != properties.end() && stored->second == value)
        return;
    if (running())
        throw daq_error("%s: Property can not be set while Running is set to 'On'.", name.c_str());
    if (name == "SampleRate" && !ValidSampleRate(value.scalar()))
        throw daq_error("The sample rate of this device has to be a divisor of 1000.");
    if (name == "Source")
        set_source(value);
    set_tracker_property(name, value);
    Setable::set(name, std::move(value));
    if (reattach_due()) {
        detach_from_server();
        attach_to_server();
    }
}

void TrackerTask::set_tracker_property(const CStringEx&, const Property&) {}

Property TrackerTask::get(const CStringEx& name, bool clear)
{
    if (name == "PacketCount")
        return Property(name, static_cast<double>(PacketCount.load()));
    return Setable::get(name, clear);
}

void TrackerTask::set_code_source(const Property& value, int idOffset)
{
    SourceMatrix source(value, 3);
    std::lock_guard<CriticalSection> guard(lock);
    clearChannelsLocked();
    for (size_t r = 0; r < source.rows(); ++r) {
        int code = acqcore_numbers::truncate_to_int32(source.at(r, 0));
        if (code == 1)
            continue; // a row that is not in use
        int id = code == std::numeric_limits<int>::min() ? code : code - idOffset;
        addChannelLocked(0, id, static_cast<float>(source.at(r, 1)), static_cast<float>(source.at(r, 2)));
    }
    // Every value starts at 0, as a new Source promises.
    latest.assign(nchan(), 0.0f);
}

void TrackerTask::set_eye_source(const Property& value, int maxEye)
{
    SourceMatrix source(value, 4);
    std::lock_guard<CriticalSection> guard(lock);
    clearChannelsLocked();
    buffer.reset();
    for (size_t r = 0; r < source.rows(); ++r) {
        int type = acqcore_numbers::truncate_to_int32(source.at(r, 1));
        if (type == 1)
            continue; // a row that is not in use
        int eye = std::min(std::max(acqcore_numbers::truncate_to_int32(source.at(r, 0)), 0), maxEye);
        addChannelLocked(eye, type, static_cast<float>(source.at(r, 2)), static_cast<float>(source.at(r, 3)));
    }
    latest.assign(nchan(), 0.0f);
}

void TrackerTask::refuseWhileRunning(const char* operation)
{
    if (running())
        throw daq_error("TrackerTask::%s: Channels can not be changed while Running is set to 'On'.", operation);
}

void TrackerTask::addchannel(int id, float low, float high)
{
    std::lock_guard<CriticalSection> guard(lock);
    refuseWhileRunning("addchannel");
    addChannelLocked(0, id, low, high);
}

void TrackerTask::addchannel(int eye, int type, float a, float b)
{
    std::lock_guard<CriticalSection> guard(lock);
    refuseWhileRunning("addchannel");
    addChannelLocked(eye, type, a, b);
}

void TrackerTask::clearchannels()
{
    std::lock_guard<CriticalSection> guard(lock);
    refuseWhileRunning("clearchannels");
    clearChannelsLocked();
}

// The receive thread and the clock read the channel list and the latest
// values under the lock, so both change together here, and a reallocation
// can never be read after it is freed.
void TrackerTask::clearChannelsLocked()
{
    AnalogChannels::clearchannels();
    latest.clear();
    eyes.clear();
}

void TrackerTask::addChannelLocked(int eye, int id, float low, float high)
{
    buffer.reset(); // new channels: the last run's data no longer fit
    AnalogChannels::addchannel(id, low, high);
    latest.push_back(0.0f);
    eyes.push_back(eye);
}

void TrackerTask::store_latest(size_t i, float raw)
{
    if (i < latest.size() && i < lo.size() && i < hi.size())
        latest[i] = (raw - lo[i]) * hi[i];
}
