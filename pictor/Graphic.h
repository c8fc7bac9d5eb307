#pragma once
#include <cstdint>
#include <deque>
#include <utility>

#include "Object.h"
#include "Observer.h"
#include "Rect.h"

class Drawable;

// Graphic kinds.
enum GraphicKind { kGdiKind = 1, kBitmapKind = 2, kMovieKind = 4, kLineKind = 8, kTextKind = 16 };

// The name a script sees for a graphic kind; "" for any other number.
const char* GraphicKindName(int kind);

// Screen mask bits: on which screens a graphic is drawn and when.
enum ScreenMask {
  kOnSubject = 1,         // the subject screen
  kOnControlMapped = 2,   // the control screen, mirroring the subject screen through the viewports
  kOnControlOwn = 4,      // the control screen, in the control window's own pixels
  kDrawnLast = 8,         // after every graphic without this bit
  kSubjectPlacement = 1,  // the mask mappoint takes for the subject screen
  kControlPlacement = 6,  // and for the control screen
};

class Graphic : public virtual Object, public Observer {
public:
  Graphic(int kind, int screens);
  ~Graphic() override;

  // Observer: dispatches the screens' notifications.
  void update(Observable* sender, int code, void* arg, Observer* except) override;
  virtual bool isactive() { return active_; }
  virtual void activate(bool active) { active_ = active; }
  virtual void draw(Drawable* screen, uint64_t refresh) = 0;
  virtual void push();
  virtual void pop();
  virtual void onviewport(Observable* sender, void* arg) = 0;
  virtual void ondevicelost(Observable* sender, void* arg) = 0;
  virtual void ondevicereset(Observable* sender, void* arg) = 0;
  virtual Point mappoint(Point p, int mask);
  virtual Rect maprect(Rect r, int mask);
  virtual Size mapsize(Size s, int mask);
  virtual Rect mapextent(Rect r, int mask);

  int kind() const { return kind_; }
  int screens() const { return screens_; }
  uint64_t zorder() const { return zorder_; }
  void zorder(uint64_t z) { zorder_ = z; }

protected:
  bool active_ = true;

private:
  struct Placement {
    float sx = 1.0f, sy = 1.0f;
    int32_t ox = 0, oy = 0;
  };
  Placement placement(int mask) const;

  int kind_;
  int screens_;
  uint64_t zorder_ = 0;
  std::deque<std::pair<bool, uint64_t>> saved_;
};
