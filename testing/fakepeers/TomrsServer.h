#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TOMrs tracker's command interface on 127.0.0.1, one connection at a
// time. Commands arrive without terminators and are framed on "/>"; each
// is logged byte for byte and answered from a reply table keyed by the
// command's type ("select_profile", "measurement_result", ...). A type with
// no reply, or one set silent, gets no answer. The server can also close
// its connection in order.
class TomrsServer
{
public:
    TomrsServer();
    ~TomrsServer();
    TomrsServer(const TomrsServer&) = delete;
    TomrsServer& operator=(const TomrsServer&) = delete;

    uint16_t port() const { return port_; }

    // The answer to every command of this type; empty text: no answer.
    void setReply(const std::string& type, const std::string& reply);
    void closeConnection() { closeRequested_ = true; }

    std::vector<std::string> commands() const;
    // Until `count` commands containing `text` have arrived, or the time is up.
    bool waitForCommand(const std::string& text, size_t count = 1, int timeoutMs = 20000) const;
    uint32_t connections() const { return connections_.load(); }
    // Connections whose client shut its sending side down (the end of its
    // closing exchange).
    uint32_t clientShutdowns() const { return clientShutdowns_.load(); }

private:
    void serve();
    void serveClient(uintptr_t client);
    void answer(uintptr_t client, const std::string& command);

    uintptr_t listener_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> commands_;
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> running_{true};
    std::atomic<uint32_t> connections_{0};
    std::atomic<uint32_t> clientShutdowns_{0};
    std::thread thread_;
};
