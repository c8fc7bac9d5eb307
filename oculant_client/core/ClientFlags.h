// OculantClient's diagnostic flags, all off at start. A local program
// toggles one by sending the command "client:" and the flag's name.
#pragma once

#include <atomic>

#include "GZX2Packet.h"

struct ClientFlags {
  std::atomic<int> senddata{0};      // every packet sent
  std::atomic<int> eyedata{0};       // every eye record received
  std::atomic<int> statusarray{0};   // every status array received
  std::atomic<int> status{0};        // every status change received
  std::atomic<int> callocations{0};  // every calibration array received
  std::atomic<int> verbose{0};       // pings, pongs, negotiation, shutdown
  std::atomic<int> critical{0};      // header, read and receive errors
};

ClientFlags& olc_flags();

// Shows a message only while `flag` is on.
#define OLC_REPORT_IF(flag, ...)                  \
  do {                                            \
    if (olc_flags().flag) GZX2_Report(__VA_ARGS__); \
  } while (0)
