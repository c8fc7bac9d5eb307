// Indices 2 to 5 and 10: creating, destroying, activating and moving the
// stimulus objects, and playing the sounds.
#include "MexOutputs.h"
#include "StimulusConverters.h"
#include "StimulusHandlers.h"
#include "StimulusShared.h"

#include "MovieFrame.h"

#include "BitmapGraphic.h"
#include "BoxGraphic.h"
#include "CircleGraphic.h"
#include "LedObject.h"
#include "LineGraphic.h"
#include "ObjectRef.h"
#include "PieGraphic.h"
#include "Playable.h"
#include "PolygonGraphic.h"
#include "UserText.h"
#include "WasapiSound.h"
#include "XAudio2Sound.h"
#include "XBoxGraphic.h"
#include "pictor_error.h"

#include <mmreg.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace stimgate {

namespace {

enum ObjectType {
  kBitmap = 1,
  kMovie = 2,
  kLine = 3,
  kCircle = 4,
  kBox = 5,
  kCrossedBox = 6,
  kPie = 7,
  kPolygon = 8,
  kText = 9,
  kXAudio2Sound = 10,
  kWasapiSound = 11,
  kLed = 12,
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

// A bitmap from an image file (file name, key colour, mask), or from raw
// pixels ([height width channels], pixels, key colour, mask): 32-bit BGRA
// values, rows top to bottom. With 3 channels the pixels equal to the key
// are transparent and all others opaque; otherwise their alpha is kept.
uint64_t create_bitmap(const Args& in) {
  const size_t after_type = in.count() - 1;
  if (after_type != 3 && after_type != 4) throw pictor_error("Invalid number of arguments!");
  pictor& e = engine();
  if (after_type == 3) {
    const CStringEx file = in.text(1);
    const Color key = color_of(in.array(2));
    const int32_t mask = int_at(in, 3);
    ObjectRef<Graphic> bitmap(new BitmapGraphic(file, false, key, mask));
    return e.AddGraphic(bitmap.get());
  }
  const std::vector<double> shape = in.doubles(1);
  if (shape.size() < 3) throw ArgumentError("Input 2 must be [height width channels].");
  const int32_t height = truncate_to_int32(shape[0]), width = truncate_to_int32(shape[1]);
  if (height <= 0 || width <= 0) throw ArgumentError("Input 2 must give a positive height and width.");
  const mxArray* pixels = in.array(2);
  // Both sizes fit in 31 bits, so the byte count fits in 64.
  const uint64_t needed = uint64_t(width) * uint64_t(height) * 4;
  if (!(mxIsNumeric(pixels) || mxIsLogical(pixels) || mxIsChar(pixels)) || mxIsComplex(pixels) || mxIsSparse(pixels) ||
      uint64_t(mxGetNumberOfElements(pixels)) * mxGetElementSize(pixels) < needed)
    throw ArgumentError("Input 3 must hold width x height 32-bit pixels.");
  const Color key = color_of(in.array(3));
  const int32_t mask = int_at(in, 4);
  const Size size{uint32_t(width), uint32_t(height)};
  const auto* data = static_cast<const uint32_t*>(mxGetData(pixels));
  ObjectRef<BitmapGraphic> bitmap;
  if (shape[2] == 3) {
    bitmap = ObjectRef<BitmapGraphic>(new BitmapGraphic(size, data, key, mask));
  } else {
    bitmap = ObjectRef<BitmapGraphic>(new BitmapGraphic(size, mask));
    bitmap->setpixels(size, data);
  }
  return e.AddGraphic(bitmap.get());
}

// A movie streamed from a file (file name, buffer seconds, mask), or held in
// memory (size, seconds per frame, mask) for the frames a script adds.
uint64_t create_movie(const Args& in) {
  const mxArray* source = in.array(1);
  const double seconds = in.number(2);
  const int32_t mask = int_at(in, 3);
  pictor& e = engine();
  ObjectRef<Graphic> movie;
  if (mxIsChar(source))
    movie = ObjectRef<Graphic>(new MovieFrame(in.text(1), seconds, mask));
  else
    movie = ObjectRef<Graphic>(new MovieFrame(size_of(source), seconds, mask));
  return e.AddGraphic(movie.get());
}

// A line: strip (1) or list (0), always opaque; a capacity the line
// cannot hold (0, negative, huge) is refused by the line itself.
uint64_t create_line(const Args& in) {
  Color colour = color_of(in.array(1));
  colour.a = 255;
  const uint64_t capacity = std::min<uint64_t>(truncate_to_uint64(in.number(2)), UINT32_MAX);
  const int32_t type = std::max(0, std::min(1, int_at(in, 3)));
  const int32_t mask = int_at(in, 4);
  pictor& e = engine();
  ObjectRef<Graphic> line(new LineGraphic(type, uint32_t(capacity), colour, mask));
  return e.AddGraphic(line.get());
}

// A sound of either engine from a WAV file, or from single-precision
// samples with one row per channel, played as 32-bit float.
template <class SoundClass>
uint64_t create_sound(const Args& in) {
  const mxArray* source = in.array(1);
  pictor& e = engine();
  if (mxIsChar(source)) {
    const CStringEx file = in.text(1);
    EnsureAudioEngine();
    ObjectRef<Sound> sound(new SoundClass(file));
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
  ObjectRef<Sound> sound(new SoundClass(mxGetData(source), mxGetNumberOfElements(source) * sizeof(float), format));
  return e.AddSound(sound.get());
}

// An LED object opened on the named device; one that cannot be opened is
// removed again before the error goes on.
uint64_t create_led(const Args& in) {
  const CStringEx device = in.text(1);
  pictor& e = engine();
  const uint64_t id = e.CreateLED();
  Sound* sound = e.FindSound(id);
  try {
    if (!sound || sound->kind() != kLedSound) throw pictor_error("The LED driver made an object that is not an LED.");
    static_cast<LedObject*>(sound)->open(device);
  } catch (...) {
    e.DeleteSound(id);
    throw;
  }
  return id;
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
    case kBitmap: id = create_bitmap(in); break;
    case kMovie: id = create_movie(in); break;
    case kLine: id = create_line(in); break;
    case kText: id = create_text(in); break;
    case kXAudio2Sound: id = create_sound<XAudio2Sound>(in); break;
    case kWasapiSound: id = create_sound<WasapiSound>(in); break;
    case kLed: id = create_led(in); break;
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
