// The gateway's one stimulus engine, made on the first stimulus call, and
// the script's presentation-off switch. (The file is not named after the
// class: "Pictor.h" and the engine's "pictor.h" would be one file on a
// case-insensitive disk.)
#pragma once

#include <memory>

class pictor;

namespace stimgate {

class Pictor {
 public:
  Pictor();
  ~Pictor();
  Pictor(const Pictor&) = delete;
  Pictor& operator=(const Pictor&) = delete;

  // The engine, made now if there is none (presentation switched on again
  // with it). When its constructor throws the holder stays empty, so that
  // the next call tries again.
  pictor& engine();
  // The engine if one exists, for calls that only act on what is there.
  pictor* existing() const { return engine_.get(); }
  // Destroys the engine (screens and stimulus objects) and makes a new one.
  void recreate();
  void destroy();

  // While set, a flip presents nothing and only returns the clock.
  bool presentation_off() const { return presentation_off_; }
  void presentation_off(bool off) { presentation_off_ = off; }

 private:
  bool presentation_off_ = false;
  std::unique_ptr<pictor> engine_;
};

}  // namespace stimgate
