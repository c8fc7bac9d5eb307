// Indices 2 to 5 and 10: creating, destroying, activating and moving the
// stimulus objects, and playing the sounds.
#include "MexOutputs.h"
#include "StimulusConverters.h"
#include "StimulusHandlers.h"
#include "StimulusShared.h"

#include "BoxGraphic.h"
#include "CircleGraphic.h"
#include "ObjectRef.h"
#include "PieGraphic.h"
#include "Playable.h"
#include "PolygonGraphic.h"
#include "UserText.h"
#include "XAudio2Sound.h"
#include "XBoxGraphic.h"

#include <mmreg.h>

#include <limits>
#include <stdexcept>

namespace stimgate {

namespace {

enum ObjectType {
  kCircle = 4,
  kBox = 5,
  kCrossedBox = 6,
  kPie = 7,
  kPolygon = 8,
  kText = 9,
  kXAudio2Sound = 10,
};

// Pen and brush of a new shape: a colour that is none draws no outline or
// no fill.
void pen_and_brush(GdiGraphic& g, const EdgeFace& colours) {
  if (colours.edge.none)
    g.pen(5, 0, Color(0u), false);
  else
    g.pen(0, 1, colours.edge.color, false);
  if (colours.face.none)
    g.brush(1, Color(0u), 6, false);
  else
    g.brush(0, colours.face.color, 6, false);
}

// A new shape centred on its own picture, not drawn yet.
uint64_t create_shape(const Args& in, int32_t type) {
  const EdgeFace colours = edge_face_of(in.array(1));
  const Size size = size_of(in.array(2));
  const Point centre(int32_t(size.width / 2), int32_t(size.height / 2));
  pictor& e = engine();
  ObjectRef<GdiGraphic> shape;
  switch (type) {
    case kCircle: shape = ObjectRef<GdiGraphic>(new CircleGraphic(centre, size, false, int_at(in, 3))); break;
    case kBox: shape = ObjectRef<GdiGraphic>(new BoxGraphic(centre, size, false, int_at(in, 3))); break;
    case kCrossedBox: shape = ObjectRef<GdiGraphic>(new XBoxGraphic(centre, size, false, int_at(in, 3))); break;
    case kPie: {
      const double start = in.number(3), angle = in.number(4);
      shape = ObjectRef<GdiGraphic>(new PieGraphic(centre, size, start, angle, false, int_at(in, 5)));
      break;
    }
    case kPolygon: {
      const std::vector<double> x = in.doubles(3), y = in.doubles(4);
      if (y.size() < x.size()) throw ArgumentError("X & Y must have the same length.");
      const int32_t mask = int_at(in, 5);
      shape = ObjectRef<GdiGraphic>(new PolygonGraphic(centre, size, x.data(), y.data(), x.size(), false, mask));
      break;
    }
    default:
      throw std::logic_error("not a shape type");
  }
  pen_and_brush(*shape, colours);
  return e.AddGraphic(shape.get());
}

uint64_t create_text(const Args& in) {
  const CStringEx text = in.text(1);
  const int32_t mask = int_at(in, 2);
  pictor& e = engine();
  ObjectRef<Graphic> graphic(new UserText(text, mask));
  return e.AddGraphic(graphic.get());
}

// An XAudio2 sound from a WAV file, or from single-precision samples with
// one row per channel, played as 32-bit float.
uint64_t create_sound(const Args& in) {
  const mxArray* source = in.array(1);
  pictor& e = engine();
  if (mxIsChar(source)) {
    const CStringEx file = in.text(1);
    EnsureAudioEngine();
    ObjectRef<Sound> sound(new XAudio2Sound(file));
    return e.AddSound(sound.get());
  }
  if (!mxIsSingle(source) || mxIsComplex(source) || mxGetNumberOfDimensions(source) != 2)
    throw ArgumentError("Input 2 must be a single-precision matrix of samples, one row per channel.");
  const double rate = in.number(2);
  const size_t channels = mxGetM(source);
  // The format's block alignment (channels x 4 bytes) is 16 bits wide.
  if (channels * sizeof(float) > std::numeric_limits<WORD>::max())
    throw ArgumentError("Input 2 has more channels than a sound format can hold.");
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = DWORD(truncate_to_uint64(rate));
  format.wBitsPerSample = 32;
  format.nBlockAlign = WORD(channels * sizeof(float));
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  EnsureAudioEngine();
  ObjectRef<Sound> sound(new XAudio2Sound(mxGetData(source), mxGetNumberOfElements(source) * sizeof(float), format));
  return e.AddSound(sound.get());
}

// Ids arrive as doubles; NaN ones are skipped.
template <class Op>
void each_id(const std::vector<double>& ids, Op op) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == ids[i]) op(i, truncate_to_uint64(ids[i]));
}

}  // namespace

void create_object(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  const int32_t type = int_at(in, 0);
  uint64_t id = 0;
  switch (type) {
    case kCircle:
    case kBox:
    case kCrossedBox:
    case kPie:
    case kPolygon: id = create_shape(in, type); break;
    case kText: id = create_text(in); break;
    case kXAudio2Sound: id = create_sound(in); break;
    case 1: case 2: case 3: case 11: case 12:
      throw std::runtime_error("stimgate: object type " + std::to_string(type) + " is not available in this build.");
    default:
      return;
  }
  out.set(0, number_value(double(id)));
}

void destroy_objects(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const uint64_t code = in.code(0);
  const std::vector<double> ids = in.doubles(1);
  pictor& e = engine();
  each_id(ids, [&](size_t, uint64_t id) {
    if (code == 1) e.DeleteGraphic(id);
    if (code == 2) e.DeleteSound(id);
  });
}

void activate_objects(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const uint64_t code = in.code(0);
  const std::vector<double> ids = in.doubles(1);
  const std::vector<unsigned char> flags = in.flags(2);
  if (flags.empty()) throw ArgumentError("Input 3 must be a logical array.");
  pictor& e = engine();
  // The last flag stands for the ids beyond the array.
  each_id(ids, [&](size_t i, uint64_t id) {
    const bool active = flags[i < flags.size() ? i : flags.size() - 1] != 0;
    if (code == 1) e.ActivateGraphic(id, active);
    if (code == 2) e.ActivateSound(id, active);
  });
}

void move_objects(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const std::vector<double> ids = in.doubles(0);
  const std::vector<double> positions = in.doubles(1);
  const size_t rows = mxGetM(in.array(1));
  if (rows == 0 || positions.size() < rows * 2 || mxGetNumberOfDimensions(in.array(1)) != 2)
    throw ArgumentError("Input 2 must be an n-by-2 matrix of positions.");
  pictor& e = engine();
  // The last row stands for the ids beyond the matrix.
  each_id(ids, [&](size_t i, uint64_t id) {
    const size_t row = i < rows ? i : rows - 1;
    const double x = positions[row], y = positions[row + rows];
    if (x != x || y != y) return;
    // Lines have no origin: they are not moved.
    if (auto* sprite = dynamic_cast<SpriteGraphic*>(e.FindGraphic(id)))
      sprite->origin(Point(truncate_to_int32(x), truncate_to_int32(y)), false);
  });
}

void play_sounds(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const std::vector<double> ids = in.doubles(0);
  const bool play = flag_at(in, 1);
  pictor& e = engine();
  each_id(ids, [&](size_t, uint64_t id) { e.Play(id, play); });
}

}  // namespace stimgate
