#pragma once
#include <deque>
#include <memory>

#include "Color.h"
#include "D3dQuad.h"
#include "Graphic.h"

// A graphic shown as one textured quad per screen.
class SpriteGraphic : public Graphic {
public:
  SpriteGraphic(int kind, int screens, bool makequads);

  void activate(bool active) override;
  void push() override;
  void pop() override;
  virtual Rect rect() = 0;
  virtual void circle(Point& centre, int32_t& radius);
  virtual Point origin() { return origin_; }
  virtual void origin(Point p, bool rebuild);
  virtual float angle() { return angle_; }
  virtual void angle(float a, bool rebuild);
  virtual const float* scale() { return scale_; }
  virtual void scale(const float s[2], bool rebuild);
  virtual bool isdirty() { return dirty_; }
  virtual void rebuild() = 0;
  virtual void lock(int mode, const Rect* area);
  virtual void setpixel(Point p, Color c);
  virtual Color getpixel(Point p);
  virtual void unlock();

  D3dQuad* subjectquad() const { return subjectQuad_.get(); }
  D3dQuad* controlquad() const { return controlQuad_.get(); }

protected:
  // Places each quad that exists at the mapped rect() and clears dirty: what
  // rebuild does for the sprites that have one source rectangle.
  void placequads(const Rect& source);
  // The common answers to the screens' notifications.
  void onviewport(Observable* sender, void* arg) override;
  void ondevicelost(Observable* sender, void* arg) override;
  void ondevicereset(Observable* sender, void* arg) override;
  virtual Rect sourcerect();

  Point origin_;
  float angle_ = 0.0f;
  float scale_[2] = {1.0f, 1.0f};
  bool dirty_ = false;
  std::unique_ptr<D3dQuad> subjectQuad_;
  std::unique_ptr<D3dQuad> controlQuad_;

private:
  struct Saved {
    Point origin;
    float angle;
    float scale[2];
  };
  std::deque<Saved> saved_;
};
