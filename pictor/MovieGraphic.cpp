#include "MovieGraphic.h"

#include <mfapi.h>
#include <mferror.h>
#include <propvarutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "Drawable.h"
#include "ImageBytes.h"
#include "Utf8.h"
#include "pictor.h"
#include "pictor_error.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr double kTicksPerSecond = 10000000.0;  // 100-ns units
constexpr int64_t kTicksPerMillisecond = 10000;
constexpr DWORD kStopMilliseconds = 1000;
// How long after its last callback a reader is released (see ~Reader).
constexpr ULONGLONG kReaderLetGoMilliseconds = 200;
// How long a seek waits for the next of the frames it asked for. Decoding
// starts slowly on a loaded machine (GStreamer loads its plug-ins on the
// first movie), so the deadline is generous: it is there to end a reader
// that delivers nothing, never to pace one.
constexpr auto kFillDeadline = std::chrono::seconds(30);

void Check(HRESULT hr, const char* message) {
  if (FAILED(hr)) throw pictor_error("%s", message);
}

// A frame's bytes; a size whose frames no buffer of this process can hold
// is refused before anything is sized by it.
size_t FrameBytes(Size size) {
  const std::optional<size_t> bytes = ImageBytes(size, 4);
  if (!bytes) throw pictor_error("MovieGraphic::MovieGraphic, The frame size is too large.");
  return *bytes;
}

// Seconds as 100-ns units, false when they are not a finite time that fits.
bool Ticks(double seconds, int64_t& ticks) {
  const double t = std::trunc(seconds * kTicksPerSecond);
  if (!(t > -9.2e18 && t < 9.2e18)) return false;
  ticks = int64_t(t);
  return true;
}

// trunc(a / b + 0.5) for positive b.
int64_t RoundedRatio(int64_t a, int64_t b) { return int64_t(std::trunc(double(a) / double(b) + 0.5)); }

}  // namespace

MovieGraphic::Startup::Startup() : result(MFStartup(MF_VERSION, MFSTARTUP_FULL)) {}

MovieGraphic::Startup::~Startup() {
  if (SUCCEEDED(result)) MFShutdown();
}

MovieGraphic::Reader::~Reader() {
  if (!stream) return;
  {
    std::unique_lock<std::mutex> hold(stream->lock);
    stream->reading = false;
    stream->keepReading = false;
    // A read still outstanding, or a sample still being converted, ends in
    // the callback, which sees `reading` cleared; the reader is released
    // only after it, so no sample is in flight when the source goes.
    stream->changed.wait_for(hold, std::chrono::milliseconds(kStopMilliseconds), [&] { return !stream->busy(); });
    stream->reader = nullptr;
  }
  if (reader && stream->flushEvent) {
    ResetEvent(stream->flushEvent);
    if (SUCCEEDED(reader->Flush(MF_SOURCE_READER_FIRST_VIDEO_STREAM)))
      WaitForSingleObject(stream->flushEvent, kStopMilliseconds);
  }
  // The reader made the media source and shuts it down with its release.
  // Wine's reader keeps a reference of its own in each asynchronous request
  // until the request's callback has returned; were that the last one, the
  // reader would end on its own work-queue thread, which then waits for
  // itself to finish and holds Media Foundation's queue lock for ever (every
  // later movie of the process stalls). So the release waits until the
  // last callback is safely past.
  const ULONGLONG since = GetTickCount64() - stream->lastCallbackEnd;
  if (since < kReaderLetGoMilliseconds) Sleep(DWORD(kReaderLetGoMilliseconds - since));
  reader.Reset();
}

MovieGraphic::MovieGraphic(Size size, double secondsperframe, int screens)
    : SpriteGraphic(kMovieKind, screens, false), frameSize_(size) {
  int64_t t = 0;
  if (!(secondsperframe > 0) || !Ticks(secondsperframe + 0.5 / kTicksPerSecond, t) || t <= 0)
    throw pictor_error("MovieGraphic, The time per frame must be positive.");
  if (size.width == 0 || size.height == 0) throw pictor_error("MovieGraphic, The frame size must not be zero.");
  FrameBytes(size);
  stream_->frameSize = size;
  stream_->timePerFrame = t;
  picture_ = ObjectRef<BitmapGraphic>(new BitmapGraphic(size, screens));
  active_ = picture_->isactive();
}

