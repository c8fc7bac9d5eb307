#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "IscanSender.h"
#include "LoopbackSockets.h"

// The peers of the network joysticks, on loopback.

// Sends text datagrams to a UDP port of 127.0.0.1.
class UdpTextSender
{
public:
    explicit UdpTextSender(uint16_t port) : sender_(port) {}
    void send(const std::string& text) { sender_.send(std::vector<uint8_t>(text.begin(), text.end())); }

private:
    IscanSender sender_;
};

// A TCP server on 127.0.0.1 that answers each "ok" it receives with the
// current reply text; one connection at a time. It can fall silent (read
// the "ok"s, answer nothing) or close its connection in order.
class TcpTextServer
{
public:
    uint16_t port() const { return server_.port(); }
    void setReply(const std::string& text);
    void setSilent(bool silent) { silent_ = silent; }
    // Closes the current connection (shutdown, then close).
    void closeConnection() { server_.closeConnection(); }

    uint32_t connections() const { return server_.connections(); }
    uint32_t requests() const { return requests_.load(); }

private:
    void serveClient(SOCKET client);

    std::mutex mutex_;
    std::string reply_;
    std::atomic<bool> silent_{false};
    std::atomic<uint32_t> requests_{0};
    loopback::OneClientServer server_{"TcpTextServer", [this](SOCKET client) { serveClient(client); }};
};
