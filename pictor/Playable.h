#pragma once
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>
#include <xaudio2.h>

#include <cstddef>
#include <string>
#include <vector>

#include "DriverInfo.h"

// One render endpoint.
struct PlaybackDevice {
  std::string name;        // friendly name, UTF-8
  std::wstring endpointId;
  DriverInfo driver;
  REFERENCE_TIME defaultPeriod = 0;
  REFERENCE_TIME minimumPeriod = 0;
  WAVEFORMATEXTENSIBLE mixFormat = {};  // all zero when it could not be read
  std::vector<WAVEFORMATEXTENSIBLE> formats;  // exclusive-mode formats, in probing order
  size_t selectedFormat = 0;
};

// The audio engine: which of XAudio2 (1), WASAPI shared (2) or WASAPI
// exclusive (3) plays the sounds, the PC's playback devices, and the
// interfaces the sounds are made on. One per gateway module.
class Playable {
public:
  Playable();
  Playable(const Playable&) = delete;
  Playable& operator=(const Playable&) = delete;
  // Destroys the mastering voice and releases XAudio2: every sound made on
  // them must be gone before.
  virtual ~Playable();

  void EnumerateWasapi();
  void InitAudioEngine();
  const PlaybackDevice& device(int engine) const;
  void streamformat(WAVEFORMATEXTENSIBLE* format, REFERENCE_TIME* duration) const;
  // The all-ones value keeps the current device or format.
  void select(int engine, size_t device, size_t format);

  int engine = 1;
  bool changed = true;
  // XAudio2 2.7: the interfaces the mingw headers declare for that version,
  // whose vtables match what the 2.7 engine hands out.
  IXAudio27MasteringVoice* masteringVoice = nullptr;
  IXAudio27* xaudio2 = nullptr;
  Microsoft::WRL::ComPtr<IMMDevice> openedDevice;
  PlaybackDevice defaultDevice;
  std::vector<PlaybackDevice> devices;
  size_t selected = 0;
};

// The module's audio engine object, absent until made.
Playable* AudioEngine();
// Makes the audio engine object when absent and opens its engine; any
// failure becomes "The audio engine is not initialized. Is a sound card
// installed?" (a failed construction leaves none, so the next call retries).
void EnsureAudioEngine();
void DeleteAudioEngine();