MovieGraphic::MovieGraphic(const std::string& filename, double bufferseconds, int screens)
    : SpriteGraphic(kMovieKind, screens, false) {
  stream_->flushEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!stream_->flushEvent) throw pictor_error("CreateEvent() failed.");
  if (FAILED(startup_.result)) throw pictor_error("MFStartup() failed.");
  open(filename, bufferseconds);
  HRESULT hr = seek(0, true);
  if (FAILED(hr)) throw pictor_error("seek() failed (code: 0x%X).", unsigned(hr));
  Frame first;
  {
    std::lock_guard<std::mutex> hold(stream_->lock);
    if (!stream_->frames.empty()) first = stream_->frames.front();
    streaming_ = !stream_->endOfStream;
  }
  if (!first) throw pictor_error("MovieGraphic, There is no video frame in this file.");
  // Pure opaque black of the first picture is transparent; later frames are
  // copied unchanged.
  picture_ = ObjectRef<BitmapGraphic>(new BitmapGraphic(frameSize_, first->pixels.data(), Color(0xFF000000u), screens));
  active_ = picture_->isactive();
}

MovieGraphic::~MovieGraphic() = default;

void MovieGraphic::open(const std::string& filename, double bufferseconds) {
  ComPtr<IMFAttributes> attributes;
  Check(MFCreateAttributes(&attributes, 1), "MFCreateAttributes() failed.");
  ComPtr<SourceReaderCB> callback;
  callback.Attach(new SourceReaderCB(stream_));
  Check(attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, callback.Get()), "pAttributes->SetUnknown() failed.");
  ComPtr<IMFSourceReader> reader;
  Check(MFCreateSourceReaderFromURL(pictor_detail::Wide(filename).c_str(), attributes.Get(), &reader),
        "MFCreateSourceReaderFromURL() failed.");
  reader_.stream = stream_;
  reader_.reader = reader;
  streaming_ = true;  // until the first fill shows the whole movie was read
  choosesubtype(reader.Get(), filename);
  readproperties(reader.Get());

  // Frames to buffer: what the buffer seconds hold, no more than the movie
  // has, at least one.
  const int64_t total = RoundedRatio(stream_->duration, stream_->timePerFrame);
  double wanted = std::trunc(bufferseconds * kTicksPerSecond / double(stream_->timePerFrame) + 0.5);
  if (!(wanted > 0)) wanted = 0;
  uint64_t frames = wanted == 0 ? 1 : uint64_t(std::min(double(std::max<int64_t>(total, 1)), wanted));
  std::lock_guard<std::mutex> hold(stream_->lock);
  stream_->framesToBuffer = std::max<uint64_t>(frames, 1);
  stream_->reader = reader.Get();
}

