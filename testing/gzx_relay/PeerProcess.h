// Runs gzx_peer.exe (the second process of the cross-process tests) from
// the folder of the running test program.
#pragma once

#include <windows.h>

#include <string>

namespace gzxtest {

class PeerProcess {
 public:
  explicit PeerProcess(const std::string& arguments);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The exit code, or -1 when it did not end within timeoutMs.
  int Wait(DWORD timeoutMs = 30000);
  HANDLE handle() const { return process_; }

 private:
  HANDLE process_ = nullptr;
};

// Runs the peer to its end and returns its exit code.
int RunPeer(const std::string& arguments, DWORD timeoutMs = 30000);

std::string ProgramFolder();
std::string UniqueName(const char* stem);

}  // namespace gzxtest
