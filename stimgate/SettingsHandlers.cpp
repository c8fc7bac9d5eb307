/*
 * Serves the stimulus-settings entry and the keyboard entry, each switching on the code in input
 * 1. The handlers query or change the shared engine, the subject screen, the audio engine, the
 * touch slots or a file-level keyboard reader, then write MATLAB arrays through Outputs. Most
 * handlers call engine() before using pictor's static functions, so the engine exists before they
 * act; code 15 depends on that order. Per-id queries take a double vector, skip NaN ids and leave
 * that element of each output unset or zero. Unknown codes do nothing and set no output.
 */
#include "SettingsHandlers.h"

#include "MexOutputs.h"
#include "MexText.h"
#include "MovieFrame.h"
#include "StimulusShared.h"
#include "TouchSlots.h"

#include "GdiGraphic.h"
#include "Graphic.h"
#include "Playable.h"
#include "Sound.h"
#include "TouchInput.h"
#include "CStringEx.h"
#include "kbd.h"
#include "pictor_error.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace stimgate {

namespace {

// Read by index 12 only; made without a device at load.
kbd g_keyboard;

// Ids arrive as doubles; NaN ones are skipped.
template <class Op>
void each_id(const std::vector<double>& ids, Op op) {
  // NaN is the only value unequal to itself, so this test drops NaN ids. op still receives the
  // original index i, which keeps every output element aligned with its input id.
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == ids[i]) op(i, truncate_to_uint64(ids[i]));
}

MxArray texts_column(const std::vector<std::string>& texts) {
  // The result is a texts.size()-by-1 cell. Each text_array is released into the cell, which then
  // owns it.
  MxArray cell(mxCreateCellMatrix(texts.size(), 1));
  for (size_t i = 0; i < texts.size(); ++i) mxSetCell(cell.get(), i, text_array(texts[i]).release());
  return cell;
}

// The optional logical of codes 4 and 10: absent, or its first element.
bool optional_flag(const Args& in, size_t k, bool& value) {
  // Returns whether input k was given, and writes value only in that case, so the caller's default
  // survives an absent input. A given but empty input is refused by flag_at.
  if (!in.has(k)) return false;
  value = flag_at(in, k);
  return true;
}

// An unknown shape gives an empty text, and the shape cell stores that text.
const char* shape_name(int shape) {
  switch (shape) {
    case kCircleShape: return "CIRCLE";
    case kBoxShape: return "BOX";
    case kPieShape: return "PIE";
    case kPolygonShape: return "POLYGON";
    default: return "";
  }
}

// Code 1: the kind and, for GDI shapes, the shape of each id.
void kinds(Outputs& out, const Args& in) {
  const std::vector<double> ids = in.doubles(1);
  // Both cells are ids.size()-by-1. A NaN id leaves its two cells unset, while an id that is
  // neither a graphic nor a sound gets empty texts in both.
  MxArray kind_cell(mxCreateCellMatrix(ids.size(), 1)), shape_cell(mxCreateCellMatrix(ids.size(), 1));
  each_id(ids, [&](size_t i, uint64_t id) {
    pictor& e = engine();
    std::string kind, shape;
    // Graphics are looked up before sounds, so a graphic is reported if both lookups would match.
    if (Graphic* g = e.FindGraphic(id)) {
      kind = GraphicKindName(g->kind());
      // Only GDI graphics report a shape. If the dynamic_cast fails despite the kind, the shape
      // stays empty.
      if (g->kind() == kGdiKind)
        if (auto* gdi = dynamic_cast<GdiGraphic*>(g)) shape = shape_name(gdi->shape());
    } else if (Sound* s = e.FindSound(id)) {
      kind = SoundKindName(s->kind());
    }
    mxSetCell(kind_cell.get(), i, text_array(kind).release());
    mxSetCell(shape_cell.get(), i, text_array(shape).release());
  });
  out.set(0, std::move(kind_cell));
  out.set(1, std::move(shape_cell));
}

