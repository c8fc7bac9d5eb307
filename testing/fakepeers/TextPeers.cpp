/*
 * Serves one TcpTextServer client on the OneClientServer thread, answering each "ok" with the
 * current reply text.
 */
#include <winsock2.h>

#include "TextPeers.h"

#include "LoopbackSockets.h"

void TcpTextServer::setReply(const std::string& text)
{
    std::lock_guard<std::mutex> guard(mutex_);
    reply_ = text;
}

void TcpTextServer::serveClient(SOCKET client)
{
    std::string pending;
    while (server_.serving()) {
        if (!loopback::Readable(client, 50))
            continue;
        char bytes[512];
        int got = recv(client, bytes, sizeof bytes, 0);
        if (got <= 0)
            break; // the task went
        pending.append(bytes, static_cast<size_t>(got));
        // Requests may arrive run together: each "ok" gets its answer.
        size_t at;
        // "ok" counts anywhere in the stream and the bytes before it are dropped: "xokok" gives
        // two answers, and a trailing "o" waits for the next read.
        while ((at = pending.find("ok")) != std::string::npos) {
            pending.erase(0, at + 2);
            ++requests_;
            // A silent server still counts the request.
            if (silent_)
                continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // Copied under the mutex, so setReply from a test thread cannot change it
                // mid-send.
                reply = reply_;
            }
            send(client, reply.data(), static_cast<int>(reply.size()), 0);
        }
    }
}
