/*
 * Opens a TCP connection by trying each resolved address in turn, and gives receives that wait
 * with select before one recv. ConnectTcp hands the connected socket out through PendingSocket's
 * release, while the address list from getaddrinfo is freed by a unique_ptr on every exit, return
 * or throw.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "TcpClient.h"

#include <memory>

#include "SocketReceiver.h"
#include "daq_error.h"

namespace {

// Deleter that lets a unique_ptr give the getaddrinfo list back to freeaddrinfo.
struct FreeAddresses
{
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

} // namespace

uintptr_t ConnectTcp(const char* owner, const char* host, const char* port, const char* noDelayOwner)
{
    addrinfo hints = {};
    // AF_UNSPEC lets getaddrinfo return IPv4 and IPv6 addresses, tried in the order it lists them.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host, port, &hints, &found);
    // getaddrinfo returns its error code itself, so result is what gets reported.
    if (result != 0)
        throw daq_error("%s::getaddrinfo() failed with error: %d", owner, result);
    std::unique_ptr<addrinfo, FreeAddresses> addresses(found);
    for (addrinfo* address = found; address; address = address->ai_next) {
        // A socket() failure throws at once; only a failed connect moves on to the next address.
        PendingSocket s(::socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (!s.valid())
            throw daq_error("%s::socket() failed with error: %ld", owner, static_cast<long>(WSAGetLastError()));
        const SOCKET raw = static_cast<SOCKET>(s.get());
        BOOL noDelay = TRUE;
        if (setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay) != 0)
            throw daq_error("%s::setsockopt(TCP_NODELAY) failed with error: %d", noDelayOwner, WSAGetLastError());
        if (connect(raw, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0)
            return s.release();
    }
    // Reached when no address accepted the connect.
    throw daq_error("%s::Unable to connect to server!!!", owner);
}

int ReceiveWithin(uintptr_t socket, char* buffer, int size, unsigned timeoutMs)
{
    const SOCKET s = static_cast<SOCKET>(socket);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // Milliseconds split into seconds and microseconds: 2500 gives 2 s and 500000 us.
    timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR)
        return SOCKET_ERROR;
    if (ready == 0) {
        // Lets callers that read WSAGetLastError tell a silent server from a socket error.
        WSASetLastError(WSAETIMEDOUT);
        return SOCKET_ERROR;
    }
    // Only the first byte is waited for: recv may return fewer bytes than size, or 0 when the
    // server closed.
    return recv(s, buffer, size, 0);
}