// Code 2: every object in list order.
void list(Outputs& out) {
  std::vector<uint64_t> ids;
  std::vector<std::string> names;
  std::vector<bool> active;
  // ListObjects fills three parallel vectors. The loop below indexes names and active by the count
  // of ids, so the three must have equal length.
  engine().ListObjects(ids, names, active);
  MxArray id_column(mxCreateDoubleMatrix(ids.size(), 1, mxREAL));
  MxArray active_column(mxCreateLogicalMatrix(ids.size(), 1));
  for (size_t i = 0; i < ids.size(); ++i) {
    mxGetPr(id_column.get())[i] = double(ids[i]);
    mxGetLogicals(active_column.get())[i] = active[i];
  }
  out.set(0, std::move(id_column));
  out.set(1, texts_column(names));
  out.set(2, std::move(active_column));
}

// Code 3: whether each virtual key is down now.
void keys_down(Outputs& out, const Args& in) {
  const std::vector<double> codes = in.doubles(1);
  // The result is a 1-by-n row, whereas codes 1 and 2 return columns.
  MxArray down(mxCreateLogicalMatrix(1, codes.size()));
  // GetAsyncKeyState sets the high bit 0x8000 while the key is down. Codes are truncated, so 65.9
  // asks about key 65.
  for (size_t i = 0; i < codes.size(); ++i)
    mxGetLogicals(down.get())[i] = (GetAsyncKeyState(truncate_to_int32(codes[i])) & 0x8000) != 0;
  out.set(0, std::move(down));
}

// Maps the process's Windows priority class to 1 (below normal) through 5 (realtime). Any other
// class, such as idle, gives 0.
double priority_class_number() {
  switch (GetPriorityClass(GetCurrentProcess())) {
    case BELOW_NORMAL_PRIORITY_CLASS: return 1;
    case NORMAL_PRIORITY_CLASS: return 2;
    case ABOVE_NORMAL_PRIORITY_CLASS: return 3;
    case HIGH_PRIORITY_CLASS: return 4;
    case REALTIME_PRIORITY_CLASS: return 5;
    default: return 0;
  }
}

// Code 4: boost, restore or (without input) only report.
void boost(Outputs& out, const Args& in) {
  bool on = false;
  // When input 2 is given, true asks for mode 1 and false for mode 0. When it is absent,
  // 0x7FFFFFFF is passed as the report-only mode.
  const int mode = optional_flag(in, 1, on) ? (on ? 1 : 0) : 0x7FFFFFFF;
  // The engine is made before the static BoostPriority call.
  engine();
  const bool boosted = pictor::BoostPriority(mode);
  out.set(0, logical_value(boosted));
  // The class is read after BoostPriority, so the second output shows the result of the boost or
  // restore.
  out.set(1, number_value(priority_class_number()));
}

// Code 5: one element is a mode on the subject screen's centre, two or more
// a position to move the cursor to.
void cursor(const Args& in) {
  const std::vector<double> values = in.doubles(1);
  if (values.empty()) throw ArgumentError("Input 2 must be a mode or a position.");
  engine();
  // With a single element, its truncated value is the mode and the subject screen's centre is the
  // point. Without a subject screen the call returns silently.
  if (values.size() == 1) {
    Drawable* subject = pictor::SubjectScreen();
    if (!subject) return;
    Point centre = subject->rect.center();
    pictor::ConfineCursor(&centre, truncate_to_int32(values[0]));
    return;
  }
  // Only the first two elements are read, and any further ones are ignored.
  Point at(truncate_to_int32(values[0]), truncate_to_int32(values[1]));
  pictor::ConfineCursor(&at, 0x7FFFFFFF);
}

