#pragma once
#include <string>

// Writes the registry keys a driver installation leaves for the sound device
// that WMI lists (its Enum key, with a class and a driver key holding the
// driver texts), so that the device shows as a PnP entity with those texts;
// removes them again. The entity's name is Wine's "Wine PnP Device". A seed
// left behind by a run that ended early is cleared first, so every run seeds.
class SeededSoundDriver {
public:
  SeededSoundDriver(const wchar_t* description, const wchar_t* version, const wchar_t* provider);
  ~SeededSoundDriver();
  SeededSoundDriver(const SeededSoundDriver&) = delete;
  SeededSoundDriver& operator=(const SeededSoundDriver&) = delete;

  bool seeded() const { return seeded_; }
  // Leaves the keys in place when destroyed, as a run that ends early does.
  void leavebehind() {
    enumPath_.clear();
    seeded_ = false;
  }
  // Why it could not seed (no sound device, or the device has a key of its
  // own, not a seed's).
  const std::string& failure() const { return failure_; }
  static constexpr const char* kEntityName = "Wine PnP Device";

private:
  std::wstring enumPath_;
  std::wstring classPath_;
  bool seeded_ = false;
  std::string failure_;
};
