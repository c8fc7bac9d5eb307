#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// What the TCP peers on 127.0.0.1 share.
namespace loopback {

// A listening TCP socket on 127.0.0.1 at a port the system chooses; throws
// std::runtime_error naming `who` when it cannot.
SOCKET Listen(const char* who, uint16_t& port);

// Whether the socket has something to read within waitMs: servers look at
// their stop flag between waits.
bool Readable(SOCKET s, int waitMs);

// A TCP server on 127.0.0.1 that serves one connection at a time on a
// thread of its own until it goes. Each accepted client goes to the
// handler, which returns when the client has gone or serving() turns
// false; the server then shuts the client's sending side and closes it.
// An owner keeps it as its last member, so that the thread has ended
// before the state the handler uses goes.
class OneClientServer
{
public:
    using Handler = std::function<void(SOCKET client)>;
    // Throws std::runtime_error naming `who` when it cannot listen.
    OneClientServer(const char* who, Handler serveClient);
    ~OneClientServer();
    OneClientServer(const OneClientServer&) = delete;
    OneClientServer& operator=(const OneClientServer&) = delete;

    uint16_t port() const { return port_; }
    uint32_t connections() const { return connections_.load(); }
    // Whether the current client is still to be served.
    bool serving() const { return running_ && !closeRequested_; }
    // Ends the current connection in order (shutdown, then close).
    void closeConnection() { closeRequested_ = true; }

private:
    void serve();

    Handler serveClient_;
    uint16_t port_ = 0;
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<bool> running_{true};
    std::atomic<bool> closeRequested_{false};
    std::atomic<uint32_t> connections_{0};
    std::thread thread_;
};

} // namespace loopback
