/*
 * Starts gzx_peer.exe from the test program's folder with the given arguments and keeps its
 * process handle. Wait and RunPeer turn the process's end into its exit code.
 */
#include "PeerProcess.h"

#include <stdexcept>

namespace gzxtest {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  // Drops the file name after the last slash or backslash.
  return s.substr(0, s.find_last_of("\\/"));
}

std::string UniqueName(const char* stem) {
  static LONG counter = 0;
  // The process id plus an atomic counter keep names distinct across processes and calls, for
  // example "stem_1234_1".
  return std::string(stem) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(InterlockedIncrement(&counter));
}

PeerProcess::PeerProcess(const std::string& arguments) {
  const std::string program = ProgramFolder() + "\\gzx_peer.exe";
  // The program path is quoted so spaces in the folder survive. CreateProcessA may write into the
  // command line, so it is passed as writable data.
  std::string commandLine = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start gzx_peer.exe");
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

PeerProcess::~PeerProcess() {
  // A peer still running is ended with exit code 99 so it does not outlive the test.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
  CloseHandle(process_);
}

int PeerProcess::Wait(DWORD timeoutMs) {
  // A timeout or a failed wait gives -1.
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

int RunPeer(const std::string& arguments, DWORD timeoutMs) { return PeerProcess(arguments).Wait(timeoutMs); }

}  // namespace gzxtest
