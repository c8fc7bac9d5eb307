/*
 * Holds the placement shared by quad-based graphics (origin, angle, two-axis scale) and passes
 * pixel access and device events on to one quad per screen. Setters mark the sprite dirty and
 * rebuild at once only when asked; placequads then places each quad and clears dirty. push and pop
 * keep placement on a stack beside Graphic's own. Pixel writes go to every quad, and reads come
 * from the control quad first.
 */
#include "SpriteGraphic.h"

#include <algorithm>

#include "Drawable.h"
#include "pictor.h"

// Quads are made only when asked, and only for screens this graphic is on whose drawable has a
// device; kOnControlMapped or kOnControlOwn both give a control quad.
SpriteGraphic::SpriteGraphic(int kind, int screens, bool makequads) : Graphic(kind, screens) {
  if (makequads) {
    Drawable* control = pictor::ControlScreen();
    Drawable* subject = pictor::SubjectScreen();
    if ((screens & (kOnControlMapped | kOnControlOwn)) && control && control->device())
      controlQuad_ = std::make_unique<D3dQuad>(control->device());
    if ((screens & kOnSubject) && subject && subject->device())
      subjectQuad_ = std::make_unique<D3dQuad>(subject->device());
  }
  // A sprite starts active exactly when it has at least one quad.
  active_ = subjectQuad_ || controlQuad_;
}

// activate(true) cannot make a sprite without quads active.
void SpriteGraphic::activate(bool active) { active_ = active && (subjectQuad_ || controlQuad_); }

void SpriteGraphic::push() {
  Graphic::push();
  saved_.push_back(Saved{origin_, angle_, {scale_[0], scale_[1]}});
}

void SpriteGraphic::pop() {
  Graphic::pop();
  // With nothing saved, placement stays as it is.
  if (saved_.empty()) return;
  const Saved& s = saved_.back();
  origin_ = s.origin;
  angle_ = s.angle;
  scale_[0] = s.scale[0];
  scale_[1] = s.scale[1];
  // The restored placement reaches the quads only at the next rebuild.
  dirty_ = true;
  saved_.pop_back();
}

void SpriteGraphic::circle(Point& centre, int32_t& radius) {
  Rect r = rect();
  centre = r.center();
  // The radius fits the shorter side: a 30 by 20 rect gives a radius of 10.
  radius = std::min(r.height(), r.width()) / 2;
}

void SpriteGraphic::origin(Point p, bool rebuildnow) {
  origin_ = p;
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void SpriteGraphic::angle(float a, bool rebuildnow) {
  angle_ = a;
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void SpriteGraphic::scale(const float s[2], bool rebuildnow) {
  scale_[0] = s[0];
  scale_[1] = s[1];
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void SpriteGraphic::lock(int mode, const Rect* area) {
  // Mode 1 locks read-only; any other mode locks for writing.
  DWORD flags = mode == 1 ? D3DLOCK_READONLY : 0;
  if (subjectQuad_) subjectQuad_->lock(flags, area);
  if (controlQuad_) controlQuad_->lock(flags, area);
}

void SpriteGraphic::setpixel(Point p, Color c) {
  if (subjectQuad_) subjectQuad_->setpixel(p, c);
  if (controlQuad_) controlQuad_->setpixel(p, c);
}

Color SpriteGraphic::getpixel(Point p) {
  // When both quads exist, the control quad's pixel is returned; with neither, 0.
  if (controlQuad_) return controlQuad_->getpixel(p);
  if (subjectQuad_) return subjectQuad_->getpixel(p);
  return Color(0u);
}

void SpriteGraphic::unlock() {
  if (subjectQuad_) subjectQuad_->unlock();
  if (controlQuad_) controlQuad_->unlock();
}

Rect SpriteGraphic::sourcerect() {
  Rect r = rect();
  // The source is rect() moved to (0,0): a rect from (10,5) to (40,25) gives (0,0) to (30,20).
  return Rect(0, 0, r.width(), r.height());
}

void SpriteGraphic::placequads(const Rect& source) {
  if (controlQuad_) controlQuad_->place(maprect(rect(), kControlPlacement), source, angle_, scale_);
  if (subjectQuad_) subjectQuad_->place(maprect(rect(), kSubjectPlacement), source, angle_, scale_);
  // After this, isdirty reports that the quads match the current placement.
  dirty_ = false;
}

void SpriteGraphic::onviewport(Observable*, void*) {
  // Only the control quad is placed again here; dirty is set so that the next rebuild places both.
  if (controlQuad_) controlQuad_->place(maprect(rect(), kControlPlacement), sourcerect(), angle_, scale_);
  dirty_ = true;
}

void SpriteGraphic::ondevicelost(Observable*, void*) {
  // Each quad drops its device resources; ondevicereset restores them at the current placement.
  if (subjectQuad_) subjectQuad_->releasedevice();
  if (controlQuad_) controlQuad_->releasedevice();
}

void SpriteGraphic::ondevicereset(Observable*, void*) {
  if (controlQuad_) controlQuad_->restoredevice(maprect(rect(), kControlPlacement), sourcerect(), angle_, scale_);
  if (subjectQuad_) subjectQuad_->restoredevice(maprect(rect(), kSubjectPlacement), sourcerect(), angle_, scale_);
}
