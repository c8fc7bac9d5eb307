// Records what the packet code reports, for tests to compare with the
// fixed texts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "GZX2Packet.h"

namespace olctest {

class MessageLog {
 public:
  MessageLog() {
    Take();
    GZX2_SetMessageSink(&Record);
  }
  ~MessageLog() { GZX2_SetMessageSink(nullptr); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // The messages since the last call, oldest first.
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::vector<std::string> taken;
    taken.swap(Messages());
    return taken;
  }

 private:
  static void Record(const char* text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Messages().push_back(text);
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> v;
    return v;
  }
};

}  // namespace olctest