void MovieGraphic::choosesubtype(IMFSourceReader* reader, const std::string& filename) {
  ComPtr<IMFMediaType> native;
  Check(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native),
        "pReader->GetNativeMediaType() failed.");
  GUID major, subtype;
  Check(native->GetGUID(MF_MT_MAJOR_TYPE, &major), "pNativeType->GetGUID(MF_MT_MAJOR_TYPE) failed.");
  Check(native->GetGUID(MF_MT_SUBTYPE, &subtype), "pNativeType->GetGUID(MF_MT_SUBTYPE) failed.");

  struct Choice {
    const GUID* subtype;
    const char* message;
  };
  static const Choice choices[] = {
      {&MFVideoFormat_RGB24, "pType->SetGUID(MF_MT_SUBTYPE,MFVideoFormat_RGB24) failed."},
      {&MFVideoFormat_I420, "pType->SetGUID(MF_MT_SUBTYPE,MFVideoFormat_I140) failed."},
      {&MFVideoFormat_NV12, "pType->SetGUID(MF_MT_SUBTYPE,MFVideoFormat_NV12) failed."},
      {&MFVideoFormat_YUY2, "pType->SetGUID(MF_MT_SUBTYPE,MFVideoFormat_YUY2) failed."},
  };
  for (const Choice& c : choices) {
    ComPtr<IMFMediaType> type;
    Check(MFCreateMediaType(&type), "MFCreateMediaType() failed.");
    Check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), "pType->SetGUID(MF_MT_MAJOR_TYPE) failed.");
    Check(type->SetGUID(MF_MT_SUBTYPE, *c.subtype), c.message);
    HRESULT hr = reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type.Get());
    if (SUCCEEDED(hr)) {
      stream_->subtype = *c.subtype;
      return;
    }
    // Some readers refuse a subtype they have no decoder path to with
    // MF_E_TOPO_CODEC_NOT_FOUND rather than MF_E_INVALIDMEDIATYPE: both
    // mean "try the next".
    if (hr != MF_E_INVALIDMEDIATYPE && hr != MF_E_TOPO_CODEC_NOT_FOUND) break;
  }
  throw pictor_error("Cannot decode %s", filename.c_str());
}

void MovieGraphic::readproperties(IMFSourceReader* reader) {
  PROPVARIANT value;
  PropVariantInit(&value);
  Check(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS, &value),
        "pReader->GetPresentationAttribute(CanSeek) failed.");
  ULONG characteristics = 0;
  HRESULT hr = PropVariantToUInt32(value, &characteristics);
  PropVariantClear(&value);
  Check(hr, "PropVariantToUInt32() failed.");
  if (!(characteristics & MFMEDIASOURCE_CAN_SEEK)) throw pictor_error("This meaia soure cannot seek to arbitraty positions.");

  Check(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &value),
        "pReader->GetPresentationAttribute(Duration) failed.");
  LONGLONG duration = 0;
  hr = PropVariantToInt64(value, &duration);
  PropVariantClear(&value);
  Check(hr, "PropVariantToInt64() failed.");

  ComPtr<IMFMediaType> type;
  UINT32 numerator = 0, denominator = 0, width = 0, height = 0;
  UINT64 timePerFrame = 0;
  hr = reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &type);
  if (SUCCEEDED(hr)) hr = MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &numerator, &denominator);
  Check(hr, "MFGetAttributeRatio() failed.");
  Check(MFFrameRateToAverageTimePerFrame(numerator, denominator, &timePerFrame),
        "MFFrameRateToAverageTimePerFrame() failed.");
  Check(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height), "MFGetAttributeSize() failed.");
  // A stream without frame time or picture has nothing to show, and every
  // frame count below would divide by its time.
  if (timePerFrame == 0 || timePerFrame > uint64_t(std::numeric_limits<int64_t>::max()) || width == 0 || height == 0)
    throw pictor_error("No video stream found");
  FrameBytes(Size(width, height));

  frameSize_ = Size(width, height);
  std::lock_guard<std::mutex> hold(stream_->lock);
  stream_->frameSize = frameSize_;
  stream_->duration = duration;
  stream_->timePerFrame = int64_t(timePerFrame);
}

void MovieGraphic::startreading() {
  MovieStream& s = *stream_;
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.readPending || !s.reading) return;
  s.readPending = true;
  s.keepReading = true;
  s.everRead = true;
  if (!s.requestsample()) s.readPending = false;
}

HRESULT MovieGraphic::stopreading(DWORD milliseconds) {
  MovieStream& s = *stream_;
  std::unique_lock<std::mutex> hold(s.lock);
  if (!s.busy()) return S_OK;
  s.keepReading = false;
  return s.changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return !s.busy(); }) ? S_OK
                                                                                                    : E_PENDING;
}

