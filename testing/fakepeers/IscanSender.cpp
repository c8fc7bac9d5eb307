/*
 * Builds ISCAN datagrams and sends them over UDP to one loopback port, either one call at a time
 * or from a stream thread that startStream creates and stopStream joins. The counters are atomics,
 * so a test can read sent, streamed and the next sequence while the stream runs.
 */
#include <winsock2.h>

#include "IscanSender.h"

#include <cstring>
#include <stdexcept>

namespace {

// The sender's own Winsock reference.
struct Winsock
{
    Winsock()
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("IscanSender: WSAStartup failed");
    }
    ~Winsock() { WSACleanup(); }
};

Winsock& TheWinsock()
{
    // Started on the first call only; cleanup runs at program exit.
    static Winsock winsock;
    return winsock;
}

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t v)
{
    // Least significant byte first: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

} // namespace

IscanSender::IscanSender(uint16_t port)
{
    TheWinsock();
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("IscanSender: socket failed");
    socket_ = static_cast<uintptr_t>(s);
    sockaddr_in a = Loopback(port);
    // The address is kept as raw bytes and passed to sendto as they are.
    target_.assign(reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&a) + sizeof a);
}

IscanSender::~IscanSender()
{
    stopStream();
    closesocket(static_cast<SOCKET>(socket_));
}

std::vector<uint8_t> IscanSender::Datagram(uint32_t sequence, const std::vector<int32_t>& values)
{
    // Layout: three zero bytes, a count byte, the sequence, then the values, for 8 + 4n bytes. For
    // example, sequence 1 with values {-1} gives 00 00 00 01, 01 00 00 00, FF FF FF FF. The count
    // byte holds values.size() cast to 8 bits.
    std::vector<uint8_t> out = {0, 0, 0, static_cast<uint8_t>(values.size())};
    PutLittleEndian(out, sequence);
    for (int32_t v : values)
        PutLittleEndian(out, static_cast<uint32_t>(v));
    return out;
}

uint16_t IscanSender::FreePort()
{
    TheWinsock();
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("IscanSender: socket failed");
    sockaddr_in a = Loopback(0);
    int len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        closesocket(s);
        throw std::runtime_error("IscanSender: no free port");
    }
    // Closing releases the port, so another socket may take it before the caller uses it.
    closesocket(s);
    return ntohs(a.sin_port);
}

void IscanSender::send(const std::vector<uint8_t>& bytes)
{
    sendto(static_cast<SOCKET>(socket_), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<const sockaddr*>(target_.data()), static_cast<int>(target_.size()));
    // Counted whether or not sendto succeeded.
    ++sent_;
}

void IscanSender::send(uint32_t sequence, const std::vector<int32_t>& values)
{
    send(Datagram(sequence, values));
}

void IscanSender::startStream(Pattern pattern, uint32_t first, unsigned periodMs)
{
    // Any earlier stream is joined first, so at most one stream thread runs.
    stopStream();
    next_ = first;
    streamed_ = 0;
    streaming_ = true;
    stream_ = std::thread([this, pattern, periodMs] {
        while (streaming_) {
            // Only this thread writes next_ while streaming; nextSequence reads it from other
            // threads.
            uint32_t sequence = next_.load();
            send(sequence, pattern(sequence));
            next_ = sequence + 1;
            ++streamed_;
            // Each period is periodMs plus the send time. The flag is checked only after the
            // sleep, so stopStream may wait up to periodMs.
            Sleep(periodMs);
        }
    });
}

void IscanSender::stopStream()
{
    streaming_ = false;
    if (stream_.joinable())
        stream_.join();
}
