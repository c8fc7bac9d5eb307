// A short session through the gateway, as a MATLAB script would run it:
// loads the module in the MATLAB stand-in host, makes the calls and prints
// what each call answered.
#include "MexHost.h"

#include <cstdio>
#include <string>

using namespace mexhost;

namespace {

std::string describe(const CallResult& r) {
  if (r.error)
    return std::string(r.error->kind == MexCallAborted::MexErrMsg ? "MEX error: " : "error: ") + r.error->message;
  std::string out = "ok, " + std::to_string(r.outputs.size()) + " output(s)";
  for (const MexWarning& w : r.warnings) out += ", warning: " + w.message;
  return out;
}

void show(const char* script_line, const CallResult& r) {
  std::string answer = describe(r);
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  std::printf("  >> %-28s %s\n", script_line, answer.c_str());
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
    show("stimgate()", stimgate.call(0, std::vector<const mxArray*>{}));
    show("stimgate(13)", stimgate.call(0, {D(13)}));
    show("stimgate(35.7)", stimgate.call(0, {D(35.7)}));
    show("stimgate(44)", stimgate.call(0, {D(44)}));
    show("stimgate(-1)", stimgate.call(0, {D(-1)}));
    show("stimgate(NaN)", stimgate.call(0, {D(0.0 / 0.0)}));
    show("stimgate(43.9)", stimgate.call(0, {D(43.9)}));
    stimgate.unload();
    std::printf("module unloaded\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo failed: %s\n", e.what());
    return 1;
  }
}
