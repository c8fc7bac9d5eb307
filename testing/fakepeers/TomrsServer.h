#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSockets.h"

// A TOMrs tracker's command interface on 127.0.0.1, one connection at a
// time. Commands arrive without terminators and are framed on "/>"; each
// is logged byte for byte and answered from a reply table keyed by the
// command's type ("select_profile", "measurement_result", ...). A type with
// no reply, or one set silent, gets no answer. The server can also close
// its connection in order.
class TomrsServer
{
public:
    uint16_t port() const { return server_.port(); }

    // The answer to every command of this type; empty text: no answer.
    void setReply(const std::string& type, const std::string& reply);
    void closeConnection() { server_.closeConnection(); }

    std::vector<std::string> commands() const;
    // Until `count` commands containing `text` have arrived, or the time is up.
    bool waitForCommand(const std::string& text, size_t count = 1, int timeoutMs = 20000) const;
    uint32_t connections() const { return server_.connections(); }
    // Connections whose client shut its sending side down (the end of its
    // closing exchange).
    uint32_t clientShutdowns() const { return clientShutdowns_.load(); }

private:
    void serveClient(SOCKET client);
    void answer(SOCKET client, const std::string& command);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> commands_;
    std::atomic<uint32_t> clientShutdowns_{0};
    loopback::OneClientServer server_{"TomrsServer", [this](SOCKET client) { serveClient(client); }};
};
