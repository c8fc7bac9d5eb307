#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for the Oculant tracker's Ethernet server on 127.0.0.1: it
// keeps listening (so clients can reconnect), serves several clients at
// once, logs every packet they send, and sends what a test scripts: typed
// packets, raw bytes, split packets, noise, bad headers, closes and resets.
// Unless told to be silent it sends every client a PING once a second.
class FakeGzx2Server
{
public:
    struct Packet
    {
        int client;  // in the order the clients were accepted, from 0
        uint32_t type;
        std::string payload;
    };

    enum class Mode
    {
        Serving,
        // The listener's backlog is full and nothing is accepted: a client's
        // connect gets no answer.
        NotResponding,
    };

    explicit FakeGzx2Server(Mode mode = Mode::Serving);
    ~FakeGzx2Server();
    FakeGzx2Server(const FakeGzx2Server&) = delete;
    FakeGzx2Server& operator=(const FakeGzx2Server&) = delete;

    uint16_t port() const { return port_; }

    // A whole packet: "GZX2", the payload length and the type as "%10u;", the payload.
    static std::string PacketBytes(uint32_t type, const std::string& payload);
    // A port of 127.0.0.1 (2048 or above) where nothing listens: connects are refused.
    static uint16_t RefusingPort();

    // To every client connected now.
    void send(uint32_t type, const std::string& payload);
    void sendRaw(const std::string& bytes);
    // The bytes in two sends with a pause between them.
    void sendSplit(const std::string& bytes, size_t firstPart, int pauseMs);
    // Each chunk in a send of its own, with a pause after each, so that a
    // client reading more than a chunk at a time still gets the chunks one
    // receive each: a tag at a chunk's end, zero bytes inside one.
    void sendChunks(const std::vector<std::string>& chunks, int pauseMs);
    // The PING once a second; on by default.
    void setKeepAlive(bool on);
    // Reads clients in small pieces (16 KB a millisecond), so that their socket buffers
    // fill and their sends go out in pieces.
    void setSlowReading(bool on);
    // Off: clients' bytes are left unread until it is on again, so that their
    // sends stall.
    void setReading(bool on);

    // Ends every client connection: orderly, or abortive (RST).
    void closeClients();
    void resetClients();
    // Server gone: the listener and the clients close, connects are refused;
    // listen() opens the same port again.
    void stopListening();
    void listen();

    std::vector<Packet> received() const;
    // Waits until `predicate(received)` holds or the time is up; its last answer.
    bool waitFor(const std::function<bool(const std::vector<Packet>&)>& predicate, int timeoutMs = 10000) const;
    bool waitForPacket(uint32_t type, size_t count = 1, int timeoutMs = 10000) const;
    // Until exactly `connected` clients are connected.
    bool waitForClients(int connected, int timeoutMs = 10000) const;
    int connectedClients() const;
    int acceptedClients() const;
    // Bytes that did not start a well-formed packet where one was due.
    int framingErrors() const;

private:
    struct Client;
    void serve();
    void openListener();
    void acceptOne();
    void readFrom(Client& client);
    void pingIfDue(std::chrono::steady_clock::time_point& last);
    void forEachClient(const std::function<void(Client&)>& action);

    Mode mode_;
    uint16_t port_ = 0;
    uintptr_t listener_ = 0;
    uintptr_t backlogFiller_ = 0;
    std::vector<Client*> clients_;
    int accepted_ = 0;
    int framingErrors_ = 0;
    bool keepAlive_ = true;
    bool slowReading_ = false;
    bool reading_ = true;
    bool stopping_ = false;
    std::vector<Packet> packets_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::mutex sendMutex_;
    std::thread thread_;
};
