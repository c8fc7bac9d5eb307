#include "LoopbackSockets.h"

#include <stdexcept>
#include <string>

namespace loopback {

SOCKET Listen(const char* who, uint16_t& port)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error(std::string(who) + ": socket failed");
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        closesocket(s);
        throw std::runtime_error(std::string(who) + ": cannot listen");
    }
    port = ntohs(a.sin_port);
    return s;
}

bool Readable(SOCKET s, int waitMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait = {waitMs / 1000, (waitMs % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

} // namespace loopback