// Code 6: the subject screen's threshold at a share s of its scan-line
// range; 0 turns the scan-line wait off. A result below 0 (or NaN) gives 0
// and one beyond 32 bits the largest line.
void threshold(const Args& in) {
  const double s = in.number(1);
  Drawable* subject = pictor::SubjectScreen();
  if (!subject) return;
  // Only an exact 0 turns the wait off. Any other s, however small, goes through the scaling
  // below.
  if (s == 0) {
    subject->threshold = 0;
    return;
  }
  const uint32_t range = subject->scanlinemax - subject->scanlinemin;
  // For example, with scanlinemin 30, scanlinemax 1110 and s = 0.5, the range is 1080 and the line
  // is trunc(540 + 30) = 570. With s = -1, the line is -1050, which gives a threshold of 0.
  const double line = std::trunc(double(range) * s + double(subject->scanlinemin));
  // The negated comparison is what sends NaN down this branch along with zero and negative lines.
  if (!(line > 0))
    subject->threshold = 0;
  else if (line >= double(std::numeric_limits<uint32_t>::max()))
    subject->threshold = std::numeric_limits<uint32_t>::max();
  else
    subject->threshold = uint32_t(line);
}

// Code 13: the position and looping flag of each movie.
void movie_positions(Outputs& out, const Args& in) {
  const std::vector<double> ids = in.doubles(1);
  // Both outputs are 1-by-n rows. An id that is NaN, unknown or not a movie keeps 0 and false,
  // because MATLAB zero-fills new arrays.
  MxArray positions(mxCreateDoubleMatrix(1, ids.size(), mxREAL));
  MxArray looping(mxCreateLogicalMatrix(1, ids.size()));
  each_id(ids, [&](size_t i, uint64_t id) {
    Graphic* g = engine().FindGraphic(id);
    // The kind is checked before the dynamic_cast, and the cast can still give null. Either
    // failure skips the id.
    auto* movie = g && g->kind() == kMovieKind ? dynamic_cast<MovieFrame*>(g) : nullptr;
    if (!movie) return;
    mxGetPr(positions.get())[i] = movie->currentposition();
    mxGetLogicals(looping.get())[i] = movie->looping();
  });
  out.set(0, std::move(positions));
  out.set(1, std::move(looping));
}

// The sub-format's first 32-bit word names the encoding of an extensible
// format.
uint32_t encoding(const WAVEFORMATEXTENSIBLE& f) {
  // A non-extensible format's tag is already its encoding.
  if (f.Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) return f.Format.wFormatTag;
  uint32_t first;
  // memcpy reads the GUID's first four bytes (Data1). For the standard KSDATAFORMAT sub-types this
  // equals the matching WAVE_FORMAT tag, so callers can switch on one value.
  std::memcpy(&first, &f.SubFormat, sizeof first);
  return first;
}

// REFERENCE_TIME counts 100-ns units, so 10000 of them make 1 ms. Adding 0.5 before truncating
// rounds the result: 101000 gives 10 and 105000 gives 11.
int milliseconds(REFERENCE_TIME period) { return int(std::trunc(double(period) / 10000.0 + 0.5)); }

std::string mix_format_text(const PlaybackDevice& d) {
  const WAVEFORMATEX& f = d.mixFormat.Format;
  // The float text has no bit depth and the PCM text does. Any other encoding gives an empty text.
  switch (encoding(d.mixFormat)) {
    case WAVE_FORMAT_IEEE_FLOAT:
      return CStringEx().FormatEx("%d Ch, Float, %d Hz, %d ms", int(f.nChannels), int(f.nSamplesPerSec),
                                  milliseconds(d.defaultPeriod));
    case WAVE_FORMAT_PCM:
      return CStringEx().FormatEx("%d Ch, %d bits, %d Hz, %d ms", int(f.nChannels), int(f.wBitsPerSample),
                                  int(f.nSamplesPerSec), milliseconds(d.defaultPeriod));
    default:
      return "";
  }
}

MxArray exclusive_formats(const PlaybackDevice* d) {
  // With no device, or a device with no formats, the result is a single text instead of a cell.
  if (!d || d->formats.empty()) return text_array("No supported format");
  std::vector<std::string> texts;
  // Every format is reported with the device's minimum period, not its default one.
  for (const WAVEFORMATEXTENSIBLE& x : d->formats)
    texts.push_back(CStringEx().FormatEx("%d Ch, %d bits, %d Hz, %d ms", int(x.Format.nChannels),
                                         int(x.Format.wBitsPerSample), int(x.Format.nSamplesPerSec),
                                         milliseconds(d->minimumPeriod)));
  return texts_column(texts);
}

