#pragma once
#include <atomic>

#include "Object.h"

enum SoundKind { kAudioSound = 1, kLedSound = 2 };

// The name a script sees for a sound kind; "" for any other number.
const char* SoundKindName(int kind);

// The interface of every sound, and of the LED objects, which follow the
// same layout from their own library.
class Sound : public virtual Object {
public:
  explicit Sound(int kind) : kind_(kind) {}

  virtual bool isactive() { return active_; }
  virtual void activate(bool active) { active_ = active; }
  virtual bool iscollective() { return collective_; }
  virtual void collective(bool collective) { collective_ = collective; }
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual bool seek(double seconds) { return false; }
  virtual bool isplaying() { return playing_; }

  int kind() const { return kind_; }

protected:
  bool active_ = false;
  // Cleared by the sound's own thread when it ends.
  std::atomic<bool> playing_{false};
  bool collective_ = true;
  int kind_;
};
static_assert(sizeof(std::atomic<bool>) == sizeof(bool), "playing keeps the layout of a bool");
