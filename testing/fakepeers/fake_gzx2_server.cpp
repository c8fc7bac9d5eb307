// fake_gzx2_server.exe <log file>: FakeGzx2Server as a program, for runs
// with OculantClient and acqoculant in processes of their own.
//
// The log's first line is "port <n>"; then one line per packet a client
// sent: "packet <client> <type> <payload>", the payload with "\n" and "\\"
// escaped. Commands arrive on standard input, one per line:
//   send <type> <payload>                  a packet to every client ("\n", "\\" unescaped)
//   repeat <count> <pause ms> <type> <payload>
//   raw <bytes>                            bytes as they are ("\n", "\\" unescaped)
//   silent | keepalive                     the PING once a second off or on
//   close | reset                          end the client connections
//   stop | listen                          server gone, and back on the same port
//   quit
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "FakeGzx2Server.h"

namespace {

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            out += s[i] == 'n' ? '\n' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string Rest(std::istringstream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    return Unescape(rest);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_gzx2_server.exe <log file>\n");
        return 2;
    }
    const std::string log = argv[1];
    FakeGzx2Server server;
    std::ofstream(log) << "port " << server.port() << std::endl;

    std::atomic<bool> running{true};
    std::thread logger([&] {
        size_t logged = 0;
        while (running) {
            server.waitFor([&](const std::vector<FakeGzx2Server::Packet>& p) { return p.size() > logged; }, 50);
            const auto packets = server.received();
            std::ofstream out(log, std::ios::app);
            for (; logged < packets.size(); ++logged) {
                const auto& p = packets[logged];
                out << "packet " << p.client << ' ' << p.type << ' ' << Escape(p.payload) << std::endl;
            }
        }
    });

    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "send") {
            uint32_t type = 0;
            in >> type;
            server.send(type, Rest(in));
        } else if (command == "repeat") {
            int count = 0, pauseMs = 0;
            uint32_t type = 0;
            in >> count >> pauseMs >> type;
            const std::string payload = Rest(in);
            for (int i = 0; i < count; ++i) {
                server.send(type, payload);
                Sleep(pauseMs);
            }
        } else if (command == "raw") {
            server.sendRaw(Rest(in));
        } else if (command == "silent" || command == "keepalive") {
            server.setKeepAlive(command == "keepalive");
        } else if (command == "close") {
            server.closeClients();
        } else if (command == "reset") {
            server.resetClients();
        } else if (command == "stop") {
            server.stopListening();
        } else if (command == "listen") {
            server.listen();
        } else if (command == "quit") {
            break;
        }
    }
    running = false;
    logger.join();
    return 0;
}
