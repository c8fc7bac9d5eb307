// A short session through the gateway, as a MATLAB script would run it: it
// lists the adaptors, records eye positions that a stand-in ISCAN tracker
// sends on loopback, draws a box and a text on the subject and control
// screens and flips ten frames with event codes, and shows the entry's
// answers to bad indices. Each call is printed as the script line with its
// answer.
#include "FramePng.h"
#include "IscanSender.h"
#include "MexHost.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace mexhost;

namespace {

// Renders a call's answer as one line. An error becomes its message without trailing newlines.
// Otherwise each output is shown by kind: cells as quoted strings, structs and other arrays by
// size and class, logicals and double scalars as numbers. Any warnings follow, and a call with no
// outputs and no warnings reads "ok".
std::string describe(const CallResult& r) {
  if (r.error) {
    std::string text = r.error->message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Errors of kind MexErrMsg are labelled "MEX error"; every other kind is labelled plain
    // "error".
    return (r.error->kind == MexCallAborted::MexErrMsg ? "MEX error: " : "error: ") + text;
  }
  std::string out;
  for (size_t k = 0; k < r.outputs.size(); ++k) {
    const mxArray* a = r.out(k);
    out += k ? ", " : "";
    if (mxIsCell(a)) {
      out += "{";
      for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) out += (i ? " '" : "'") + text(mxGetCell(a, i)) + "'";
      out += "}";
    } else if (mxIsStruct(a)) {
      out += std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) + " struct";
    } else if (mxIsLogical(a) || (mxIsDouble(a) && mxGetNumberOfElements(a) == 1)) {
      char number[64];
      std::snprintf(number, sizeof number, "%g", mxGetScalar(a));
      out += number;
    } else {
      out += std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) + " " + mxGetClassName(a);
    }
  }
  for (const MexWarning& w : r.warnings) out += " (warning: " + w.message + ")";
  return out.empty() ? "ok" : out;
}

void show(const std::string& script_line, const CallResult& r) {
  // The script line is padded to 52 columns so the answers line up; a longer line pushes its
  // answer to the right.
  std::printf("  >> %-52s %s\n", script_line.c_str(), describe(r).c_str());
}

// Opens both screens, draws a box and a text, flips ten frames timed to the
// raster with an event code each, and saves the first frame as a PNG.
void drawing_session(MexModule& stimgate) {
  show("stimgate(1, 1, 0, [0 0 64], [0 0 640 480], true)   % subject screen",
       stimgate.call(0, {D(1), D(1), D(0), D({0, 0, 64}), D({0, 0, 640, 480}), L(true)}));
  show("stimgate(1, 101, 0, [40 40 40], [660 0 980 240])  % control screen",
       stimgate.call(0, {D(1), D(101), D(0), D({40, 40, 40}), D({660, 0, 980, 240})}));
  // Each draw call asks for one output, the object's handle, which is used below to place both
  // objects.
  CallResult box = stimgate.call(1, {D(2), D(5), D({255, 255, 255, 200, 40, 40}), D({200, 120}), D(3)});
  show("box = stimgate(2, 5, [255 255 255 200 40 40], [200 120], 3)", box);
  CallResult label = stimgate.call(1, {D(2), D(9), S("Hello from stimgate"), D(3)});
  show("label = stimgate(2, 9, 'Hello from stimgate', 3)", label);
  // Without both handles there is nothing to place or flip, so the session stops here.
  if (!box.ok() || !label.ok()) return;
  show("stimgate(5, [box label], [320 240; 250 100])",
       stimgate.call(0, {D(5), D({scalar(box.out(0)), scalar(label.out(0))}), Matrix(2, 2, {320, 250, 240, 100})}));
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // The counter is passed as uint64 so that all 64 bits survive; a double loses precision above
  // 2^53.
  show("stimgate(42, 101, counter)                 % trial clock from now",
       stimgate.call(0, {D(42), D(101), U64(uint64_t(now.QuadPart))}));

  std::printf("  (ten frames: stimgate(8, frame, 3, true); then t(frame) = stimgate(9, 4, true, 100 + frame))\n");
  std::vector<double> flips;
  Array first_frame;
  for (int frame = 1; frame <= 10; ++frame) {
    stimgate.call(0, {D(8), D(frame), D(3), L(true)});
    // The back buffer holds the frame until it is presented.
    if (frame == 1) {
      // Only a successful capture is kept; otherwise first_frame stays empty and no PNG is
      // written.
      CallResult picture = stimgate.call(1, {D(1), D(204), D(1)});
      if (picture.ok()) first_frame = std::move(picture.outputs[0]);
    }
    CallResult t = stimgate.call(1, {D(9), D(4), L(true), D(100 + frame)});
    // Failed flips are dropped, so an interval below can span two frames.
    if (t.ok()) flips.push_back(scalar(t.out(0)));
  }
  std::printf("     flip intervals (ms):");
  // Intervals are differences of consecutive answers, so ten successful flips give nine intervals.
  for (size_t k = 1; k < flips.size(); ++k) std::printf(" %.2f", flips[k] - flips[k - 1]);
  std::printf("\n");
  CallResult codes = stimgate.call(2, {D(42), D(2)});
  show("[times, codes] = stimgate(42, 2)", codes);
  if (codes.ok()) {
    // Times and codes are read as parallel arrays indexed by the same k.
    const std::vector<double> times = doubles(codes.out(0)), values = doubles(codes.out(1));
    for (size_t k = 0; k < values.size(); ++k) std::printf("     code %3.0f at %9.3f ms\n", values[k], times[k]);
  }
  if (first_frame) {
    wchar_t folder[MAX_PATH];
    // GetTempPathW returns the folder with its trailing backslash, so the file name is appended
    // directly.
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"stimgate_demo_frame.png";
    // A failed save is reported, and the session goes on to close the screens.
    try {
      WriteFramePng(first_frame.get(), path);
      std::printf("     the subject screen's first frame: %ls\n", path.c_str());
    } catch (const std::exception& e) {
      std::printf("     the frame could not be saved: %s\n", e.what());
    }
  }
  show("stimgate(1, 2)                             % close the screens", stimgate.call(0, {D(1), D(2)}));
}

}  // namespace

