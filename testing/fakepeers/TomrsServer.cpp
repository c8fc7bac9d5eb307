/*
 * Serves TOMrs-style commands for TomrsServer on the OneClientServer thread. serveClient cuts the
 * byte stream into commands at each "/>", logs them under mutex_, and answer looks up the reply by
 * the command's type attribute. Tests read the log through commands() or poll it with
 * waitForCommand.
 */
#include "TomrsServer.h"

#include <algorithm>
#include <chrono>

#include "LoopbackSockets.h"

namespace {

// The command's type attribute: what the reply table is keyed by.
std::string TypeOf(const std::string& command)
{
    const std::string key = "type=\"";
    const size_t at = command.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size();
    // For `<get type="select_profile"/>` this returns "select_profile".
    return command.substr(start, command.find('"', start) - start);
}

} // namespace

void TomrsServer::setReply(const std::string& type, const std::string& reply)
{
    std::lock_guard<std::mutex> guard(mutex_);
    replies_[type] = reply;
}

std::vector<std::string> TomrsServer::commands() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return commands_;
}

bool TomrsServer::waitForCommand(const std::string& text, size_t count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // text matches anywhere inside a command, not only a whole command.
            const size_t seen = static_cast<size_t>(std::count_if(
                commands_.begin(), commands_.end(),
                [&](const std::string& c) { return c.find(text) != std::string::npos; }));
            if (seen >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Polls the log every 5 ms until the deadline.
        Sleep(5);
    }
}

void TomrsServer::serveClient(SOCKET client)
{
    std::string pending;
    while (server_.serving()) {
        if (!loopback::Readable(client, 50))
            continue;
        char bytes[512];
        const int got = recv(client, bytes, sizeof bytes, 0);
        if (got <= 0) {
            // Only a zero-byte read counts as the client's shutdown; errors do not.
            if (got == 0)
                ++clientShutdowns_;
            break;
        }
        pending.append(bytes, static_cast<size_t>(got));
        size_t end;
        // Each command keeps its "/>"; for `<a type="x"/><b`, the first command is logged and `<b`
        // waits for more bytes.
        while ((end = pending.find("/>")) != std::string::npos) {
            const std::string command = pending.substr(0, end + 2);
            pending.erase(0, end + 2);
            {
                std::lock_guard<std::mutex> guard(mutex_);
                commands_.push_back(command);
            }
            answer(client, command);
        }
    }
}

void TomrsServer::answer(SOCKET client, const std::string& command)
{
    std::string reply;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A command with no type attribute is looked up under the empty type.
        auto found = replies_.find(TypeOf(command));
        if (found != replies_.end())
            reply = found->second;
    }
    // An empty or missing reply sends nothing.
    if (!reply.empty())
        send(client, reply.data(), static_cast<int>(reply.size()), 0);
}
