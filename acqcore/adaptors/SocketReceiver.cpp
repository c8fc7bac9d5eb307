#include <winsock2.h>

#include "SocketReceiver.h"

#include <system_error>

#include "daq_error.h"

PendingSocket::~PendingSocket()
{
    if (valid())
        closesocket(static_cast<SOCKET>(s_));
}

SocketReceiver::SocketReceiver(const char* owner) : owner_(owner), socket_(InvalidSocket), run_(false)
{
}

SocketReceiver::~SocketReceiver()
{
    stop();
}

void SocketReceiver::start(uintptr_t s, std::function<void()> loop)
{
    PendingSocket pending(s);
    // A thread that ended on its own (a failure in its loop) is collected
    // before the next one starts.
    if (thread_.joinable())
        thread_.join();
    // The thread waits for the socket's data and for a stop alike: shutting
    // a datagram socket down does not end a receive that is waiting.
    ResetEvent(wake_.get());
    ResetEvent(readable_.get());
    if (!wake_.get() || !readable_.get() ||
        WSAEventSelect(static_cast<SOCKET>(s), readable_.get(), FD_READ | FD_CLOSE) != 0)
        throw daq_error("%s::WSAEventSelect() failed with error: %d", owner_, WSAGetLastError());
    socket_ = pending.release();
    run_ = true;
    try {
        thread_ = std::thread(&SocketReceiver::main, this, std::move(loop));
    } catch (const std::system_error& e) {
        run_ = false;
        closesocket(static_cast<SOCKET>(socket_.load()));
        socket_ = InvalidSocket;
        throw daq_error("%s::CreateThread() failed with error: %d", owner_, e.code().value());
    }
}

void SocketReceiver::stop()
{
    run_ = false;
    SetEvent(wake_.get());
    if (thread_.joinable())
        thread_.join();
}

int SocketReceiver::receive(char* buffer, int size, DWORD timeoutMs)
{
    // A stop comes first: the lower index wins when both are set.
    const HANDLE events[] = {wake_.get(), readable_.get()};
    if (WaitForMultipleObjects(2, events, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1)
        return SOCKET_ERROR;
    // Reset before reading: a receive that leaves data queued signals the
    // event again.
    ResetEvent(readable_.get());
    return recv(static_cast<SOCKET>(socket_.load()), buffer, size, 0);
}

void SocketReceiver::main(const std::function<void()>& loop)
{
    try {
        loop();
    } catch (...) {
        // A failure ends the thread; the host learns of it through connected().
    }
    closesocket(static_cast<SOCKET>(socket_.load()));
    socket_ = InvalidSocket;
}
