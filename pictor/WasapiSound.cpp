#include "WasapiSound.h"

#include <avrt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Playable.h"
#include "pictor_error.h"

namespace {

UniqueHandle AutoResetEvent(const char* failure) {
  HANDLE event = CreateEventExW(nullptr, nullptr, 0, EVENT_MODIFY_STATE | SYNCHRONIZE);
  if (!event) throw pictor_error("%s", failure);
  return UniqueHandle(event);
}

// The engine's wait: true when the engine asked for data, false when the
// stop event ended the wait.
bool AwaitEngine(HANDLE stop, HANDLE next) {
  HANDLE waits[2] = {stop, next};
  return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

}  // namespace

WasapiSound::WasapiSound(const std::string& filename) : SoundEx(kAudioSound) {
  wavefile_.open(filename);
  keepformat(*wavefile_.format());
  setup();
}

WasapiSound::WasapiSound(const void* data, size_t bytes, const WAVEFORMATEX& format) : SoundEx(kAudioSound) {
  if (!data || bytes == 0) throw pictor_error("WasapiSound, input buffer is empty!");
  samples_.reset(new uint8_t[bytes]);
  std::memcpy(samples_.get(), data, bytes);
  keepformat(format);
  wavefile_.setmemory(samples_.get(), bytes, this->format());
  setup();
}

WasapiSound::~WasapiSound() {
  stop();
  if (pAudioClient_) pAudioClient_->Reset();
}

void WasapiSound::setup() {
  Playable* audio = AudioEngine();
  if (!audio) throw pictor_error("WasapiSound, Audio engine is not initialized!");
  if (audio->engine != 2 && audio->engine != 3) throw pictor_error("WasapiSound, WASAPI device is not selected!");
  exclusive_ = audio->engine == 3;
  silentPeriods_ = 2;
  buffering_stop_ = AutoResetEvent("WasapiSound, Failed to create buffering_stop_!");
  buffering_next_ = AutoResetEvent("WasapiSound, Failed to create buffering_next_!");
  resampling_stop_ = AutoResetEvent("WasapiSound, Failed to create resampling_stop_!");
  resampling_next_ = AutoResetEvent("WasapiSound, Failed to create resampling_next_!");

  IMMDevice* device = audio->openedDevice.Get();
  if (!device || FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                         reinterpret_cast<void**>(pAudioClient_.ReleaseAndGetAddressOf()))))
    throw pictor_error("WasapiSound, pDevice_->Activate");
  REFERENCE_TIME duration = 0;
  audio->streamformat(&streamFormat_, &duration);
  // A format the resampler cannot convert would give a sound that never
  // plays: it is refused here, with the resampler's own words.
  sourceSamples_ = SampleFormat::Of(*format());
  streamSamples_ = SampleFormat::Of(streamFormat_.Format);
  if (exclusive_) {
    const PlaybackDevice& selected = audio->device(3);
    // This card plays the end of an exclusive stream only after many more
    // buffers than others do.
    if (selected.name.find("Sound Blaster Play! 3") != std::string::npos &&
        selected.driver.provider.find("Microsoft") == std::string::npos)
      silentPeriods_ = 19;
  }
  initialize(device, duration);

  if (FAILED(pAudioClient_->GetBufferSize(&bufferFrames_)))
    throw pictor_error("WasapiSound, pAudioClient_->GetBufferSize");
  if (FAILED(pAudioClient_->SetEventHandle(buffering_next_.get())))
    throw pictor_error("WasapiSound, pAudioClient_->SetEventHandle");
  if (FAILED(pAudioClient_->GetService(__uuidof(IAudioRenderClient),
                                       reinterpret_cast<void**>(pRenderClient_.ReleaseAndGetAddressOf()))))
    throw pictor_error("WasapiSound, pAudioClient_->GetService");
  seek(0);
  active_ = true;
}

void WasapiSound::initialize(IMMDevice* device, REFERENCE_TIME duration) {
  const AUDCLNT_SHAREMODE mode = exclusive_ ? AUDCLNT_SHAREMODE_EXCLUSIVE : AUDCLNT_SHAREMODE_SHARED;
  HRESULT hr = pAudioClient_->Initialize(mode, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                         &streamFormat_.Format, nullptr);
  if (exclusive_ && hr == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) {
    // The device wants a buffer of whole periods: ask again for the size it
    // offers, on a new client (one that failed to initialise stays unusable).
    UINT32 frames = 0;
    if (FAILED(pAudioClient_->GetBufferSize(&frames))) throw pictor_error("WasapiSound, pAudioClient->GetBufferSize");
    duration = static_cast<REFERENCE_TIME>(double(frames) * 1e7 / streamFormat_.Format.nSamplesPerSec + 0.5);
    pAudioClient_.Reset();
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(pAudioClient_.ReleaseAndGetAddressOf()))))
      throw pictor_error("WasapiSound, pDevice->Activate");
    hr = pAudioClient_->Initialize(mode, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                   &streamFormat_.Format, nullptr);
  }
  if (FAILED(hr)) throw pictor_error("WasapiSound, pAudioClient_->Initialize");
}

