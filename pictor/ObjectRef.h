#pragma once
#include <utility>

#include "Object.h"

// One reference on a stimulus object for as long as the holder lives. A new
// object starts with no reference at all, so whoever makes one holds it in
// an ObjectRef until the registry has taken its own: when anything fails on
// the way, the holder's release deletes the object and nothing is left.
template <class T>
class ObjectRef {
public:
  ObjectRef() = default;
  explicit ObjectRef(T* object) : object_(object) {
    if (object_) object_->addref();
  }
  ObjectRef(const ObjectRef& o) : ObjectRef(o.object_) {}
  ObjectRef(ObjectRef&& o) noexcept : object_(std::exchange(o.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef o) noexcept {
    std::swap(object_, o.object_);
    return *this;
  }
  ~ObjectRef() {
    if (object_) object_->release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

private:
  T* object_ = nullptr;
};
