#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// A stand-in ISCAN tracker on loopback: sends ISCAN datagrams to a UDP port
// of 127.0.0.1, one at a time or as a stream from its own thread.
class IscanSender
{
public:
    // Values for one datagram of a stream, from its sequence number.
    using Pattern = std::function<std::vector<int32_t>(uint32_t sequence)>;

    explicit IscanSender(uint16_t port);
    ~IscanSender();
    IscanSender(const IscanSender&) = delete;
    IscanSender& operator=(const IscanSender&) = delete;

    // A well-formed datagram: N = values.size(), then the values.
    static std::vector<uint8_t> Datagram(uint32_t sequence, const std::vector<int32_t>& values);
    // A UDP port of 127.0.0.1 that was free a moment ago.
    static uint16_t FreePort();

    void send(const std::vector<uint8_t>& bytes);
    void send(uint32_t sequence, const std::vector<int32_t>& values);
    // Datagrams sent, one at a time or streamed.
    uint32_t sent() const { return sent_.load(); }

    // Sends pattern(first), pattern(first + 1), ... every periodMs until
    // stopStream (or the end of the sender).
    void startStream(Pattern pattern, uint32_t first, unsigned periodMs);
    void stopStream();
    // Datagrams the stream has sent, and the sequence number it sends next.
    uint32_t streamed() const { return streamed_.load(); }
    uint32_t nextSequence() const { return next_.load(); }

private:
    uintptr_t socket_;
    std::vector<uint8_t> target_; // a sockaddr_in
    std::atomic<uint32_t> sent_{0};
    std::atomic<bool> streaming_{false};
    std::atomic<uint32_t> streamed_{0};
    std::atomic<uint32_t> next_{0};
    std::thread stream_;
};
