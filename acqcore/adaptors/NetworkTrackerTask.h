#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "TrackerTask.h"

// A tracker task fed by a receive thread that owns its socket (iscan,
// myeye, tomrs, gzx2). The thread runs from attach to detach, whether or not
// the task is started, and keeps the latest values current; it ends by
// closing its socket, which is what logging() reports.
class ACQCORE_API NetworkTrackerTask : public TrackerTask
{
public:
    using TrackerTask::logging;
    // True while a receive thread runs (its socket is open).
    bool logging() const override;

    static constexpr uintptr_t InvalidSocket = ~static_cast<uintptr_t>(0);

protected:
    // owner names the adaptor in failure texts ("DaqISCAN", ...).
    NetworkTrackerTask(TrackerDevice& device, uint64_t number, const char* owner);
    ~NetworkTrackerTask() override;

    void attach_to_server() override;
    void detach_from_server() override;

    // Opens and sets up the tracker's socket; throws daq_error with the
    // failing step, leaving no socket behind.
    virtual uintptr_t open_socket() = 0;
    // The receive loop: runs while keep_running(), on the receive thread.
    // Failures end the thread; they are not reported to the host.
    virtual void update_data() = 0;

    bool keep_running() const { return run.load(); }
    uintptr_t socket_handle() const { return socket.load(); }

    // For update_data: receives from the socket as recv does once data is
    // there, waiting at most timeoutMs (INFINITE: no limit) for it. A detach
    // ends the wait at once. SOCKET_ERROR on a timeout, an error or a
    // detach.
    int receive(char* buffer, int size, DWORD timeoutMs);

private:
    // A manual-reset event, owned.
    class Event
    {
    public:
        Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
        ~Event()
        {
            if (handle_)
                CloseHandle(handle_);
        }
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
        HANDLE get() const { return handle_; }

    private:
        HANDLE handle_;
    };

    void receiveMain();

    const char* owner_;
    std::atomic<uintptr_t> socket;
    std::atomic<bool> run;
    Event wake_;     // set by a detach
    Event readable_; // the socket's data or closing
    std::thread receiver_;
};
