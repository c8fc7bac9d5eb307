#pragma once
#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CWaveFile.h"
#include "Sound.h"

// A sound that plays samples read through a CWaveFile.
class SoundEx : public Sound {
public:
  explicit SoundEx(int kind) : Sound(kind) {}

  virtual void looping(bool on);
  virtual bool looping() { return looping_; }
  virtual double duration();
  virtual double currentposition();
  virtual const WAVEFORMATEX* format() { return reinterpret_cast<const WAVEFORMATEX*>(sourceFormat_.data()); }

protected:
  // Keeps a copy of a format with its extension. The slot holds at least a
  // WAVEFORMATEXTENSIBLE and grows for longer extensions (ADPCM's are 32
  // bytes), so no file can overflow it.
  void keepformat(const WAVEFORMATEX& f);
  // The next whole frames to play; a looping sound reads on from the start
  // of its data where the data ends.
  size_t readsource(void* destination, size_t bytes) {
    return looping_ ? wavefile_.readlooping(destination, bytes) : wavefile_.read(destination, bytes);
  }

  CWaveFile wavefile_;
  std::unique_ptr<uint8_t[]> samples_;  // the copy of sample data given in memory
  std::vector<uint8_t> sourceFormat_ = std::vector<uint8_t>(sizeof(WAVEFORMATEXTENSIBLE), 0);
  std::atomic<bool> looping_{false};
};