// The module's extension follows the build: a 64-bit process loads the .mexw64 file.
int main() {
#ifdef _WIN64
  const wchar_t* module_name = L"stimgate.mexw64";
#else
  const wchar_t* module_name = L"stimgate.mexw32";
#endif
  // Any std::exception thrown in here is printed and ends the demo with exit code 1.
  try {
    MexModule stimgate(module_name);
    std::printf("stimgate session (%ls)\n", module_name);
    show("stimgate(20, 1)                       % adaptors", stimgate.call(1, {D(20), D(1)}));

    // The port is chosen first so the adaptor can be told it before the sender starts.
    const uint16_t port = IscanSender::FreePort();
    const std::string p = std::to_string(port);
    show("stimgate(21, 1, 'iscan', '0', 1, uint64(1))", stimgate.call(0, {D(21), D(1), S("iscan"), S("0"), D(1), U64(1)}));
    show("stimgate(25, 'iscan', '0', 1, uint64(1), 'Source', [2 0 1; 3 0 1])",
         stimgate.call(0, {D(25), S("iscan"), S("0"), D(1), U64(1), S("Source"), Matrix(2, 3, {2, 3, 0, 0, 1, 1})}));
    show("stimgate(25, 'iscan', '0', 1, uint64(1), 'Port', " + p + ")",
         stimgate.call(0, {D(25), S("iscan"), S("0"), D(1), U64(1), S("Port"), D(port)}));

    IscanSender tracker(port);
    std::printf("  (an ISCAN tracker on 127.0.0.1:%u sends x = 12.5, y = -3.0 every ms)\n", unsigned(port));
    // The generator ignores the sample number and returns the same pair every time; the 100 ms
    // sleep lets the stream begin before acquisition starts.
    tracker.startStream([](uint32_t) { return std::vector<int32_t>{125, -30}; }, 1, 1);
    Sleep(100);

    show("stimgate(22, 1, 'iscan', '0', uint64(1))  % start", stimgate.call(0, {D(22), D(1), S("iscan"), S("0"), U64(1)}));
    // Half a second of acquisition at one sample per ms gives roughly 500 samples to read back.
    Sleep(500);
    show("stimgate(22, 2, 'iscan', '0', uint64(1))  % stop", stimgate.call(0, {D(22), D(2), S("iscan"), S("0"), U64(1)}));
    show("stimgate(22, 7, 'iscan', '0', uint64(1))  % samples", stimgate.call(1, {D(22), D(7), S("iscan"), S("0"), U64(1)}));
    CallResult data = stimgate.call(2, {D(22), D(101), S("iscan"), S("0"), U64(1)});
    show("[data, info] = stimgate(22, 101, 'iscan', '0', uint64(1))", data);
    // Checking for two elements keeps the reads of x and y inside the array when no sample
    // arrived.
    if (data.ok() && mxGetNumberOfElements(data.out(0)) >= 2)
      std::printf("     first sample: x = %g, y = %g\n", mxGetPr(data.out(0))[0], mxGetPr(data.out(0))[1]);
    show("stimgate(22, 102, 'iscan', '0', uint64(1)) % latest", stimgate.call(1, {D(22), D(102), S("iscan"), S("0"), U64(1)}));
    show("stimgate(27, 'iscan', '0', 1, uint64(1))  % events", stimgate.call(1, {D(27), S("iscan"), S("0"), D(1), U64(1)}));
    show("stimgate(21, 2, 'iscan', '0', 1, uint64(1))", stimgate.call(0, {D(21), D(2), S("iscan"), S("0"), D(1), U64(1)}));
    tracker.stopStream();

    drawing_session(stimgate);

    // The closing calls probe the entry with no arguments, with command numbers 13 and 44, and
    // with NaN; each answer is printed, whether it is an error or not.
    show("stimgate()", stimgate.call(0, std::vector<const mxArray*>{}));
    show("stimgate(13)", stimgate.call(0, {D(13)}));
    show("stimgate(44)", stimgate.call(0, {D(44)}));
    // Under IEEE arithmetic, 0.0 / 0.0 yields a quiet NaN.
    show("stimgate(NaN)", stimgate.call(0, {D(0.0 / 0.0)}));
    // The module is unloaded explicitly so the demo can report it; the module is not called after
    // this.
    stimgate.unload();
    std::printf("module unloaded\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo failed: %s\n", e.what());
    return 1;
  }
}
