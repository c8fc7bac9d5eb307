#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "Color.h"
#include "D3dLine.h"
#include "Graphic.h"

// A trail of the last points added, of fixed capacity, drawn as a line
// list, a line strip or points (for example a gaze trace on the control
// screen).
class LineGraphic : public Graphic {
public:
  enum LineType { kLineList = 0, kLineStrip = 1, kPointList = 2 };
  static constexpr uint32_t kMaxCapacity = 10000000;

  // Throws pictor_error for a capacity of 0 or above kMaxCapacity.
  LineGraphic(int32_t linetype, uint32_t capacity, Color color, int screens);

  void activate(bool active) override;
  void draw(Drawable* screen, uint64_t refresh) override;
  void push() override;
  void pop() override;
  virtual Color color() { return color_; }
  // Only points added from now on take the colour.
  virtual void color(Color c) { color_ = c; }
  virtual int32_t linetype() { return lineType_; }
  virtual void linetype(int32_t type) { lineType_ = type; }
  virtual int32_t count() { return writeIndex_; }
  virtual void addpoint(uint32_t n, const Point* points);
  virtual void clear();

  uint32_t capacity() const { return capacity_; }
  bool wrapped() const { return wrapped_; }
  D3dLine* subjectline() const { return subjectLine_.get(); }
  D3dLine* controlline() const { return controlLine_.get(); }

protected:
  void onviewport(Observable* sender, void* arg) override;
  void ondevicelost(Observable* sender, void* arg) override;
  void ondevicereset(Observable* sender, void* arg) override;

private:
  struct Entry {
    Point point;
    Color color = Color(255, 0, 0, 0);
  };
  LineVertex vertex(const Entry& e, int mask);
  // Writes the stored points into a line's ring again, oldest first.
  void refill(D3dLine& line, int mask);
  D3DPRIMITIVETYPE primitive() const;

  int32_t lineType_;
  Color color_;
  std::vector<Entry> points_;
  int32_t writeIndex_ = 0;
  uint32_t capacity_;
  bool wrapped_ = false;
  std::deque<std::pair<int32_t, Color>> saved_;
  std::unique_ptr<D3dLine> subjectLine_;
  std::unique_ptr<D3dLine> controlLine_;
};
