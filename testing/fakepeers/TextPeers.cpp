#include <winsock2.h>

#include "TextPeers.h"

#include <stdexcept>

namespace {

// Whether the socket has something to read within 50 ms: the server looks
// at its stop flag between waits.
bool Readable(SOCKET s)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {0, 50000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

} // namespace

TcpTextServer::TcpTextServer()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("TcpTextServer: WSAStartup failed");
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("TcpTextServer: socket failed");
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        closesocket(s);
        throw std::runtime_error("TcpTextServer: cannot listen");
    }
    listener_ = static_cast<uintptr_t>(s);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread(&TcpTextServer::serve, this);
}

TcpTextServer::~TcpTextServer()
{
    running_ = false;
    thread_.join();
    closesocket(static_cast<SOCKET>(listener_));
    WSACleanup();
}

void TcpTextServer::setReply(const std::string& text)
{
    std::lock_guard<std::mutex> guard(mutex_);
    reply_ = text;
}

void TcpTextServer::serve()
{
    while (running_) {
        if (!Readable(static_cast<SOCKET>(listener_)))
            continue;
        SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        ++connections_;
        closeRequested_ = false;
        serveClient(static_cast<uintptr_t>(client));
    }
}

void TcpTextServer::serveClient(uintptr_t handle)
{
    const SOCKET client = static_cast<SOCKET>(handle);
    std::string pending;
    while (running_ && !closeRequested_) {
        if (!Readable(client))
            continue;
        char bytes[512];
        int got = recv(client, bytes, sizeof bytes, 0);
        if (got <= 0)
            break; // the task went
        pending.append(bytes, static_cast<size_t>(got));
        // Requests may arrive run together: each "ok" gets its answer.
        size_t at;
        while ((at = pending.find("ok")) != std::string::npos) {
            pending.erase(0, at + 2);
            ++requests_;
            if (silent_)
                continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                reply = reply_;
            }
            send(client, reply.data(), static_cast<int>(reply.size()), 0);
        }
    }
    shutdown(client, SD_SEND);
    closesocket(client);
}