// Code 14 with the code alone: the engine, device and format in use.
void audio_report(Outputs& out) {
  const Playable& p = *AudioEngine();
  const int e = p.engine;
  // Engines 2 to 4 use the WASAPI device list. Engine 1 is described by the default device, and
  // any other engine by no device.
  const bool wasapi = e >= 2 && e <= 4;
  // The selected device, when the list has one.
  const PlaybackDevice* selected = p.selected < p.devices.size() ? &p.devices[p.selected] : nullptr;
  const PlaybackDevice* described = e == 1 ? &p.defaultDevice : wasapi ? selected : nullptr;

  out.set(0, number_value(e));
  // Device and format indices are 1-based for MATLAB. They read 1 when they do not apply, and the
  // format index is taken from the device only for engine 3.
  out.set(1, number_value(wasapi ? double(p.selected) + 1 : 1));
  out.set(2, number_value(e == 3 && selected ? double(selected->selectedFormat) + 1 : 1));
  if (e == 1) {
    out.set(3, text_array(p.defaultDevice.name.empty() ? "Default playback device" : p.defaultDevice.name));
    out.set(4, text_array("Default playback format"));
  } else if (wasapi) {
    std::vector<std::string> names;
    for (const PlaybackDevice& d : p.devices) names.push_back(d.name);
    out.set(3, names.empty() ? text_array("No device detected") : texts_column(names));
    // Engine 3 lists the selected device's supported formats. Engines 2 and 4 give its mix format
    // text, or an empty text when no device is selected.
    out.set(4, e == 3 ? exclusive_formats(selected) : text_array(selected ? mix_format_text(*selected) : ""));
  } else {
    out.set(3, text_array(""));
    out.set(4, text_array(""));
  }
  // When no device is described, the driver texts come from a default-made DriverInfo. The struct
  // has the same five fields in every case.
  const DriverInfo none;
  const DriverInfo& driver = described ? described->driver : none;
  out.set(5, StructBuilder()
                 .add("Driver", text_array(driver.description))
                 .add("DriverVersion", text_array(driver.version))
                 .add("DriverDate", text_array(driver.date))
                 .add("DriverProvider", text_array(driver.provider))
                 .add("NumWasapiDevice", number_value(double(p.devices.size())))
                 .make());
}

void audio_engine(Outputs& out, const Args& in) {
  // The engine and then the audio engine are made before the argument count is checked.
  engine();
  EnsureAudioEngine();
  // Only the code alone, which reports, or the code with engine, device and format, which selects,
  // is accepted.
  if (in.count() != 1 && in.count() != 4) throw pictor_error("The number of arguments is incorrect!");
  if (in.count() == 1) {
    audio_report(out);
    return;
  }
  Playable& p = *AudioEngine();
  // Device and format are 1-based, so a device of 3 selects p.devices[2].
  const uint64_t e = in.code(1), device = in.code(2), format = in.code(3);
  // 0 keeps the engine; a device or format of 0 becomes all ones, which
  // keeps that choice too.
  p.select(e == 0 ? p.engine : int(e), size_t(device - 1), size_t(format - 1));
}

