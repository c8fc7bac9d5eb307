/*
 * Loopback helpers shared by the fake peers. Listen opens a listening socket on a port the system
 * chooses, Readable polls a socket with a timeout, and OneClientServer runs an accept loop on its
 * own thread that hands each client to a handler in turn.
 */
#include "LoopbackSockets.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace loopback {

SOCKET Listen(const char* who, uint16_t& port)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error(std::string(who) + ": socket failed");
    sockaddr_in a = {};
    // a is zeroed, so sin_port is 0 and the system picks the port that getsockname then reports.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        closesocket(s);
        throw std::runtime_error(std::string(who) + ": cannot listen");
    }
    port = ntohs(a.sin_port);
    return s;
}

bool Readable(SOCKET s, int waitMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits the milliseconds into seconds and microseconds: 1500 gives {1, 500000}.
    timeval wait = {waitMs / 1000, (waitMs % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

OneClientServer::OneClientServer(const char* who, Handler serveClient) : serveClient_(std::move(serveClient))
{
    // Each server pairs its own WSAStartup with a WSACleanup, in the destructor or when Listen
    // throws.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error(std::string(who) + ": WSAStartup failed");
    try {
        listener_ = Listen(who, port_);
    } catch (...) {
        WSACleanup();
        throw;
    }
    thread_ = std::thread(&OneClientServer::serve, this);
}

OneClientServer::~OneClientServer()
{
    // serve() notices within one 50 ms poll, but the join also waits for the handler to return.
    running_ = false;
    thread_.join();
    closesocket(listener_);
    WSACleanup();
}

void OneClientServer::serve()
{
    while (running_) {
        if (!Readable(listener_, 50))
            continue;
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        ++connections_;
        // Reset per client, so a closeConnection meant for the previous client does not end the
        // next one.
        closeRequested_ = false;
        serveClient_(client);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

} // namespace loopback