HRESULT MovieGraphic::flush() {
  HRESULT hr = stopreading(kStopMilliseconds);
  if (FAILED(hr)) return hr;
  {
    // A reader never asked for a sample holds none (the first fill).
    std::lock_guard<std::mutex> hold(stream_->lock);
    if (!stream_->everRead) return S_OK;
  }
  ResetEvent(stream_->flushEvent);
  hr = reader_.reader->Flush(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
  if (FAILED(hr)) return hr;
  switch (WaitForSingleObject(stream_->flushEvent, kStopMilliseconds)) {
    case WAIT_OBJECT_0: break;
    case WAIT_TIMEOUT: return E_PENDING;
    default: return HRESULT_FROM_WIN32(GetLastError());
  }
  std::lock_guard<std::mutex> hold(stream_->lock);
  stream_->readerEnded = false;
  return S_OK;
}

HRESULT MovieGraphic::reposition(int64_t t) {
  PROPVARIANT at;
  PropVariantInit(&at);
  at.vt = VT_I8;
  at.hVal.QuadPart = t;
  HRESULT hr = reader_.reader->SetCurrentPosition(GUID_NULL, at);
  std::lock_guard<std::mutex> hold(stream_->lock);
  stream_->endOfStream = false;
  stream_->frameCounter = 0;
  stream_->failure = S_OK;
  // The frame holding t starts at t or less than a frame before it.
  stream_->earliest = stream_->timePerFrame > 0 ? t - stream_->timePerFrame + 1 : t;
  stream_->firstAtMost = t;
  return hr;
}

HRESULT MovieGraphic::seek(double seconds, bool fill) {
  MovieStream& s = *stream_;
  int64_t t = 0;
  const int64_t length = duration();
  if (!Ticks(seconds, t)) return E_INVALIDARG;
  if (looping_) {
    if (length <= 0) return E_INVALIDARG;  // nothing to wrap around
    t %= length;
  }
  if (t < 0 || t > length) return E_INVALIDARG;
  if (streaming_) {
    const uint64_t needed = fill ? s.framesToBuffer : 1;
    bool covered;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      covered = !s.frames.empty() && s.frames.front()->time <= t && t < s.frames.front()->time + s.timePerFrame &&
                s.frames.size() >= needed;
    }
    if (!covered) {
      HRESULT hr = flush();
      if (FAILED(hr)) return hr;
      {
        std::lock_guard<std::mutex> hold(s.lock);
        s.frames.clear();
      }
      hr = reposition(t);
      if (FAILED(hr)) return hr;
      startreading();
      std::unique_lock<std::mutex> hold(s.lock);
      // Without a read outstanding nothing more comes.
      const auto filled = [&] { return s.endOfStream || s.frames.size() >= needed || !s.busy(); };
      // The deadline runs from the last frame that came: a reader that
      // keeps delivering, however slowly, is waited for.
      bool done = filled();
      for (size_t seen = s.frames.size(); !done;) {
        if (!s.changed.wait_for(hold, kFillDeadline, [&] { return filled() || s.frames.size() != seen; })) break;
        done = filled();
        seen = s.frames.size();
      }
      HRESULT failure = s.failure;
      const bool empty = s.frames.empty();
      if (!empty) t = s.frames.front()->time;
      hold.unlock();
      stopreading(kStopMilliseconds);
      if (!done) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
      if (empty && FAILED(failure)) return failure;
    }
  }
  position_ = currentTime_ = t;
  return S_OK;
}

HRESULT MovieGraphic::loadwhole() {
  if (!streaming_) return S_OK;
  uint64_t before;
  {
    std::lock_guard<std::mutex> hold(stream_->lock);
    before = stream_->framesToBuffer;
    stream_->framesToBuffer = std::max<uint64_t>(uint64_t(RoundedRatio(stream_->duration, stream_->timePerFrame)), 1);
  }
  const HRESULT hr = seek(0, true);
  if (SUCCEEDED(hr)) {
    streaming_ = false;
  } else {
    // Still streaming: back to reading ahead as before.
    std::lock_guard<std::mutex> hold(stream_->lock);
    stream_->framesToBuffer = before;
  }
  return hr;
}

