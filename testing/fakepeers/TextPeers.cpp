#include <winsock2.h>

#include "TextPeers.h"

#include <stdexcept>

#include "LoopbackSockets.h"

namespace {

bool Readable(SOCKET s)
{
    return loopback::Readable(s, 50);
}

} // namespace

TcpTextServer::TcpTextServer()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("TcpTextServer: WSAStartup failed");
    listener_ = static_cast<uintptr_t>(loopback::Listen("TcpTextServer", port_));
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