WasapiSound::Fill WasapiSound::fill(UINT32 frames, const char* getFailure, const char* releaseFailure) {
  BYTE* data = nullptr;
  if (FAILED(pRenderClient_->GetBuffer(frames, &data))) throw pictor_error("%s", getFailure);
  const size_t wanted = size_t(frames) * streamFormat_.Format.nBlockAlign;
  DWORD flags = 0;
  Fill result = Fill::Full;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (blocks_.empty()) {
      flags = AUDCLNT_BUFFERFLAGS_SILENT;
      result = sourceDone_ ? Fill::Ended : Fill::Short;
    } else {
      size_t copied = 0;
      while (copied < wanted && !blocks_.empty()) {
        RenderBuffer& front = *blocks_.front();
        const size_t piece = std::min(front.size - front.consumed, wanted - copied);
        std::memcpy(data + copied, front.data.get() + front.consumed, piece);
        copied += piece;
        if (blocks_.consume(piece)) SetEvent(resampling_next_.get());
      }
      if (copied < wanted) {
        std::memset(data + copied, 0, wanted - copied);
        result = sourceDone_ ? Fill::Ended : Fill::Short;
      } else if (blocks_.empty() && sourceDone_) {
        result = Fill::Ended;  // the data ended with this buffer
      }
    }
  }
  if (FAILED(pRenderClient_->ReleaseBuffer(frames, flags))) throw pictor_error("%s", releaseFailure);
  return result;
}

void WasapiSound::play() {
  if (!active_) return;
  try {
    std::lock_guard<std::mutex> hold(playLock_);
    if (playing_) return;
    playing_ = true;
    if (!buffering_) startbuffering("WasapiSound::play, CreateThread");
    if (exclusive_) {
      // The first buffer goes out with the start: it carries the sound's
      // beginning once the resampler has made it. A thread that ends sets
      // the flag too, before it waits for this lock.
      while (!bufferingReady_) Sleep(0);
      fill(bufferFrames_, "WasapiSound::play, failed to get buffer", "WasapiSound::play, failed to release buffer");
    }
    if (FAILED(pAudioClient_->Start())) throw pictor_error("WasapiSound::play, pAudioClient_->Start");
  } catch (...) {
    stop();
    playing_ = false;
    throw;
  }
}

void WasapiSound::stop() {
  // A thread that ended by itself is still joined: none outlives the sound.
  if (buffering_) SetEvent(buffering_stop_.get());
  joinbuffering();
}

bool WasapiSound::seek(double seconds) {
  stop();
  if (FAILED(pAudioClient_->Reset())) throw pictor_error("WasapiSound::seek, pAudioClient_->Reset");
  {
    std::lock_guard<std::mutex> hold(lock_);
    blocks_.clear();
  }
  wavefile_.seek(seconds);
  if (!buffering_) startbuffering("WasapiSound::seek, CreateThread");
  return true;
}

void WasapiSound::joinbuffering() {
  if (!bufferingJoin_) return;
  WaitForSingleObject(bufferingJoin_.get(), INFINITE);
  bufferingJoin_.reset();
}

void WasapiSound::startbuffering(const char* failure) {
  // A thread that ended by itself has cleared its handle and is on its way
  // out; and a stop() that came as it ended may have left its event set
  // after the thread reset it, which would end the new thread at once.
  joinbuffering();
  ResetEvent(buffering_stop_.get());
  ResetEvent(resampling_stop_.get());
  {
    std::lock_guard<std::mutex> hold(lock_);
    sourceDone_ = false;
  }
  bufferingReady_ = false;
  HANDLE thread = CreateThread(nullptr, 0, BufferingEntry, this, CREATE_SUSPENDED, nullptr);
  if (!thread) throw pictor_error("%s", failure);
  bufferingJoin_.reset(thread);
  buffering_ = thread;
  ResumeThread(thread);
}

void WasapiSound::startresampling() {
  HANDLE thread = CreateThread(nullptr, 0, ResamplingEntry, this, CREATE_SUSPENDED, nullptr);
  if (!thread) throw pictor_error("WasapiSound::buffering, failed to create resampling thread");
  resamplingJoin_.reset(thread);
  resampling_ = thread;
  ResumeThread(thread);
}

void WasapiSound::stopresampling() {
  if (!resamplingJoin_) return;
  SetEvent(resampling_stop_.get());
  WaitForSingleObject(resamplingJoin_.get(), INFINITE);
  resamplingJoin_.reset();
}

// Until the resampler has queued a whole engine buffer or ended (when it
// ended without a block, the sound has nothing to play): a first buffer
// made of less would put silence into the sound. False when stop() came
// first.
bool WasapiSound::awaitfirstbuffer() {
  const size_t buffer = size_t(bufferFrames_) * streamSamples_.blockAlign;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (blocks_.queued() >= buffer || sourceDone_) return true;
    }
    if (WaitForSingleObject(buffering_stop_.get(), 0) == WAIT_OBJECT_0) return false;
    Sleep(0);
  }
}

