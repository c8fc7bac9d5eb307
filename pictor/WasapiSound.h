#pragma once
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <atomic>
#include <mutex>
#include <string>

#include "Interpolation.h"
#include "RenderBuffers.h"
#include "SoundEx.h"
#include "UniqueHandle.h"

// A sound played on the WASAPI device the audio engine opened, in shared
// (engine 2) or exclusive (engine 3) mode. A resampling thread converts the
// sound's samples to the device's format ahead of playback; a buffering
// thread in the "Pro Audio" class copies the converted blocks into the
// engine's buffer whenever the engine asks for data.
class WasapiSound : public SoundEx {
public:
  explicit WasapiSound(const std::string& filename);
  WasapiSound(const void* data, size_t bytes, const WAVEFORMATEX& format);
  ~WasapiSound() override;

  void play() override;
  void stop() override;
  bool seek(double seconds) override;

  // Source bytes converted per block.
  static constexpr size_t kSourceBytes = 65536;

private:
  // How a fill of the engine's buffer went.
  enum class Fill { Full, Short, Ended };

  void setup();
  void initialize(IMMDevice* device, REFERENCE_TIME duration);
  Fill fill(UINT32 frames, const char* getFailure, const char* releaseFailure);
  void startbuffering(const char* failure);
  void joinbuffering();
  void startresampling();
  void stopresampling();
  bool awaitfirstbuffer();
  bool queuedenough();
  void writesilence();
  void render(HANDLE& mmcss);
  void endbuffering();

  static DWORD WINAPI BufferingEntry(void* self);
  static DWORD WINAPI ResamplingEntry(void* self);
  DWORD buffering();
  DWORD resampling();
  void resample();

  std::mutex lock_;  // guards blocks_ and sourceDone_
  // Held by play() and by the buffering thread while it stops the stream
  // and clears playing and its handle: a play sees the sound playing or
  // wholly ended, never a thread between the two, which would leave the
  // sound playing with no thread or the stream started with none.
  std::mutex playLock_;
  Microsoft::WRL::ComPtr<IAudioClient> pAudioClient_;
  Microsoft::WRL::ComPtr<IAudioRenderClient> pRenderClient_;
  bool exclusive_ = false;
  size_t silentPeriods_ = 2;
  // Each thread's handle while it runs, cleared by the thread as its last
  // step; the join handles are our own on the same threads.
  std::atomic<HANDLE> buffering_{nullptr};
  UniqueHandle bufferingJoin_;
  // The buffering thread has the first block (or has ended).
  std::atomic<bool> bufferingReady_{false};
  UniqueHandle buffering_stop_;
  UniqueHandle buffering_next_;
  std::atomic<HANDLE> resampling_{nullptr};
  UniqueHandle resamplingJoin_;  // the buffering thread's
  UniqueHandle resampling_stop_;
  UniqueHandle resampling_next_;
  WAVEFORMATEXTENSIBLE streamFormat_ = {};
  SampleFormat sourceSamples_;
  SampleFormat streamSamples_;
  RenderBuffers blocks_;
  // The resampler has queued its last block (the source is used up, or it
  // failed): blocks running out then is the end of the sound.
  bool sourceDone_ = false;
  UINT32 bufferFrames_ = 0;
};
