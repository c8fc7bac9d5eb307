#pragma once
#include <vector>

#include "Observer.h"

// What a screen tells the graphics that observe it.
enum ObservableCode {
  kViewportChanged = 0,  // the viewport moved or was resized
  kDeviceLost = 1,       // the device is about to be reset: drop default-pool resources
  kDeviceReset = 2,      // the device was reset: make them again
};

class Observable {
public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  virtual ~Observable() = default;

  virtual void attach(Observer* observer);
  virtual void detach(Observer* observer);
  virtual void notify(int code, void* arg, Observer* except);

  const std::vector<Observer*>& observers() const { return observers_; }

private:
  std::vector<Observer*> observers_;
};
