// fake_gzx2_server.exe run by a test: commands go to its standard input,
// the packets it received are read back from its log.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace olctest {

struct LoggedPacket {
  int client;
  uint32_t type;
  std::string payload;
};

class ServerProcess {
 public:
  ServerProcess();
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  uint16_t port() const { return port_; }
  // One command line of fake_gzx2_server.exe ("send 230 10:0.5,0.25;", "stop", ...).
  void Command(const std::string& line);
  std::vector<LoggedPacket> Packets() const;
  bool WaitFor(const std::function<bool(const std::vector<LoggedPacket>&)>& predicate, int timeoutMs = 20000) const;
  // A command (type 220) whose text is exactly `text`.
  bool WaitForCommand(const std::string& text, int timeoutMs = 20000) const;
  std::vector<std::string> Commands() const;

 private:
  std::string log_;
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  uint16_t port_ = 0;
};

// The folder of the running program (bin).
std::string ProgramFolder();

}  // namespace olctest
