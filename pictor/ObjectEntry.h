#pragma once
#include <cstdint>
#include <utility>

#include "Object.h"

// A registry entry: one reference on a stimulus object for as long as the
// entry lives, so erasing the entry deletes the object unless somebody else
// holds it.
class ObjectEntry {
public:
  ObjectEntry(uint64_t id, Object* object) : id_(id), object_(object) {
    if (object_) object_->addref();
  }
  ObjectEntry(const ObjectEntry& o) : ObjectEntry(o.id_, o.object_) {}
  ObjectEntry& operator=(const ObjectEntry& o) {
    ObjectEntry copy(o);
    std::swap(id_, copy.id_);
    std::swap(object_, copy.object_);
    return *this;
  }
  ~ObjectEntry() {
    if (object_) object_->release();
  }

  uint64_t id() const { return id_; }
  Object* object() const { return object_; }

private:
  uint64_t id_;
  Object* object_;
};
