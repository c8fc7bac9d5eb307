/*
 * Turns screen opening, drawing and back-buffer capture into gateway calls checked through ok, and
 * converts a capture's H-by-W-by-3 uint8 array into a Picture.
 */
#include "StimulusSession.h"

using namespace mexhost;

namespace gatewayfake {

Rgb Picture::at(size_t x, size_t y) const {
  // x picks the column and y the row, with the R, G and B planes one after another. With height 2
  // and width 3, (1, 0) gives i = 2 and reads green at 6 + 2 = 8.
  const size_t plane = height * width, i = x * height + y;
  return Rgb{data[i], data[plane + i], data[2 * plane + i]};
}

Array colour(Rgb c) { return D({double(c.r), double(c.g), double(c.b)}); }

void StimulusSession::open_subject(int left, int top, int right, int bottom, Rgb c) {
  ok(0, {D(1), D(1), D(0), colour(c), D({double(left), double(top), double(right), double(bottom)}), L(true)});
}

void StimulusSession::open_control(int left, int top, int right, int bottom, Rgb c) {
  ok(0, {D(1), D(101), D(0), colour(c), D({double(left), double(top), double(right), double(bottom)})});
}

void StimulusSession::draw(double refresh, double flags) { ok(0, {D(8), D(refresh), D(flags), L(true)}); }

Picture StimulusSession::capture(double selector) {
  CallResult r = ok(1, {D(1), D(204), D(selector)});
  return picture_of(r.out(0));
}

Picture picture_of(const mxArray* a) {
  Picture p;
  // Anything other than a non-empty three-dimensional uint8 array gives an empty Picture.
  if (!a || mxIsEmpty(a) || !mxIsUint8(a) || mxGetNumberOfDimensions(a) != 3) return p;
  const mwSize* dims = mxGetDimensions(a);
  p.height = dims[0];
  p.width = dims[1];
  const uint8_t* bytes = static_cast<const uint8_t*>(mxGetData(a));
  p.data.assign(bytes, bytes + mxGetNumberOfElements(a));
  return p;
}

}  // namespace gatewayfake
