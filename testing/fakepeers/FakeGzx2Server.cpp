/*
 * Runs a loopback TCP server on a background thread that speaks the GZX2 framing. serve() polls
 * the listener and the client sockets with select, acceptOne() adds clients, and readFrom() splits
 * each client's byte stream into logged Packets. Test threads call send, sendRaw and the close and
 * reset methods while that thread runs. mutex_ guards the client list, the packet log and the
 * switches, and changed_ wakes waiters whenever a client or packet comes or goes. Methods that
 * take both locks take sendMutex_ before mutex_.
 */
#include <winsock2.h>

#include "FakeGzx2Server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

struct Winsock
{
    Winsock()
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("FakeGzx2Server: WSAStartup failed");
    }
    ~Winsock() { WSACleanup(); }
};

void UseWinsock()
{
    // A function-local static is built on the first call only, so startup runs once per process
    // and cleanup runs at program exit.
    static Winsock winsock;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

uint16_t BoundPort(SOCKET s)
{
    sockaddr_in a = {};
    int length = sizeof a;
    // Reads back the port the system picked when the socket was bound to port 0.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

void SendAll(SOCKET s, const std::string& bytes)
{
    // Loops because send may take only part of the buffer; at the first error or zero it returns
    // quietly and leaves the rest unsent.
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = ::send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Header length: "GZX2" (4) plus ten digits and ';' (11) plus ten digits and ';' (11) = 26.
constexpr size_t kHeader = 26;

} // namespace

// One accepted connection. index is its accept order and is copied into each Packet it sends;
// bytes holds received data not yet framed, such as half a header.
struct FakeGzx2Server::Client
{
    SOCKET socket;
    int index;
    std::string bytes;
};

FakeGzx2Server::FakeGzx2Server(Mode mode) : mode_(mode)
{
    UseWinsock();
    openListener();
    // In this mode serve() never puts the listener in its select set, so the queued connection is
    // never accepted.
    if (mode_ == Mode::NotResponding) {
        // The one place in the backlog goes to a connection nobody accepts.
        const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in a = Loopback(port_);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        backlogFiller_ = filler;
    }
    // Started last, once port_ and listener_ are set, because serve() reads them.
    thread_ = std::thread([this] { serve(); });
}

FakeGzx2Server::~FakeGzx2Server()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // serve() checks this at the top of each pass, so the join returns within about one 20 ms
        // poll.
        stopping_ = true;
    }
    thread_.join();
    // Runs after the join, so no other thread touches clients_ while they are deleted.
    closeClients();
    if (listener_)
        closesocket(static_cast<SOCKET>(listener_));
    if (backlogFiller_)
        closesocket(static_cast<SOCKET>(backlogFiller_));
}

void FakeGzx2Server::openListener()
{
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("FakeGzx2Server: socket failed");
    const BOOL reuse = TRUE;
    // Lets listen() bind the same port again after stopListening closed it.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    // On the first call port_ is 0, so the system chooses; when listen() calls this again it
    // rebinds the port learned then.
    const sockaddr_in a = Loopback(port_);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(s, mode_ == Mode::NotResponding ? 0 : SOMAXCONN) != 0) {
        closesocket(s);
        throw std::runtime_error("FakeGzx2Server: cannot listen on 127.0.0.1");
    }
    port_ = BoundPort(s);
    // Ports below 2048 are rejected here and in RefusingPort, so both helpers hand out only 2048
    // or above.
    if (port_ < 2048) {
        closesocket(s);
        throw std::runtime_error("FakeGzx2Server: the system gave a port below 2048");
    }
    listener_ = s;
}

std::string FakeGzx2Server::PacketBytes(uint32_t type, const std::string& payload)
{
    char header[32];
    // %10u pads to width ten with spaces, and a uint32_t has at most ten digits, so the header is
    // always 26 characters. For example, type 5 with payload "abc" gives "GZX2", nine spaces,
    // "3;", nine spaces, "5;", then "abc". snprintf's terminating NUL sits at index 26, outside
    // the bytes kept.
    std::snprintf(header, sizeof header, "GZX2%10u;%10u;", static_cast<unsigned>(payload.size()), type);
    return std::string(header, kHeader) + payload;
}

