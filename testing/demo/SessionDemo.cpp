// A short session through the gateway, as a MATLAB script would run it: it
// lists the adaptors, records eye positions that a stand-in ISCAN tracker
// sends on loopback, and shows the entry's answers to bad indices. Each call
// is printed as the script line with its answer.
#include "IscanSender.h"
#include "MexHost.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace mexhost;

namespace {

std::string describe(const CallResult& r) {
  if (r.error) {
    std::string text = r.error->message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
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
  std::printf("  >> %-52s %s\n", script_line.c_str(), describe(r).c_str());
}

}  // namespace

int main() {
#ifdef _WIN64
  const wchar_t* module_name = L"stimgate.mexw64";
#else
  const wchar_t* module_name = L"stimgate.mexw32";
#endif
  try {
    MexModule stimgate(module_name);
    std::printf("stimgate session (%ls)\n", module_name);
    show("stimgate(20, 1)                       % adaptors", stimgate.call(1, {D(20), D(1)}));

    const uint16_t port = IscanSender::FreePort();
    const std::string p = std::to_string(port);
    show("stimgate(21, 1, 'iscan', '0', 1, uint64(1))", stimgate.call(0, {D(21), D(1), S("iscan"), S("0"), D(1), U64(1)}));
    show("stimgate(25, 'iscan', '0', 1, uint64(1), 'Source', [2 0 1; 3 0 1])",
         stimgate.call(0, {D(25), S("iscan"), S("0"), D(1), U64(1), S("Source"), Matrix(2, 3, {2, 3, 0, 0, 1, 1})}));
    show("stimgate(25, 'iscan', '0', 1, uint64(1), 'Port', " + p + ")",
         stimgate.call(0, {D(25), S("iscan"), S("0"), D(1), U64(1), S("Port"), D(port)}));

    IscanSender tracker(port);
    std::printf("  (an ISCAN tracker on 127.0.0.1:%u sends x = 12.5, y = -3.0 every ms)\n", unsigned(port));
    tracker.startStream([](uint32_t) { return std::vector<int32_t>{125, -30}; }, 1, 1);
    Sleep(100);

    show("stimgate(22, 1, 'iscan', '0', uint64(1))  % start", stimgate.call(0, {D(22), D(1), S("iscan"), S("0"), U64(1)}));
    Sleep(500);
    show("stimgate(22, 2, 'iscan', '0', uint64(1))  % stop", stimgate.call(0, {D(22), D(2), S("iscan"), S("0"), U64(1)}));
    show("stimgate(22, 7, 'iscan', '0', uint64(1))  % samples", stimgate.call(1, {D(22), D(7), S("iscan"), S("0"), U64(1)}));
    CallResult data = stimgate.call(2, {D(22), D(101), S("iscan"), S("0"), U64(1)});
    show("[data, info] = stimgate(22, 101, 'iscan', '0', uint64(1))", data);
    if (data.ok() && mxGetNumberOfElements(data.out(0)) >= 2)
      std::printf("     first sample: x = %g, y = %g\n", mxGetPr(data.out(0))[0], mxGetPr(data.out(0))[1]);
    show("stimgate(22, 102, 'iscan', '0', uint64(1)) % latest", stimgate.call(1, {D(22), D(102), S("iscan"), S("0"), U64(1)}));
    show("stimgate(27, 'iscan', '0', 1, uint64(1))  % events", stimgate.call(1, {D(27), S("iscan"), S("0"), D(1), U64(1)}));
    show("stimgate(21, 2, 'iscan', '0', 1, uint64(1))", stimgate.call(0, {D(21), D(2), S("iscan"), S("0"), D(1), U64(1)}));
    tracker.stopStream();

    show("stimgate()", stimgate.call(0, std::vector<const mxArray*>{}));
    show("stimgate(13)", stimgate.call(0, {D(13)}));
    show("stimgate(44)", stimgate.call(0, {D(44)}));
    show("stimgate(NaN)", stimgate.call(0, {D(0.0 / 0.0)}));
    stimgate.unload();
    std::printf("module unloaded\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo failed: %s\n", e.what());
    return 1;
  }
}
