/*
 * Feeds an Oculant task from the relay. Attaching lists the task with the dispatcher, first
 * starting a client and waiting up to a second for it when none is attached; detaching unlists it.
 * Each eye-data notification then reads, for every channel, the value its source type and eye
 * select and stores it as that channel's latest value. logging reports whether the dispatcher
 * currently lists the task.
 */
#include "OculantTask.h"

#include <windows.h>

#include <chrono>
#include <mutex>

#include "GZX_Relay.h"
#include "OculantClientStart.h"
#include "OculantDispatcher.h"
#include "daq_error.h"

namespace {

// The value that a source type selects for one eye; false for a type that
// names none (the channel keeps its value).
bool ReadSource(int type, int eye, float& value)
{
    using PointGetter = int (*)(int, GZX_RealPoint*);
    using ValueGetter = int (*)(int, double*);
    static const PointGetter points[] = {GZX_GetGazePoint2,  GZX_GetGazePointSmoothed2, GZX_GetGazePointCorrected2,
                                         GZX_GetGazeAngle2,  GZX_GetGazeAngleSmoothed2, GZX_GetGazeAngleCorrected2,
                                         GZX_GetPupilSize2,  GZX_GetComponentVelocity2};
    static const ValueGetter values[] = {GZX_GetPupilAngle2, GZX_GetPupilAspectRatio2, GZX_GetTotalVelocity2,
                                         GZX_GetTorsion2,    GZX_GetDrift2,            GZX_GetFixationSeconds2};
    // Types 2 to 9 take x and types 10 to 17 take y of the same eight getters: type 11 uses index
    // 1, GZX_GetGazePointSmoothed2, and takes its y.
    if (type >= 2 && type <= 17) {
        GZX_RealPoint p{};
        points[(type - 2) % 8](eye, &p);
        value = type <= 9 ? p.x : p.y;
        return true;
    }
    // Types 18 to 23 index the scalar getters from 0, so type 20 uses GZX_GetTotalVelocity2.
    if (type >= 18 && type <= 23) {
        double v = 0;
        values[type - 18](eye, &v);
        value = static_cast<float>(v);
        return true;
    }
    if (type == 24) {
        int quality = 0;
        GZX_GetDataQuality2(eye, &quality);
        value = static_cast<float>(quality);
        return true;
    }
    // Types below 2 or above 24 read nothing.
    return false;
}

} // namespace

OculantTask::OculantTask(TrackerDevice& device, uint64_t number)
    : TrackerTask(device, number), clientPath(oculant_client_start::ClientPath())
{
}

OculantTask::~OculantTask()
{
    shutdown();
}

bool OculantTask::logging() const
{
    return OculantDispatcher::Instance().listed(this);
}

bool OculantTask::reattach_due()
{
    // Reattachment is due only when updated reports all three properties, not just one of them.
    return updated("IP_address") && updated("Source") && updated("Port");
}

void OculantTask::set_source(const Property& value)
{
    set_eye_source(value, 1);
}

void OculantTask::attach_to_server()
{
    // A client already attached to the tracker feeds the relay.
    if (GZX_GetStatus(GZX_STATUS_DistributorAttached) >= 1) {
        OculantDispatcher::Instance().list(this);
        return;
    }
    std::string port = get("Port", true).text();
    std::string address = get("IP_address", true).text();
    oculant_client_start::Start(clientPath, address, port);
    // The client gets one second to attach, polled every millisecond; on time-out a daq_error is
    // raised and the task stays unlisted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (GZX_GetStatus(GZX_STATUS_DistributorAttached) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            throw daq_error("AcqOculant::Cannot connect to the Oculant server.");
        Sleep(1);
    }
    // PacketCount restarts only on the path where this task started the client.
    PacketCount = 0;
    OculantDispatcher::Instance().list(this);
}

void OculantTask::detach_from_server()
{
    OculantDispatcher::Instance().unlist(this);
}

void OculantTask::update_data(int kind, int, int) noexcept
{
    if (kind != GZX_MSG_EyeData)
        return;
    // The count is taken before the lock is tried, so PacketCount includes notifications whose
    // values were skipped.
    ++PacketCount;
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // the host holds the task: these values are skipped
    for (size_t i = 0; i < ids.size(); ++i) {
        float value = 0;
        // Any eye other than 1 reads eye 0; a source that reads nothing keeps the channel's
        // previous value.
        if (ReadSource(ids[i], eye_of(i) == 1 ? 1 : 0, value))
            store_latest(i, value);
    }
}