int64_t MovieGraphic::duration() {
  std::lock_guard<std::mutex> hold(stream_->lock);
  return stream_->duration;
}

void MovieGraphic::addframe(const uint32_t* pixels, size_t bytes) {
  if (streaming_ || reader_.reader) throw pictor_error("You can't add a new frame to a streaming movie.");
  if (!pixels || bytes == 0) return;
  const size_t frameBytes = FrameBytes(frameSize_);
  const auto* from = reinterpret_cast<const uint8_t*>(pixels);
  MovieStream& s = *stream_;
  std::lock_guard<std::mutex> hold(s.lock);
  for (size_t at = 0; at < bytes; at += frameBytes) {
    auto frame = std::make_shared<FrameInfo>();
    frame->pixels.assign(frameBytes / 4, 0);
    std::memcpy(frame->pixels.data(), from + at, std::min(frameBytes, bytes - at));
    // Each frame follows the one before, so several added at once keep
    // their own times.
    frame->index = s.frames.size();
    frame->time = s.timePerFrame * int64_t(frame->index);
    s.frames.push_back(std::move(frame));
    s.duration = int64_t(s.frames.size()) * s.timePerFrame;
  }
}

HRESULT MovieGraphic::timeperframe(int64_t t) {
  if (streaming_ || reader_.reader) throw pictor_error("You can't change the play speed of streaming movies.");
  if (t <= 0) return E_INVALIDARG;
  MovieStream& s = *stream_;
  std::lock_guard<std::mutex> hold(s.lock);
  s.timePerFrame = t;
  s.duration = int64_t(s.frames.size()) * t;
  for (size_t i = 0; i < s.frames.size(); ++i) s.frames[i]->time = int64_t(i) * t;
  return S_OK;
}

int64_t MovieGraphic::timeperframe() {
  std::lock_guard<std::mutex> hold(stream_->lock);
  return stream_->timePerFrame;
}

bool MovieGraphic::endofstream() {
  std::lock_guard<std::mutex> hold(stream_->lock);
  return stream_->endOfStream;
}

uint64_t MovieGraphic::bufferedframes() {
  std::lock_guard<std::mutex> hold(stream_->lock);
  return stream_->frames.size();
}

MovieGraphic::Frame MovieGraphic::framedata(uint64_t i) {
  std::lock_guard<std::mutex> hold(stream_->lock);
  return i < stream_->frames.size() ? stream_->frames[i] : nullptr;
}

uint64_t MovieGraphic::totalframes() {
  std::lock_guard<std::mutex> hold(stream_->lock);
  return uint64_t(RoundedRatio(stream_->duration, stream_->timePerFrame));
}

void MovieGraphic::activate(bool active) {
  if (active != picture_->isactive()) picture_->activate(active);
  active_ = picture_->isactive();
}

void MovieGraphic::origin(Point p, bool rebuildnow) {
  picture_->origin(p, rebuildnow);
  origin_ = picture_->origin();
}

void MovieGraphic::angle(float a, bool rebuildnow) {
  picture_->angle(a, rebuildnow);
  angle_ = a;
}

void MovieGraphic::scale(const float s[2], bool rebuildnow) {
  picture_->scale(s, rebuildnow);
  scale_[0] = s[0];
  scale_[1] = s[1];
}

MovieGraphic::Frame MovieGraphic::pickstreamed(int64_t g) {
  auto& q = stream_->frames;
  const int64_t T = stream_->timePerFrame / kTicksPerMillisecond, D = stream_->duration / kTicksPerMillisecond;
  auto ms = [](const Frame& f) { return f->time / kTicksPerMillisecond; };
  while (!q.empty()) {
    const Frame f = q.front();
    if (q.size() == 1) {
      if (ms(f) <= g && g < ms(f) + T) return f;
      q.pop_front();
      return nullptr;
    }
    const Frame& n = q[1];
    if (ms(n) > ms(f)) {
      if (ms(f) <= g && g < ms(n)) {
        inRange_ = true;
        return f;
      }
      if (inRange_) {
        q.pop_front();
        continue;
      }
      if (q.back()->time >= f->time) return f;
      // A looping movie's frames from the start follow the older run: the
      // older run goes.
      while (q.size() > 1 && q.back()->time < q.front()->time) q.pop_front();
      continue;
    }
    // f is the last frame before a wrap.
    if (ms(f) <= g && g < D) return f;
    q.pop_front();
  }
  return nullptr;
}

