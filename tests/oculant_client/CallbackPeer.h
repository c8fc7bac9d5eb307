// A second process with a GZX_Relay callback (gzx_peer.exe): what a local
// program sees of what the client relays.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GZX_Relay.h"
#include "PeerProcess.h"

namespace olctest {

// Starts gzx_peer in record-callbacks mode and gets in return the notification lines its callback
// logs to a temporary file. The peer is stopped and the file is removed when the object goes away.
class CallbackPeer {
 public:
  // The events are manual-reset and start unset. The peer gets their names and the log path on its
  // command line.
  CallbackPeer() {
    const std::string ready = gzxtest::UniqueName("olc_peer_ready"), quit = gzxtest::UniqueName("olc_peer_quit");
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    log_ = std::string(folder) + gzxtest::UniqueName("olc_peer") + ".log";
    ready_ = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quit.c_str());
    peer_ = std::make_unique<gzxtest::PeerProcess>("record-callbacks " + ready + " " + quit + " \"" + log_ + "\"");
    const HANDLE waits[] = {ready_, peer_->handle()};
    // Success requires the ready event. If the peer process ends first (index 1) or 20 s pass,
    // construction throws.
    if (WaitForMultipleObjects(2, waits, FALSE, 20000) != WAIT_OBJECT_0)
      throw std::runtime_error("gzx_peer did not register its callback");
  }
  // The quit event is set before waiting so that the peer leaves on its own. The process object is
  // released before the handles are closed and the log is deleted.
  ~CallbackPeer() {
    SetEvent(quit_);
    peer_->Wait(20000);
    peer_.reset();
    CloseHandle(ready_);
    CloseHandle(quit_);
    std::remove(log_.c_str());
  }
  // Copying is forbidden: a copy would close the same event handles twice and delete the log a
  // second time.
  CallbackPeer(const CallbackPeer&) = delete;
  CallbackPeer& operator=(const CallbackPeer&) = delete;

  // The notifications ("kind sub p1 p2") the peer's callback received while
  // `action` ran. Markers distributed before and after bound them: writers'
  // notifications reach a process in the order they were posted.
  std::vector<std::string> During(const std::function<void()>& action) {
    // Each call takes two consecutive ids, for example 0 and 1 on the first call and 2 and 3 on
    // the next, so markers from earlier calls never bound this one.
    const unsigned id = markers_;
    markers_ += 2;
    const std::string begin = Marker(id), end = Marker(id + 1);
    // The marker kind sits above the low 16 bits and the id in them; Marker builds the log line
    // expected back.
    GZX_DistributeMessages((kMarkerKind << 16) + id, 0);
    action();
    GZX_DistributeMessages((kMarkerKind << 16) + id + 1, 0);
    std::vector<std::string> lines;
    const ULONGLONG deadline = GetTickCount64() + 20000;
    for (;;) {
      lines = Lines();
      // Both indexes start at lines.size(), meaning not found. The loop keeps the last match of
      // each.
      size_t first = lines.size(), last = lines.size();
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == begin) first = i;
        if (lines[i] == end) last = i;
      }
      // Returns only the lines strictly between the markers, once the end marker is logged after
      // the begin marker.
      if (last < lines.size() && first < last)
        return std::vector<std::string>(lines.begin() + static_cast<long>(first) + 1, lines.begin() + static_cast<long>(last));
      if (GetTickCount64() > deadline) throw std::runtime_error("gzx_peer did not log the markers");
      // Polls every 20 ms and re-reads the whole log, since the peer may still be writing.
      Sleep(20);
    }
  }

 private:
  static constexpr unsigned kMarkerKind = 0x7E;
  static std::string Marker(unsigned id) { return std::to_string(kMarkerKind) + " " + std::to_string(id) + " 0 0"; }
  std::vector<std::string> Lines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string log_;
  HANDLE ready_ = nullptr, quit_ = nullptr;
  std::unique_ptr<gzxtest::PeerProcess> peer_;
  unsigned markers_ = 0;
};

}  // namespace olctest