DWORD WINAPI WasapiSound::BufferingEntry(void* self) { return static_cast<WasapiSound*>(self)->buffering(); }
DWORD WINAPI WasapiSound::ResamplingEntry(void* self) { return static_cast<WasapiSound*>(self)->resampling(); }

// After the data: buffers of silence, so that the end of the data plays
// out before the stream stops.
void WasapiSound::writesilence() {
  for (size_t i = 0; i < silentPeriods_; ++i) {
    if (!AwaitEngine(buffering_stop_.get(), buffering_next_.get())) return;
    UINT32 frames = bufferFrames_;
    // A shared stream takes only what the engine has played: asking for
    // the whole buffer would be refused while the data's end still waits.
    UINT32 padding = 0;
    if (!exclusive_ && SUCCEEDED(pAudioClient_->GetCurrentPadding(&padding))) frames -= std::min(padding, frames);
    BYTE* data = nullptr;
    if (SUCCEEDED(pRenderClient_->GetBuffer(frames, &data)))
      pRenderClient_->ReleaseBuffer(frames, AUDCLNT_BUFFERFLAGS_SILENT);
  }
}

DWORD WasapiSound::buffering() {
  DWORD result = 0;
  HANDLE mmcss = nullptr;
  try {
    render(mmcss);
  } catch (...) {
    result = E_FAIL;
  }
  if (mmcss) AvRevertMmThreadCharacteristics(mmcss);
  endbuffering();
  return result;
}

// The buffering thread's work, until the data and its silence have played
// out, stop() was asked, or something failed (thrown).
void WasapiSound::render(HANDLE& mmcss) {
  startresampling();
  if (!awaitfirstbuffer()) return;
  bufferingReady_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (blocks_.empty()) throw pictor_error("WasapiSound::buffering, resampling thread terminated abruptly.");
  }
  DWORD task = 0;
  mmcss = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
  if (!mmcss) throw pictor_error("Unable to enable MMCSS on render thread: %d\n", int(GetLastError()));
  while (AwaitEngine(buffering_stop_.get(), buffering_next_.get())) {
    UINT32 padding = 0;
    if (!exclusive_ && FAILED(pAudioClient_->GetCurrentPadding(&padding))) continue;
    if (fill(bufferFrames_ - std::min(padding, bufferFrames_), "WasapiSound::buffering, failed to get buffer",
             "WasapiSound::buffering, failed to release buffer") == Fill::Ended) {
      writesilence();
      return;
    }
  }
}

// The buffering thread's last steps. A play() waiting for the first buffer
// is let go before the lock is taken; under the lock the stream stops and
// playing and the handle clear together, so a play() that comes meanwhile
// finds the sound playing or wholly ended. playing clears before the
// handle: a play() right after stop() or seek() finds the thread gone only
// once playing is already clear, and so is not lost.
void WasapiSound::endbuffering() {
  bufferingReady_ = true;
  std::lock_guard<std::mutex> hold(playLock_);
  pAudioClient_->Stop();
  stopresampling();
  for (const UniqueHandle* event : {&buffering_stop_, &buffering_next_, &resampling_stop_, &resampling_next_})
    ResetEvent(event->get());
  playing_ = false;
  buffering_ = nullptr;
}

DWORD WasapiSound::resampling() {
  DWORD result = 0;
  try {
    resample();
  } catch (...) {
    result = E_FAIL;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    sourceDone_ = true;
  }
  resampling_ = nullptr;
  return result;
}

// Whether the resampler may rest: two blocks queued, and at least two of
// the engine's buffers (a block of a fast, wide source can be shorter
// than one buffer).
bool WasapiSound::queuedenough() {
  std::lock_guard<std::mutex> hold(lock_);
  return blocks_.size() >= 2 && blocks_.queued() >= 2 * size_t(bufferFrames_) * streamSamples_.blockAlign;
}

void WasapiSound::resample() {
  const SampleFormat& from = sourceSamples_;
  const SampleFormat& to = streamSamples_;
  const double step = double(from.rate) / double(to.rate);
  const size_t frameBytes = from.blockAlign;
  const size_t readable = kSourceBytes / frameBytes * frameBytes;
  std::vector<uint8_t> source(std::max(readable, 2 * frameBytes));
  size_t frames = readsource(source.data(), readable) / frameBytes;
  double position = 0.0;
  while (frames > 0) {
    const size_t count = InterpolatedFrames(frames, position, step);
    if (count == 0) return;
    auto block = std::make_shared<RenderBuffer>(count * to.blockAlign);
    block->size = Interpolate(from, source.data(), frames, position, step, to, block->data.get(), count) * to.blockAlign;
    if (block->size) {
      std::lock_guard<std::mutex> hold(lock_);
      blocks_.push_back(std::move(block));
    }
    // The last frame stays: the next block interpolates from it.
    std::memmove(source.data(), source.data() + (frames - 1) * frameBytes, frameBytes);
    const size_t got = readsource(source.data() + frameBytes, source.size() - frameBytes);
    position -= double(frames - 1);
    frames = got ? (got + frameBytes) / frameBytes : 0;
    if (queuedenough() && !AwaitEngine(resampling_stop_.get(), resampling_next_.get())) return;
  }
}