MovieGraphic::Frame MovieGraphic::pickinmemory(int64_t g) {
  auto& q = stream_->frames;
  for (auto it = q.rbegin(); it != q.rend(); ++it)
    if ((*it)->time / kTicksPerMillisecond <= g) return *it;
  return nullptr;
}

void MovieGraphic::show(const Frame& frame, Drawable* screen, uint64_t refresh) {
  if (frame) {
    picture_->setpixels(frameSize_, frame->pixels.data());
    currentFrame_ = frame->index;
  }
  picture_->draw(screen, refresh);
}

void MovieGraphic::draw(Drawable* screen, uint64_t refresh) {
  Drawable* subject = pictor::SubjectScreen();
  if (!active_ || !subject) return;
  if (!streaming_ && !playing_ && refresh != 0) {
    picture_->draw(screen, refresh);
    return;
  }
  // The subject screen's frame length; a screen without one gives no movie
  // time, so nothing new is shown.
  const double F = subject->framelength;
  if (!(F > 0) || !std::isfinite(F)) {
    picture_->draw(screen, refresh);
    return;
  }
  MovieStream& s = *stream_;
  std::unique_lock<std::mutex> hold(s.lock);
  double e = std::trunc(double(position_) / F + 0.5) + double(refresh);
  if (looping_) {
    const double frames = std::trunc(double(s.duration) / F + 0.5);
    if (!(frames >= 1)) return;  // a movie shorter than half a display frame has nothing to loop
    e = std::fmod(e, frames);
  }
  const double now = std::trunc(e * F + 0.5);
  if (!(now < 9.2e18)) return;
  currentTime_ = int64_t(now);
  const int64_t g = currentTime_ / kTicksPerMillisecond, D = s.duration / kTicksPerMillisecond;
  if (!streaming_) {
    Frame found = g < D ? pickinmemory(g) : nullptr;
    hold.unlock();
    if (found) show(found, screen, refresh);
    return;
  }
  if (refresh == 0 || currentTime_ == 0) inRange_ = false;
  Frame found = pickstreamed(g);
  bool restart = false, rewind = false, flushfirst = false;
  if (s.frames.size() < s.framesToBuffer && !s.busy() && s.reading) {
    if (!s.endOfStream) {
      restart = true;
    } else if (looping_) {
      restart = rewind = true;
      flushfirst = s.readerEnded;
    }
  }
  hold.unlock();
  if (found || g < D) show(found, screen, refresh);
  if (!restart) return;
  // After the reader's own end of stream a new position takes only after a
  // flush. The early end of a looping movie mostly stops reading before
  // that, but a read asked for while the last frame was converted can
  // reach it.
  if (flushfirst && FAILED(flush())) return;
  if (rewind && FAILED(reposition(0))) return;
  startreading();
}

void MovieGraphic::push() {
  SpriteGraphic::push();
  saved_.push_back(Saved{looping_, timeperframe(), double(currentTime_) / kTicksPerSecond, position_});
}

void MovieGraphic::pop() {
  SpriteGraphic::pop();
  // The sprite's state is the picture's too.
  picture_->origin(origin_, false);
  picture_->angle(angle_, false);
  picture_->scale(scale_, false);
  if (saved_.empty()) return;
  const Saved s = saved_.back();
  saved_.pop_back();
  looping_ = s.looping;
  if (!streaming_ && !reader_.reader) timeperframe(s.timePerFrame);
  seek(s.seconds, true);
  position_ = s.position;
}
