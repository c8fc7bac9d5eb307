#include "Observable.h"

#include <algorithm>

void Observable::attach(Observer* observer) { observers_.push_back(observer); }

void Observable::detach(Observer* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Observable::notify(int code, void* arg, Observer* except) {
  // A copy, so that an observer may detach itself while it is told.
  std::vector<Observer*> listed = observers_;
  for (Observer* observer : listed)
    if (observer != except) observer->update(this, code, arg, except);
}
