#pragma once
#include <windows.h>
#include <xaudio2.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "SoundEx.h"

// The source voice's callback: OnBufferEnd wakes the streaming thread.
class StreamingVoiceContext : public IXAudio2VoiceCallback {
public:
  StreamingVoiceContext();
  StreamingVoiceContext(const StreamingVoiceContext&) = delete;
  StreamingVoiceContext& operator=(const StreamingVoiceContext&) = delete;
  virtual ~StreamingVoiceContext();

  void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32) override {}
  void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
  void STDMETHODCALLTYPE OnStreamEnd() override {}
  void STDMETHODCALLTYPE OnBufferStart(void*) override {}
  void STDMETHODCALLTYPE OnBufferEnd(void*) override { SetEvent(bufferEndEvent); }
  void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
  void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}

  HANDLE stopEvent;       // auto-reset
  HANDLE bufferEndEvent;  // auto-reset
};

// A sound played by an XAudio2 source voice, fed from a streaming thread
// through three rotating 64 KB buffers.
class XAudio2Sound : public SoundEx {
public:
  explicit XAudio2Sound(const std::string& filename);
  XAudio2Sound(const void* data, size_t bytes, const WAVEFORMATEX& format);
  ~XAudio2Sound() override;

  void play() override;
  void stop() override;
  bool seek(double seconds) override;

  static constexpr size_t kBufferBytes = 65536;

private:
  void create();
  void startstreaming(const char* failure);
  void jointhread();
  static DWORD WINAPI StreamingEntry(void* self);
  DWORD streaming();
  bool waitforbuffer();

  IXAudio27SourceVoice* pSourceVoice_ = nullptr;

protected:
  // The voice's callback with the streaming thread's two events.
  StreamingVoiceContext context_;

private:
  // The streaming thread's handle while it runs; the thread clears it as its
  // very last step. joinHandle_ is our own handle on the same thread.
  std::atomic<HANDLE> thread_{nullptr};
  HANDLE joinHandle_ = nullptr;
  // Held by play() and by the streaming thread while it stops the voice
  // and clears playing and its handle: a play sees the sound playing or
  // wholly ended, never a thread between the two, which would leave the
  // sound playing with no thread and the voice started for the next seek.
  std::mutex playLock_;
  std::vector<std::array<uint8_t, kBufferBytes>> buffers_;
  int next_ = 0;
};