uint16_t FakeGzx2Server::RefusingPort()
{
    UseWinsock();
    // Binds to port 0 to get a port the system considers free, then closes it so nothing listens
    // there. It retries up to 20 times while the port falls below 2048.
    for (int tries = 0; tries < 20; ++tries) {
        const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in a = Loopback(0);
        ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        const uint16_t port = BoundPort(s);
        closesocket(s);
        if (port >= 2048)
            return port;
    }
    throw std::runtime_error("FakeGzx2Server: no port above 2048");
}

void FakeGzx2Server::forEachClient(const std::function<void(Client&)>& action)
{
    // mutex_ is held for the whole walk, so the action must not take mutex_ itself.
    std::lock_guard<std::mutex> lock(mutex_);
    for (Client* c : clients_)
        action(*c);
}

void FakeGzx2Server::send(uint32_t type, const std::string& payload)
{
    sendRaw(PacketBytes(type, payload));
}

void FakeGzx2Server::sendRaw(const std::string& bytes)
{
    // Taken before forEachClient takes mutex_, the same order closeClients and resetClients use.
    std::lock_guard<std::mutex> sending(sendMutex_);
    forEachClient([&](Client& c) { SendAll(c.socket, bytes); });
}

void FakeGzx2Server::sendSplit(const std::string& bytes, size_t firstPart, int pauseMs)
{
    // Each part is its own sendRaw and no lock is held across the pause, so other sends, such as
    // the PING from the serving thread, may go out between the parts.
    sendRaw(bytes.substr(0, firstPart));
    Sleep(pauseMs);
    sendRaw(bytes.substr(firstPart));
}

void FakeGzx2Server::sendChunks(const std::vector<std::string>& chunks, int pauseMs)
{
    for (const std::string& chunk : chunks) {
        sendRaw(chunk);
        // The pause also follows the last chunk.
        Sleep(pauseMs);
    }
}

void FakeGzx2Server::setKeepAlive(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    keepAlive_ = on;
}

void FakeGzx2Server::setSlowReading(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    slowReading_ = on;
}

void FakeGzx2Server::setReading(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = on;
}

void FakeGzx2Server::closeClients()
{
    std::lock_guard<std::mutex> sending(sendMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (Client* c : clients_) {
        // Shutting down before closing sends a FIN after any queued data, so the client sees an
        // orderly end (a zero-byte read).
        shutdown(c->socket, SD_SEND);
        closesocket(c->socket);
        delete c;
    }
    clients_.clear();
    // Wakes waitForClients, which compares against the now-empty list.
    changed_.notify_all();
}

void FakeGzx2Server::resetClients()
{
    std::lock_guard<std::mutex> sending(sendMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (Client* c : clients_) {
        // Linger on with a zero timeout makes closesocket drop unsent data and send a reset
        // instead of a FIN.
        const linger abortive{1, 0};
        setsockopt(c->socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
        closesocket(c->socket);
        delete c;
    }
    clients_.clear();
    changed_.notify_all();
}

void FakeGzx2Server::stopListening()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closesocket(static_cast<SOCKET>(listener_));
        // Zero keeps serve() from watching the listener on later passes and tells listen() to
        // reopen it.
        listener_ = 0;
    }
    closeClients();
}

void FakeGzx2Server::listen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Reopens only after stopListening; openListener runs here with mutex_ held.
    if (!listener_)
        openListener();
}

std::vector<FakeGzx2Server::Packet> FakeGzx2Server::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

bool FakeGzx2Server::waitFor(const std::function<bool(const std::vector<Packet>&)>& predicate, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for with a predicate checks it before sleeping, so a predicate that already holds
    // returns at once. On timeout it returns the predicate's last answer.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return predicate(packets_); });
}

bool FakeGzx2Server::waitForPacket(uint32_t type, size_t count, int timeoutMs) const
{
    return waitFor(
        [&](const std::vector<Packet>& packets) {
            // Counts packets of this type from all clients together and accepts at least count of
            // them.
            return static_cast<size_t>(std::count_if(packets.begin(), packets.end(),
                                                     [&](const Packet& p) { return p.type == type; })) >= count;
        },
        timeoutMs);
}

bool FakeGzx2Server::waitForClients(int connected, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Exact equality: waiting for 0 succeeds only once every client is gone.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return static_cast<int>(clients_.size()) == connected; });
}

int FakeGzx2Server::connectedClients() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(clients_.size());
}

int FakeGzx2Server::acceptedClients() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

