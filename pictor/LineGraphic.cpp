/*
 * Keeps a fixed-size ring of points, each with the colour current when it was added, and mirrors
 * the ring into one D3dLine per screen the graphic was created for. addpoint writes into the ring
 * and appends the same points, mapped for each screen, to that screen's line. On a viewport change
 * or device reset, refill rebuilds a line from the ring, oldest first, because the lines hold
 * already mapped coordinates. push and pop save line type and colour on top of the base state.
 */
#include "LineGraphic.h"

#include "Drawable.h"
#include "pictor.h"
#include "pictor_error.h"

namespace {

// A capacity of 0 leaves no ring to wrap in, and a huge one overflows the
// vertex count of the buffer.
uint32_t CheckedCapacity(uint32_t capacity) {
  if (capacity == 0 || capacity > LineGraphic::kMaxCapacity)
    throw pictor_error("LineGraphic, The capacity must be between 1 and %u.", LineGraphic::kMaxCapacity);
  return capacity;
}

}  // namespace

LineGraphic::LineGraphic(int32_t linetype, uint32_t capacity, Color color, int screens)
    : Graphic(kLineKind, screens), lineType_(linetype), color_(color), capacity_(CheckedCapacity(capacity)) {
  points_.resize(capacity_);
  Drawable* control = pictor::ControlScreen();
  Drawable* subject = pictor::SubjectScreen();
  // A line is made only for a screen both requested and having a device now. While neither line
  // exists, activate keeps the graphic inactive.
  if ((screens & (kOnControlMapped | kOnControlOwn)) && control && control->device())
    controlLine_ = std::make_unique<D3dLine>(control->device(), capacity_);
  if ((screens & kOnSubject) && subject && subject->device())
    subjectLine_ = std::make_unique<D3dLine>(subject->device(), capacity_);
  active_ = subjectLine_ || controlLine_;
}

void LineGraphic::activate(bool active) { active_ = active && (subjectLine_ || controlLine_); }

D3DPRIMITIVETYPE LineGraphic::primitive() const {
  switch (lineType_) {
    case kLineStrip: return D3DPT_LINESTRIP;
    case kPointList: return D3DPT_POINTLIST;
    default: return D3DPT_LINELIST;
  }
}

void LineGraphic::draw(Drawable* screen, uint64_t) {
  if (!active_ || !screen) return;
  if (screen == pictor::ControlScreen() && controlLine_)
    controlLine_->draw(primitive(), wrapped_);
  else if (screen == pictor::SubjectScreen() && subjectLine_)
    subjectLine_->draw(primitive(), wrapped_);
}

void LineGraphic::push() {
  // The base state is pushed first and popped first, so both stacks grow and shrink together.
  Graphic::push();
  saved_.emplace_back(lineType_, color_);
}

void LineGraphic::pop() {
  Graphic::pop();
  if (saved_.empty()) return;
  lineType_ = saved_.back().first;
  color_ = saved_.back().second;
  saved_.pop_back();
}

LineVertex LineGraphic::vertex(const Entry& e, int mask) {
  Point p = mappoint(e.point, mask);
  // The vertex takes the entry's own colour, not the current one.
  return LineVertex{float(p.x), float(p.y), 0.0f, 1.0f, e.color.value()};
}

void LineGraphic::addpoint(uint32_t n, const Point* points) {
  if (n == 0 || !points) return;
  std::vector<LineVertex> subject, control;
  subject.reserve(subjectLine_ ? n : 0);
  control.reserve(controlLine_ ? n : 0);
  for (uint32_t i = 0; i < n; ++i) {
    Entry& e = points_[writeIndex_];
    e.point = points[i];
    e.color = color_;
    // Example: with capacity 3 and writeIndex_ 2, the point goes to slot 2, the index wraps to 0
    // and wrapped_ becomes true. From then on the index is both the next slot and the oldest
    // point.
    writeIndex_ = int32_t((uint32_t(writeIndex_) + 1) % capacity_);
    if (writeIndex_ == 0) wrapped_ = true;
    if (subjectLine_) subject.push_back(vertex(e, kSubjectPlacement));
    if (controlLine_) control.push_back(vertex(e, kControlPlacement));
  }
  // Each vector holds exactly n vertices whenever its line exists, and it is passed only then.
  if (controlLine_) controlLine_->append(control.data(), n);
  if (subjectLine_) subjectLine_->append(subject.data(), n);
}

void LineGraphic::clear() {
  // Old entries stay in points_ but are no longer reached: refill reads only below writeIndex_
  // until the ring wraps again.
  writeIndex_ = 0;
  wrapped_ = false;
  if (subjectLine_) subjectLine_->clear();
  if (controlLine_) controlLine_->clear();
}

void LineGraphic::refill(D3dLine& line, int mask) {
  std::vector<LineVertex> vertices;
  vertices.reserve(capacity_);
  const uint32_t w = uint32_t(writeIndex_);
  // Once wrapped, the slots from w to the end are older than those before w. Example: capacity 5
  // and w 2 give the order 2, 3, 4, 0, 1.
  if (wrapped_)
    for (uint32_t i = w; i < capacity_; ++i) vertices.push_back(vertex(points_[i], mask));
  for (uint32_t i = 0; i < w; ++i) vertices.push_back(vertex(points_[i], mask));
  line.refill(vertices.data(), uint32_t(vertices.size()));
}

void LineGraphic::onviewport(Observable*, void*) {
  // Only the control line is rebuilt here; the subject line keeps the vertices it was given.
  if (controlLine_) refill(*controlLine_, kControlPlacement);
}

void LineGraphic::ondevicelost(Observable*, void*) {
  // The lines let go of their device resources, but points_ survives, and ondevicereset rebuilds
  // both lines from it.
  if (subjectLine_) subjectLine_->releasedevice();
  if (controlLine_) controlLine_->releasedevice();
}

void LineGraphic::ondevicereset(Observable*, void*) {
  if (controlLine_) refill(*controlLine_, kControlPlacement);
  if (subjectLine_) refill(*subjectLine_, kSubjectPlacement);
}
