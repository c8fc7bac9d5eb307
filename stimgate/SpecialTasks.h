// The records PictorDAQ keeps for its workers.
#pragma once

#include <cstdint>
#include <vector>

class DIOTask;

namespace stimgate {

// One TTL pulse queued for the next toggling flip; times in ms after it.
struct TimedTTL {
  DIOTask* task = nullptr;
  bool idle = false;  // the off level; the pulse writes its negation
  int32_t on = 0;
  int32_t off = 0;    // counted from the flip, not from the on time
};

// One reward pulse train.
struct RewardObject {
  uint64_t count = 0;
  int32_t duration = 0;             // ms
  std::vector<double> codes;        // one per pulse, NaN for none
  int32_t pause = 0;                // ms between pulses
  bool sleep = false;               // sleep 1 ms per check rather than spin
  uint64_t outputs = 0;
  std::vector<double> on_values, off_values;      // for an analog reward task
  std::vector<unsigned char> on_bytes, off_bytes; // for a digital reward task
};

}  // namespace stimgate