// Code 16: a batch of JPEG images decoded into one array; the last
// failure's message comes as a warning after the array.
void jpeg_batch(Outputs& out, const Args& in) {
  const std::vector<double> shape = in.doubles(1);
  // Only the first three elements of input 2 are read.
  if (shape.size() < 3) throw ArgumentError("Input 2 must be [width height count].");
  const uint64_t width = truncate_to_uint64(shape[0]), height = truncate_to_uint64(shape[1]),
                 count = truncate_to_uint64(shape[2]);
  // Width and height must fit Size's 32-bit fields. Count is limited only by the length of the
  // cell array checked below.
  if (width > UINT32_MAX || height > UINT32_MAX) throw ArgumentError("Input 2 must give a width and height of 32 bits.");
  const mxArray* cells = in.array(2);
  if (!mxIsCell(cells) || mxGetNumberOfElements(cells) < count)
    throw ArgumentError("Input 3 must be a cell array of at least count JPEG byte arrays.");
  std::vector<pictor::JPEGBytes> images;
  for (uint64_t i = 0; i < count; ++i) {
    const mxArray* bytes = mxGetCell(cells, size_t(i));
    // A cell that holds no array, or holds a non-uint8 array, is refused with its 1-based cell
    // number.
    if (!bytes || !mxIsUint8(bytes))
      throw ArgumentError("Input 3 must hold uint8 arrays (cell " + std::to_string(i + 1) + " does not).");
    // Each entry records the cell's data pointer and byte count.
    images.push_back({static_cast<const uint8_t*>(mxGetData(bytes)), mxGetNumberOfElements(bytes)});
  }
  const Size size{uint32_t(width), uint32_t(height)};
  pictor::JPEGBatchBytes(size, count);
  // The engine is made only when there is something to decode.
  if (count != 0) engine();
  // The array is 3 x width x height x count, so each pixel's three bytes are contiguous. For
  // example, 640x480 with 10 images gives 9,216,000 bytes.
  const mwSize dims[4] = {3, mwSize(width), mwSize(height), mwSize(count)};
  MxArray batch(mxCreateNumericArray(4, dims, mxUINT8_CLASS, mxREAL));
  // A count of 0 decodes nothing and yields the empty text, which means success.
  const std::string failure =
      count == 0 ? std::string() : pictor::DecodeJPEGBatch(size, images, static_cast<uint8_t*>(mxGetData(batch.get())));
  out.set(0, std::move(batch));
  // The array is set before the warning is thrown, so the caller still receives the decoded
  // images.
  if (!failure.empty()) throw pictor_warning("%s", failure.c_str());
}

}  // namespace

void stimulus_settings(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  switch (in.code(0)) {
    case 1: kinds(out, in); break;
    case 2: list(out); break;
    case 3: keys_down(out, in); break;
    case 4: boost(out, in); break;
    case 5: cursor(in); break;
    case 6: threshold(in); break;
    case 7: {
      // flag_at refuses an empty input 2 before the engine is touched.
      const bool reverse = flag_at(in, 1);
      engine().reversedraw(reverse);
      break;
    }
    case 8: engine().PushAllGraphics(); break;
    case 9: engine().PopAllGraphics(); break;
    case 10: {
      bool off = false;
      // Without input 2 the setting is left unchanged and only reported.
      if (optional_flag(in, 1, off)) pictor_holder().presentation_off(off);
      out.set(0, logical_value(pictor_holder().presentation_off()));
      break;
    }
    // Input 2 is truncated to an unsigned 64-bit count.
    case 11: touch_slots().reset(truncate_to_uint64(in.number(1))); break;
    case 12: pictor_holder().recreate(); break;
    case 13: movie_positions(out, in); break;
    case 14: audio_engine(out, in); break;
    case 15: {
      // The flag is read before the engine is made, so a bad input is refused without creating it.
      const bool drives = flag_at(in, 1);
      // The engine's construction clears the flag: it is made first.
      engine();
      TouchInput::drivesmouse(drives);
      break;
    }
    case 16: jpeg_batch(out, in); break;
    default: break;
  }
}

void keyboard(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  switch (in.code(0)) {
    case 1: g_keyboard.init(); break;
    case 2: g_keyboard.release(); break;
    case 3: g_keyboard.flush(); break;
    case 4: {
      // A negative nextkey result means no key is waiting, and it is returned as an empty []
      // rather than a number.
      const int key = g_keyboard.nextkey();
      out.set(0, key < 0 ? empty_value() : number_value(key));
      break;
    }
    default: break;
  }
}

// Releases the same reader that code 2 of the keyboard entry releases.
void release_keyboard() { g_keyboard.release(); }

}  // namespace stimgate
