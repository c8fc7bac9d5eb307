// While it lives, the system timer runs at 1 ms, so that the workers' 1 ms
// sleeps keep their timing (Windows' default tick is 15.6 ms).
#pragma once

#include <windows.h>
#include <timeapi.h>

namespace stimgate {

class TimerResolution {
 public:
  TimerResolution() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
  ~TimerResolution() {
    if (raised_) timeEndPeriod(1);
  }
  TimerResolution(const TimerResolution&) = delete;
  TimerResolution& operator=(const TimerResolution&) = delete;

 private:
  bool raised_;
};

}  // namespace stimgate
