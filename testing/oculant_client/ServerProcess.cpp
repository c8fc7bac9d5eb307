/*
 * Runs fake_gzx2_server.exe with its standard input on a pipe and its log in a temp file for this
 * run, then reads back what it logged. The constructor waits up to 20 seconds for the first log
 * line, "port N", to learn the port. Commands are written as lines to the pipe. Packet queries
 * reread the whole log each time, so they see everything logged so far. The destructor sends quit,
 * closes the pipe, waits, terminates the server if needed, and deletes the log.
 */
#include "ServerProcess.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace olctest {
namespace {

// A backslash followed by n becomes a newline, and a backslash before any other char yields that
// char. A backslash at the very end is kept.
std::string Unescape(const std::string& s) {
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

std::vector<std::string> Lines(const std::string& path) {
  // A missing or unreadable file gives no lines, which the constructor's wait treats as not
  // started yet.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // Cut at the last slash or backslash, with no trailing separator.
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

ServerProcess::ServerProcess() {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // The process id and tick count make the log name distinct for each server.
  log_ = std::string(folder) + "fake_gzx2_server_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(GetTickCount64()) + ".log";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  if (!CreatePipe(&readEnd, &input_, &inherit, 0)) throw std::runtime_error("ServerProcess: no pipe");
  // Only the read end is inherited. The write end stays with this process, so closing input_ ends
  // the child's input.
  SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  const std::string program = ProgramFolder() + "\\fake_gzx2_server.exe";
  std::string commandLine = "\"" + program + "\" \"" + log_ + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  // The parent's copy of the read end is closed whether or not the child started.
  CloseHandle(readEnd);
  if (!started) throw std::runtime_error("ServerProcess: cannot start fake_gzx2_server.exe");
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  const ULONGLONG end = GetTickCount64() + 20000;
  while (port_ == 0 && GetTickCount64() < end) {
    const auto lines = Lines(log_);
    // The first line must start with "port "; for example, "port 50123" gives 50123.
    if (!lines.empty() && lines[0].rfind("port ", 0) == 0) port_ = static_cast<uint16_t>(std::stoi(lines[0].substr(5)));
    Sleep(20);
  }
  if (port_ == 0) throw std::runtime_error("ServerProcess: the server did not start");
}

ServerProcess::~ServerProcess() {
  // quit goes first, then the pipe closes, then the server gets 10 s before it is terminated.
  Command("quit");
  CloseHandle(input_);
  if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
  CloseHandle(process_);
  DeleteFileA(log_.c_str());
}

void ServerProcess::Command(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::vector<LoggedPacket> ServerProcess::Packets() const {
  std::vector<LoggedPacket> packets;
  for (const std::string& line : Lines(log_)) {
    // Lines look like "packet <client> <type> <payload>"; any other line is skipped.
    if (line.rfind("packet ", 0) != 0) continue;
    std::istringstream in(line.substr(7));
    LoggedPacket p{};
    in >> p.client >> p.type;
    std::string rest;
    in.get();  // the blank before the payload
    std::getline(in, rest);
    p.payload = Unescape(rest);
    packets.push_back(p);
  }
  return packets;
}

bool ServerProcess::WaitFor(const std::function<bool(const std::vector<LoggedPacket>&)>& predicate,
                            int timeoutMs) const {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    // Polls every 30 ms and checks once even with a timeout of 0.
    if (predicate(Packets())) return true;
    if (GetTickCount64() > end) return false;
    Sleep(30);
  }
}

std::vector<std::string> ServerProcess::Commands() const {
  std::vector<std::string> commands;
  for (const auto& p : Packets())
    if (p.type == 220) commands.push_back(p.payload);
  return commands;
}

bool ServerProcess::WaitForCommand(const std::string& text, int timeoutMs) const {
  return WaitFor(
      [&](const std::vector<LoggedPacket>& packets) {
        for (const auto& p : packets)
          if (p.type == 220 && p.payload == text) return true;
        return false;
      },
      timeoutMs);
}

}  // namespace olctest
