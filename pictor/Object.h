#pragma once
#include <cstdint>

// The reference-counted base of every stimulus object. The count is not
// atomic: stimulus objects live on MATLAB's thread only.
class Object {
public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual void addref() { ++count_; }
  virtual void release() {
    if (count_-- == 1) delete this;
  }
  int32_t refcount() const { return count_; }

private:
  int32_t count_ = 0;
};
