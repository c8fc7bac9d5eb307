#include "SourceReaderCB.h"

#include <mfapi.h>
#include <wrl/client.h>

#include <new>

#include "ImageBytes.h"
#include "PixelConverters.h"

using Microsoft::WRL::ComPtr;

bool MovieStream::requestsample() {
  return reader && SUCCEEDED(reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, nullptr, nullptr, nullptr));
}

void MovieStream::readahead() {
  if (readPending || !keepReading || frames.size() + converting >= framesToBuffer) return;
  readPending = requestsample();
}

STDMETHODIMP SourceReaderCB::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFSourceReaderCallback)) {
    *object = static_cast<IMFSourceReaderCallback*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SourceReaderCB::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

std::shared_ptr<MovieFrameInfo> SourceReaderCB::convert(IMFSample* sample, const GUID& subtype, Size size) {
  const std::optional<size_t> bytes = ImageBytes(size, 4);
  ComPtr<IMFMediaBuffer> buffer;
  BYTE* data = nullptr;
  DWORD length = 0;
  if (!bytes || FAILED(sample->ConvertToContiguousBuffer(&buffer)) || FAILED(buffer->Lock(&data, nullptr, &length)))
    return nullptr;
  std::shared_ptr<MovieFrameInfo> frame;
  try {
    frame = stream_->pool->make(*bytes / 4);
  } catch (const std::bad_alloc&) {
    // A callback must not throw: without room for the frame it is left out.
    buffer->Unlock();
    return nullptr;
  }
  uint32_t* out = frame->pixels.data();
  bool converted = false;
  if (subtype == MFVideoFormat_RGB24)
    converted = pixelconvert::Rgb24(data, length, size, out);
  else if (subtype == MFVideoFormat_I420)
    converted = pixelconvert::I420(data, length, size, out);
  else if (subtype == MFVideoFormat_NV12)
    converted = pixelconvert::NV12(data, length, size, out);
  else if (subtype == MFVideoFormat_YUY2)
    converted = pixelconvert::YUY2(data, length, size, out);
  buffer->Unlock();
  return converted ? frame : nullptr;
}

namespace {

// Stamps the stream's lastCallbackEnd as a callback returns.
class CallbackEndStamp {
public:
  explicit CallbackEndStamp(MovieStream& s) : s_(s) {}
  ~CallbackEndStamp() { s_.lastCallbackEnd = GetTickCount64(); }
  CallbackEndStamp(const CallbackEndStamp&) = delete;
  CallbackEndStamp& operator=(const CallbackEndStamp&) = delete;

private:
  MovieStream& s_;
};

}  // namespace

STDMETHODIMP SourceReaderCB::OnReadSample(HRESULT status, DWORD, DWORD flags, LONGLONG time, IMFSample* sample) {
  MovieStream& s = *stream_;
  CallbackEndStamp stamp(s);
  // A failed read ends the stream as its end does: nothing more comes, and
  // whoever waits for frames learns why.
  const bool failed = FAILED(status) || (flags & MF_SOURCE_READERF_ERROR);
  const bool readerEnd = (flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0;
  GUID subtype;
  Size size;
  uint64_t turn;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.readPending = false;
    if (!s.reading) {
      s.changed.notify_all();
      return S_OK;
    }
    subtype = s.subtype;
    size = s.frameSize;
    turn = s.nextTurn++;
    ++s.converting;
    // A sample that may end the stream asks for nothing more. Whether it
    // does is settled only when it joins the queue, so the sample before
    // it, joining first, can still ask for one more after the last frame:
    // that read usually brings the reader's own end (readerEnded).
    if (!failed && !readerEnd && !(sample && s.pastlast(time))) s.readahead();
  }
  // A frame whose type changed on the way no longer fits the layout the
  // movie was opened with: it is left out.
  std::shared_ptr<MovieFrameInfo> frame;
  const bool usable = SUCCEEDED(status) && sample && !(flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED);
  if (usable) frame = convert(sample, subtype, size);

  std::unique_lock<std::mutex> hold(s.lock);
  s.changed.wait(hold, [&] { return s.appendTurn == turn; });
  ++s.appendTurn;
  --s.converting;
  s.changed.notify_all();
  if (!s.reading) return S_OK;
  const bool fromOldPosition = sample && (time < s.earliest || time > s.firstAtMost);
  if (frame && !fromOldPosition) {
    s.firstAtMost = INT64_MAX;
    frame->time = time;
    frame->index = s.frameCounter++;
    s.frames.push_back(std::move(frame));
  }
  if (failed) s.failure = FAILED(status) ? status : E_FAIL;
  if (readerEnd) s.readerEnded = true;
  if (failed || readerEnd || (sample && !fromOldPosition && s.pastlast(time))) {
    s.endOfStream = true;
    s.keepReading = false;
    s.frameCounter = 0;
  }
  s.readahead();
  return S_OK;
}

STDMETHODIMP SourceReaderCB::OnFlush(DWORD) {
  CallbackEndStamp stamp(*stream_);
  std::lock_guard<std::mutex> hold(stream_->lock);
  if (stream_->flushEvent) SetEvent(stream_->flushEvent);
  return S_OK;
}
