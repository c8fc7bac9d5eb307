#include "XAudio2Sound.h"

#include <cstring>
#include <new>

#include "Playable.h"
#include "pictor_error.h"

StreamingVoiceContext::StreamingVoiceContext()
    : stopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      bufferEndEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

StreamingVoiceContext::~StreamingVoiceContext() {
  if (stopEvent) CloseHandle(stopEvent);
  if (bufferEndEvent) CloseHandle(bufferEndEvent);
}

XAudio2Sound::XAudio2Sound(const std::string& filename) : SoundEx(kAudioSound) {
  wavefile_.open(filename);
  keepformat(*wavefile_.format());
  create();
}

XAudio2Sound::XAudio2Sound(const void* data, size_t bytes, const WAVEFORMATEX& format)
    : SoundEx(kAudioSound) {
  if (!data || bytes == 0) throw pictor_error("XAudio2Sound, input buffer is empty!");
  samples_.reset(new uint8_t[bytes]);
  std::memcpy(samples_.get(), data, bytes);
  keepformat(format);
  wavefile_.setmemory(samples_.get(), bytes, this->format());
  create();
}

XAudio2Sound::~XAudio2Sound() {
  stop();
  jointhread();
  if (pSourceVoice_) {
    pSourceVoice_->FlushSourceBuffers();
    pSourceVoice_->DestroyVoice();
  }
}

void XAudio2Sound::create() {
  Playable* audio = AudioEngine();
  if (!audio) throw pictor_error("XAudio2Sound::create, Audio engine is not initialized!");
  if (!audio->xaudio2)
    throw pictor_error(
        "XAudio2Sound::create, The XAudio2 object is not created! Check if speakers or heaphones are plugged in.");
  IXAudio27SourceVoice* voice = nullptr;
  // The 2.7 engine hands out voices with the 2.7 vtable, whatever type the
  // header gives the out parameter.
  HRESULT hr = audio->xaudio2->CreateSourceVoice(reinterpret_cast<IXAudio2SourceVoice**>(&voice), format(), 0, 2.0f,
                                                 &context_, nullptr, nullptr);
  if (FAILED(hr))
    throw pictor_error("XAudio2Sound::create, Error %#x while creating source voice", static_cast<unsigned>(hr));
  pSourceVoice_ = voice;
  try {
    buffers_.resize(3);
    next_ = 0;
    seek(0.0);
  } catch (...) {
    // No destructor runs for a sound that is not made: the voice, which
    // calls back into this object, goes here.
    stop();
    jointhread();
    pSourceVoice_->DestroyVoice();
    pSourceVoice_ = nullptr;
    throw;
  }
  active_ = true;
}

void XAudio2Sound::jointhread() {
  if (!joinHandle_) return;
  WaitForSingleObject(joinHandle_, INFINITE);
  CloseHandle(joinHandle_);
  joinHandle_ = nullptr;
}

void XAudio2Sound::startstreaming(const char* failure) {
  // The previous thread has cleared its handle and is on its way out.
  jointhread();
  // A stop() that found that thread after it had cleared playing but before
  // it cleared its handle set the stop event after the thread had reset it:
  // left set, it would end the new thread at its first wait.
  ResetEvent(context_.stopEvent);
  HANDLE handle = CreateThread(nullptr, 0, StreamingEntry, this, CREATE_SUSPENDED, nullptr);
  if (!handle) throw pictor_error("%s", failure);
  joinHandle_ = handle;
  thread_ = handle;
  ResumeThread(handle);
}

void XAudio2Sound::play() {
  if (!active_) return;
  std::lock_guard<std::mutex> hold(playLock_);
  if (playing_) return;
  playing_ = true;
  try {
    if (!thread_) startstreaming("XAudio2Sound::play, CreateThread");
    if (FAILED(pSourceVoice_->Start(0, XAUDIO2_COMMIT_NOW)))
      throw pictor_error("XAudio2Sound::play, pSourceVoice_->Start");
  } catch (...) {
    playing_ = false;
    throw;
  }
}

void XAudio2Sound::stop() {
  if (!thread_) return;
  SetEvent(context_.stopEvent);
  while (thread_) Sleep(0);
}

bool XAudio2Sound::seek(double seconds) {
  stop();
  if (FAILED(pSourceVoice_->FlushSourceBuffers()))
    throw pictor_error("XAudio2Sound::seek, pSourceVoice_->FlushSourceBuffers");
  wavefile_.seek(seconds);
  if (!thread_) startstreaming("XAudio2Sound::seek, CreateThread");
  return true;
}

DWORD WINAPI XAudio2Sound::StreamingEntry(void* self) { return static_cast<XAudio2Sound*>(self)->streaming(); }

// Waits for a buffer to end; false when stop was asked.
bool XAudio2Sound::waitforbuffer() {
  HANDLE handles[2] = {context_.stopEvent, context_.bufferEndEvent};
  return WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0;
}

DWORD XAudio2Sound::streaming() {
  DWORD result = 0;
  try {
    for (;;) {
      XAUDIO2_VOICE_STATE state = {};
      pSourceVoice_->GetState(&state);
      // All three buffers queued (a buffer-end signal left from a flush or
      // an at-once refill): the next one is still the voice's.
      if (state.BuffersQueued >= buffers_.size()) {
        if (!waitforbuffer()) break;
        continue;
      }
      // A looping read goes on from the start of the data by itself: it
      // comes up empty only for data without a whole frame, and only a
      // sound played once reaches the end of its data.
      size_t got = readsource(buffers_[next_].data(), kBufferBytes);
      if (got == 0) {
        // Drain: let the queued buffers play out.
        for (pSourceVoice_->GetState(&state); state.BuffersQueued > 0; pSourceVoice_->GetState(&state))
          if (WaitForSingleObject(context_.stopEvent, 1) == WAIT_OBJECT_0) break;
        break;
      }
      const bool last = !looping_ && wavefile_.atend();
      XAUDIO2_BUFFER buffer = {};
      buffer.AudioBytes = static_cast<UINT32>(got);
      buffer.pAudioData = buffers_[next_].data();
      buffer.Flags = last ? XAUDIO2_END_OF_STREAM : 0;
      if (FAILED(pSourceVoice_->SubmitSourceBuffer(&buffer, nullptr))) throw pictor_error("SubmitSourceBuffer");
      next_ = (next_ + 1) % 3;
      if (last) {
        if (!waitforbuffer()) break;
        continue;
      }
      pSourceVoice_->GetState(&state);
      if (state.BuffersQueued < 2) continue;
      if (!waitforbuffer()) break;
    }
  } catch (...) {
    result = E_FAIL;
  }
  // Under the lock the voice stops and playing and the handle clear
  // together, so a play() that comes meanwhile finds the sound playing or
  // wholly ended. playing goes first: a play() right after stop() or seek()
  // sees the thread gone only once playing is already clear, and so is not
  // lost.
  std::lock_guard<std::mutex> hold(playLock_);
  pSourceVoice_->Stop(0, XAUDIO2_COMMIT_NOW);
  ResetEvent(context_.stopEvent);
  ResetEvent(context_.bufferEndEvent);
  playing_ = false;
  thread_ = nullptr;
  return result;
}
