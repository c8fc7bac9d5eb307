/*
 * Gives a sound's length and play position in seconds from the wave file's byte counts and the
 * kept format's average byte rate, and keeps a copy of the source format with its extension.
 */
#include "SoundEx.h"

#include <algorithm>
#include <cstring>

void SoundEx::looping(bool on) {
  looping_ = on;
  // Switching looping on or off also moves play back to the start.
  seek(0.0);
}

double SoundEx::duration() {
  const WAVEFORMATEX* f = format();
  // A missing format or a zero rate gives 0 rather than dividing; 88200 bytes at 176400 bytes a
  // second gives 0.5.
  if (!f || f->nAvgBytesPerSec == 0) return 0.0;
  return static_cast<double>(wavefile_.size()) / f->nAvgBytesPerSec;
}

double SoundEx::currentposition() {
  const WAVEFORMATEX* f = format();
  if (!f || f->nAvgBytesPerSec == 0) return 0.0;
  return static_cast<double>(wavefile_.position()) / f->nAvgBytesPerSec;
}

void SoundEx::keepformat(const WAVEFORMATEX& f) {
  // A PCM format's cbSize is ignored, since PCM carries no extension.
  size_t bytes = sizeof(WAVEFORMATEX) + (f.wFormatTag == WAVE_FORMAT_PCM ? 0 : f.cbSize);
  sourceFormat_.assign(std::max(bytes, sizeof(WAVEFORMATEXTENSIBLE)), 0);
  std::memcpy(sourceFormat_.data(), &f, bytes);
}
