#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "AcqcoreApi.h"

// A socket and the thread that receives on it, for the tasks fed over the
// network (the eye trackers, the network joysticks). The thread runs from
// start to stop, whether or not its task is started; it ends by closing its
// socket, which is what connected() reports. stop() wakes a thread waiting
// for data and joins it, so it never waits out a silent peer.
class ACQCORE_API SocketReceiver
{
public:
    static constexpr uintptr_t InvalidSocket = ~static_cast<uintptr_t>(0);

    // owner names the task in failure texts ("DaqISCAN", "JoyTask").
    explicit SocketReceiver(const char* owner);
    ~SocketReceiver();
    SocketReceiver(const SocketReceiver&) = delete;
    SocketReceiver& operator=(const SocketReceiver&) = delete;

    // Hands the socket to a new thread running loop(), which should go on
    // while keep_running(). Failures close the socket and throw daq_error
    // ("<owner>::CreateThread() failed with error: %d", ...).
    void start(uintptr_t socket, std::function<void()> loop);
    // Clears the run flag, wakes the thread and joins it.
    void stop();

    bool connected() const { return socket_.load() != InvalidSocket; }
    bool keep_running() const { return run_.load(); }
    uintptr_t socket() const { return socket_.load(); }

    // For the loop: receives as recv does once data is there, waiting at
    // most timeoutMs (INFINITE: no limit) for it. A stop ends the wait at
    // once. SOCKET_ERROR on a timeout, an error or a stop; 0 when the peer
    // closed the connection.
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

    void main(const std::function<void()>& loop);

    const char* owner_;
    std::atomic<uintptr_t> socket_;
    std::atomic<bool> run_;
    Event wake_;     // set by a stop
    Event readable_; // the socket's data or closing
    std::thread thread_;
};

// Closes a socket that set-up has not handed over yet.
class ACQCORE_API PendingSocket
{
public:
    explicit PendingSocket(uintptr_t s) : s_(s) {}
    ~PendingSocket();
    PendingSocket(const PendingSocket&) = delete;
    PendingSocket& operator=(const PendingSocket&) = delete;

    uintptr_t get() const { return s_; }
    bool valid() const { return s_ != SocketReceiver::InvalidSocket; }
    uintptr_t release()
    {
        uintptr_t s = s_;
        s_ = SocketReceiver::InvalidSocket;
        return s;
    }

private:
    uintptr_t s_;
};