int FakeGzx2Server::framingErrors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return framingErrors_;
}

void FakeGzx2Server::acceptOne()
{
    // serve() calls this with mutex_ held and only after select reported the listener readable, so
    // accept does not wait.
    const SOCKET s = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return;
    // Packets go out as they are sent, as a tracker's stream does.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    // accepted_ only grows, so each client gets its own index even after earlier ones close.
    clients_.push_back(new Client{s, accepted_++, {}});
    changed_.notify_all();
}

// Logs each whole packet the client sent; bytes where a packet should start
// but does not are counted as framing errors and skipped up to the next tag.
void FakeGzx2Server::readFrom(Client& client)
{
    char buffer[65536];
    // Slow mode reads at most 16384 bytes per pass; with serve()'s 1 ms sleep each pass, that is
    // about 16 KB per millisecond.
    const int n = ::recv(client.socket, buffer, slowReading_ ? 16384 : static_cast<int>(sizeof buffer), 0);
    // Zero is the client's orderly close and a negative value an error; both drop the client.
    // serve() walks a snapshot, so erasing and deleting here is allowed.
    if (n <= 0) {
        closesocket(client.socket);
        clients_.erase(std::find(clients_.begin(), clients_.end(), &client));
        delete &client;
        changed_.notify_all();
        return;
    }
    std::string& bytes = client.bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    while (bytes.size() >= kHeader) {
        // Offsets 14 and 25 are the two semicolons: 4 + 10, and 4 + 10 + 1 + 10.
        const bool tagged = bytes.compare(0, 4, "GZX2") == 0 && bytes[14] == ';' && bytes[25] == ';';
        if (!tagged) {
            ++framingErrors_;
            const size_t next = bytes.find("GZX2", 1);
            // With no later tag, the last three bytes are kept, since they may be the start of a
            // tag cut off at the end of this read. Each skip counts one framing error.
            bytes.erase(0, next == std::string::npos ? bytes.size() - 3 : next);
            continue;
        }
        // strtoul skips the leading spaces of the padded fields.
        const size_t length = std::strtoul(bytes.substr(4, 10).c_str(), nullptr, 10);
        const uint32_t type = static_cast<uint32_t>(std::strtoul(bytes.substr(15, 10).c_str(), nullptr, 10));
        // The payload is incomplete: the header stays in bytes until a later recv brings the rest.
        if (bytes.size() < kHeader + length)
            break;
        packets_.push_back(Packet{client.index, type, bytes.substr(kHeader, length)});
        bytes.erase(0, kHeader + length);
        changed_.notify_all();
    }
}

void FakeGzx2Server::pingIfDue(std::chrono::steady_clock::time_point& last)
{
    const auto now = std::chrono::steady_clock::now();
    // The PING goes out at most once a second, checked after each poll.
    if (now - last < std::chrono::seconds(1))
        return;
    last = now;
    bool ping;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock is released before sending, because send takes sendMutex_ and then mutex_
        // again.
        ping = keepAlive_;
    }
    if (ping)
        send(13, "keepalive");
}

void FakeGzx2Server::serve()
{
    auto lastPing = std::chrono::steady_clock::now();
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            // In NotResponding the listener is never watched, so connections in its backlog stay
            // unaccepted.
            if (listener_ && mode_ == Mode::Serving)
                FD_SET(static_cast<SOCKET>(listener_), &readable);
            // With reading off, client sockets are left out, so their data stays in the socket
            // buffers.
            if (reading_)
                for (Client* c : clients_)
                    FD_SET(c->socket, &readable);
        }
        bool slow;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slow = slowReading_;
        }
        if (slow)
            Sleep(1);
        timeval wait{0, 20000};
        // Winsock's select fails when every set is empty, so with nothing to watch the loop sleeps
        // for the same 20 ms instead.
        if (readable.fd_count == 0)
            Sleep(20);
        else if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (listener_ && FD_ISSET(static_cast<SOCKET>(listener_), &readable))
                acceptOne();
            // A copy, because readFrom may erase and delete the client it reads.
            const std::vector<Client*> snapshot = clients_;
            for (Client* c : snapshot)
                if (FD_ISSET(c->socket, &readable))
                    readFrom(*c);
        }
        // Runs every pass, including passes where select timed out or found nothing.
        pingIfDue(lastPing);
    }
}
