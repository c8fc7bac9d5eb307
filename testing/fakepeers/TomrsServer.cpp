#include "TomrsServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "LoopbackSockets.h"

namespace {

// The command's type attribute: what the reply table is keyed by.
std::string TypeOf(const std::string& command)
{
    const std::string key = "type=\"";
    const size_t at = command.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size();
    return command.substr(start, command.find('"', start) - start);
}

} // namespace

TomrsServer::TomrsServer()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("TomrsServer: WSAStartup failed");
    listener_ = static_cast<uintptr_t>(loopback::Listen("TomrsServer", port_));
    thread_ = std::thread(&TomrsServer::serve, this);
}

TomrsServer::~TomrsServer()
{
    running_ = false;
    thread_.join();
    closesocket(static_cast<SOCKET>(listener_));
    WSACleanup();
}

void TomrsServer::setReply(const std::string& type, const std::string& reply)
{
    std::lock_guard<std::mutex> guard(mutex_);
    replies_[type] = reply;
}

std::vector<std::string> TomrsServer::commands() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return commands_;
}

bool TomrsServer::waitForCommand(const std::string& text, size_t count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            const size_t seen = static_cast<size_t>(std::count_if(
                commands_.begin(), commands_.end(),
                [&](const std::string& c) { return c.find(text) != std::string::npos; }));
            if (seen >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(5);
    }
}

void TomrsServer::serve()
{
    while (running_) {
        if (!loopback::Readable(static_cast<SOCKET>(listener_), 50))
            continue;
        SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        ++connections_;
        closeRequested_ = false;
        serveClient(static_cast<uintptr_t>(client));
    }
}

void TomrsServer::serveClient(uintptr_t handle)
{
    const SOCKET client = static_cast<SOCKET>(handle);
    std::string pending;
    while (running_ && !closeRequested_) {
        if (!loopback::Readable(client, 50))
            continue;
        char bytes[512];
        const int got = recv(client, bytes, sizeof bytes, 0);
        if (got <= 0) {
            if (got == 0)
                ++clientShutdowns_;
            break;
        }
        pending.append(bytes, static_cast<size_t>(got));
        size_t end;
        while ((end = pending.find("/>")) != std::string::npos) {
            const std::string command = pending.substr(0, end + 2);
            pending.erase(0, end + 2);
            {
                std::lock_guard<std::mutex> guard(mutex_);
                commands_.push_back(command);
            }
            answer(handle, command);
        }
    }
    shutdown(client, SD_SEND);
    closesocket(client);
}

void TomrsServer::answer(uintptr_t client, const std::string& command)
{
    std::string reply;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto found = replies_.find(TypeOf(command));
        if (found != replies_.end())
            reply = found->second;
    }
    if (!reply.empty())
        send(static_cast<SOCKET>(client), reply.data(), static_cast<int>(reply.size()), 0);
}
