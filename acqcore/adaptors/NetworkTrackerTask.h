#pragma once

#include <windows.h>

#include <cstdint>

#include "SocketReceiver.h"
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

    static constexpr uintptr_t InvalidSocket = SocketReceiver::InvalidSocket;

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
    // It ends early only when the connection is lost; the thread then
    // closes its socket, which the host sees as logging() turning false,
    // and the next start attaches again.
    virtual void update_data() = 0;

    bool keep_running() const { return receiver_.keep_running(); }
    uintptr_t socket_handle() const { return receiver_.socket(); }

    // For update_data: see SocketReceiver::receive.
    int receive(char* buffer, int size, DWORD timeoutMs) { return receiver_.receive(buffer, size, timeoutMs); }
    // For the loop of a TCP tracker: waits for the server's next bytes,
    // without a limit unless one is given, but a detach ends the wait at
    // once, so a silent server never holds one. The count received; 0 when
    // the wait ended without data (a detach, or the limit); -1 when the
    // connection is gone (the server closed it, or it broke) and the loop
    // should end.
    int receive_stream(char* buffer, int size, DWORD timeoutMs = INFINITE);

private:
    SocketReceiver receiver_;
};
