#pragma once
#include <mfidl.h>
#include <mfreadwrite.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "FramePool.h"
#include "Rect.h"

// What a streaming movie and the source reader's callback share: the frame
// queue and the reading flags, all under one lock. The callback holds it as
// long as Media Foundation holds the callback, so a sample that arrives
// after the movie is gone finds the state still there, and `reading`
// cleared.
struct MovieStream {
  std::mutex lock;
  std::condition_variable changed;  // pending, converting, the queue or end of stream changed
  bool reading = true;
  bool readPending = false;  // a sample was asked for and has not come yet
  bool keepReading = false;
  bool endOfStream = false;
  bool readerEnded = false;  // the reader itself reported its end (a reposition then needs a flush)
  bool everRead = false;     // a sample was ever asked for: before that there is nothing to flush
  HRESULT failure = S_OK;    // a failed read status, kept until the next reposition
  // Samples that have come and are being converted outside the lock. They
  // join the queue in the order they came: each takes the next turn as it
  // comes and waits for that turn to append.
  uint64_t converting = 0;
  uint64_t nextTurn = 0, appendTurn = 0;
  std::deque<std::shared_ptr<MovieFrameInfo>> frames;
  const std::shared_ptr<FramePool> pool = std::make_shared<FramePool>();  // makes the frames read
  uint64_t frameCounter = 0;
  uint64_t framesToBuffer = 1;
  Size frameSize;
  GUID subtype = GUID_NULL;
  int64_t duration = 0;
  int64_t timePerFrame = 0;
  // After a reposition, samples the reader had under way from the old
  // position can still arrive first: until a frame is taken, only one
  // stamped in the frame holding the new position (earliest to firstAtMost)
  // is, and none before earliest later.
  int64_t earliest = INT64_MIN;
  int64_t firstAtMost = INT64_MAX;
  IMFSourceReader* reader = nullptr;  // borrowed; only used while reading
  HANDLE flushEvent = nullptr;        // owned; signalled when a flush is done
  // When a callback last returned (GetTickCount64). The reader's worker
  // lets go of its own reference to the reader just after; see
  // MovieGraphic::Reader.
  std::atomic<ULONGLONG> lastCallbackEnd{0};

  MovieStream() = default;
  MovieStream(const MovieStream&) = delete;
  MovieStream& operator=(const MovieStream&) = delete;
  ~MovieStream() {
    if (flushEvent) CloseHandle(flushEvent);
  }

  // Asks the reader for the next sample; under the lock. False when the
  // reader refused.
  bool requestsample();
  // Under the lock: asks for the next sample while reading goes on, none
  // is asked for yet, and the queue with the frames on their way into it is
  // shorter than wanted.
  void readahead();
  // A frame stamped this late is the movie's last: once it has joined the
  // queue nothing more is asked for.
  bool pastlast(int64_t time) const { return double(time) > double(duration) - 1.999 * double(timePerFrame); }
  // A sample is asked for or on its way into the queue: until neither is,
  // the queue may still change.
  bool busy() const { return readPending || converting > 0; }
};

// The source reader's asynchronous callback: converts each sample into a
// frame of the shared queue and, while the queue is short, asks for the
// next before converting, so that the reader decodes one sample while the
// callback converts the one before.
class SourceReaderCB : public IMFSourceReaderCallback {
public:
  explicit SourceReaderCB(std::shared_ptr<MovieStream> stream) : stream_(std::move(stream)) {}
  virtual ~SourceReaderCB() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP OnReadSample(HRESULT status, DWORD stream, DWORD flags, LONGLONG time, IMFSample* sample) override;
  STDMETHODIMP OnFlush(DWORD stream) override;
  STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

private:
  // A frame of the sample's pixels as BGRA; null when its buffer does not
  // hold a whole frame of the subtype.
  std::shared_ptr<MovieFrameInfo> convert(IMFSample* sample, const GUID& subtype, Size size);

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<MovieStream> stream_;
};
