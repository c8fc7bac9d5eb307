#pragma once
#include <string>

// Writes the registry keys a driver installation leaves for the sound device
// that WMI lists (its Enum key, with a class and a driver key holding the
// driver texts), so that the device shows as a PnP entity with those texts;
// removes them again. The entity's name is Wine's "Wine PnP Device".
class SeededSoundDriver {
public:
  SeededSoundDriver(const wchar_t* description, const wchar_t* version, const wchar_t* provider);
  ~SeededSoundDriver();
  SeededSoundDriver(const SeededSoundDriver&) = delete;
  SeededSoundDriver& operator=(const SeededSoundDriver&) = delete;

  // False when there is no sound device or its key was there already.
  bool seeded() const { return seeded_; }
  static constexpr const char* kEntityName = "Wine PnP Device";

private:
  std::wstring enumPath_;
  std::wstring classPath_;
  bool seeded_ = false;
};
