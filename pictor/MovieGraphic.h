#pragma once
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "BitmapGraphic.h"
#include "ObjectRef.h"
#include "SourceReaderCB.h"
#include "SpriteGraphic.h"

// A movie shown as a sprite whose picture changes with the display's
// refresh count: streamed from a file through the Media Foundation source
// reader, which decodes ahead into a bounded queue, or held in memory as
// frames the script adds. Frames are shown through an internal bitmap.
class MovieGraphic : public SpriteGraphic {
public:
  using FrameInfo = MovieFrameInfo;
  using Frame = std::shared_ptr<FrameInfo>;

  // Streams a file (a UTF-8 name), decoding up to buffer seconds ahead.
  // Throws pictor_error with the step that failed.
  MovieGraphic(const std::string& filename, double bufferseconds, int screens);
  // Frames in memory, added by addframe; refuses a zero size and seconds per
  // frame that are not positive.
  MovieGraphic(Size size, double secondsperframe, int screens);
  ~MovieGraphic() override;

  HRESULT seek(double seconds, bool fill);
  // Reads a streaming movie whole into the queue from its start and stops
  // streaming, so every frame can be shown in any order; the seek's result.
  HRESULT loadwhole();
  void addframe(const uint32_t* pixels, size_t bytes);
  // E_INVALIDARG for a time per frame that is not positive.
  HRESULT timeperframe(int64_t t);
  int64_t timeperframe();
  uint64_t bufferedframes();
  // Queued frame i, or null past the end.
  Frame framedata(uint64_t i);
  uint64_t totalframes();
  virtual Size framesize() { return frameSize_; }

  int64_t duration();
  int64_t currenttime() const { return currentTime_; }
  int64_t position() const { return position_; }
  void position(int64_t p) { position_ = p; }
  bool streaming() const { return streaming_; }
  bool looping() const { return looping_; }
  void looping(bool on) { looping_ = on; }
  bool playing() const { return playing_; }
  void playing(bool on) { playing_ = on; }
  uint64_t currentframe() const { return currentFrame_; }
  void currentframe(uint64_t i) { currentFrame_ = i; }
  uint64_t framestobuffer() const { return stream_->framesToBuffer; }
  bool endofstream();
  GUID subtype() const { return stream_->subtype; }
  BitmapGraphic* picture() const { return picture_.get(); }

  void activate(bool active) override;
  void draw(Drawable* screen, uint64_t refresh) override;
  void push() override;
  void pop() override;
  Rect rect() override { return picture_->rect(); }
  virtual void rect(Rect r, bool rebuild) { picture_->rect(r, rebuild); }
  Rect sourcerect() override { return picture_->sourcerect(); }
  virtual void sourcerect(Rect r, bool rebuild) { picture_->sourcerect(r, rebuild); }
  using SpriteGraphic::angle;
  using SpriteGraphic::origin;
  using SpriteGraphic::scale;
  void origin(Point p, bool rebuild) override;
  void angle(float a, bool rebuild) override;
  void scale(const float s[2], bool rebuild) override;
  void rebuild() override {}

protected:
  // The picture observes the screens itself.
  void onviewport(Observable*, void*) override {}
  void ondevicelost(Observable*, void*) override {}
  void ondevicereset(Observable*, void*) override {}

private:
  // Media Foundation started for as long as the movie lives.
  struct Startup {
    HRESULT result = E_FAIL;
    Startup();
    ~Startup();
  };
  // The source reader, stopped, flushed and released when it goes: after
  // that no read is outstanding and the callback touches only the shared
  // state, whatever Media Foundation still delivers.
  struct Reader {
    Microsoft::WRL::ComPtr<IMFSourceReader> reader;
    std::shared_ptr<MovieStream> stream;
    ~Reader();
  };

  void open(const std::string& filename, double bufferseconds);
  void choosesubtype(IMFSourceReader* reader, const std::string& filename);
  void readproperties(IMFSourceReader* reader);
  void startreading();
  HRESULT stopreading(DWORD milliseconds);
  HRESULT flush();
  // Moves the reader to t, queue emptied; under no lock.
  HRESULT reposition(int64_t t);
  // The queued frame to show at movie time g (whole milliseconds), dropping
  // the ones it passes; under the lock.
  Frame pickstreamed(int64_t g);
  Frame pickinmemory(int64_t g);
  void show(const Frame& frame, Drawable* screen, uint64_t refresh);

  Startup startup_;
  std::shared_ptr<MovieStream> stream_ = std::make_shared<MovieStream>();
  Reader reader_;
  ObjectRef<BitmapGraphic> picture_;
  Size frameSize_;
  bool streaming_ = false;
  bool looping_ = false;
  bool playing_ = true;
  bool inRange_ = false;  // this movie's: a frame was found inside its own time span
  uint64_t currentFrame_ = 0;
  int64_t currentTime_ = 0;
  int64_t position_ = 0;

  struct Saved {
    bool looping;
    int64_t timePerFrame;
    double seconds;
    int64_t position;
  };
  std::deque<Saved> saved_;
};
