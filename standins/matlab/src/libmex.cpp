// libmex stand-in: errors that end the call, warnings with MATLAB's on/off
// state, mexCallMATLAB for the functions the modules call ("error",
// "warning"), the exit hook and the module lock.
#define MX_STANDIN_BUILD_LIBMEX
#include "mxhost.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<MexWarning> g_warnings;
std::string g_printed;
MexExitFunction g_exit = nullptr;
int g_lock_count = 0;
bool g_warnings_enabled = true;

std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(size_t(n));
  return out;
}

[[noreturn]] void abort_call(MexCallAborted::Kind kind, const char* id, std::string message) {
  throw MexCallAborted{kind, id ? id : "", std::move(message)};
}

void warn(const char* id, std::string message) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_warnings_enabled) g_warnings.push_back({id ? id : "", std::move(message)});
}

// The text of a char argument of mexCallMATLAB, or "" for anything else.
std::string text_of(const mxArray* a) {
  char* s = a ? mxArrayToUTF8String(a) : nullptr;
  std::string out = s ? s : "";
  mxFree(s);
  return out;
}

int call_error(int nrhs, mxArray* prhs[]) {
  if (nrhs < 1) abort_call(MexCallAborted::ErrorFunction, nullptr, "Not enough input arguments.");
  std::string message = text_of(prhs[0]);
  // MATLAB's error() with an empty message does nothing and returns.
  if (message.empty()) return 0;
  abort_call(MexCallAborted::ErrorFunction, nullptr, message);
}

int call_warning(int nrhs, mxArray* prhs[]) {
  if (nrhs < 1) return 0;
  std::string first = text_of(prhs[0]);
  // warning('on'|'off'|'query') changes or reports the state instead of warning.
  if (nrhs == 1 && (first == "on" || first == "off")) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_warnings_enabled = first == "on";
    return 0;
  }
  if (nrhs == 1 && first == "query") return 0;
  if (first.empty()) return 0;
  warn(nullptr, first);
  return 0;
}

}  // namespace

extern "C" {

void mexErrMsgTxt(const char* message) {
  abort_call(MexCallAborted::MexErrMsg, nullptr, message ? message : "");
}

void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = vformat(format, args);
  va_end(args);
  abort_call(MexCallAborted::MexErrMsg, id, std::move(message));
}

void mexWarnMsgTxt(const char* message) { warn(nullptr, message ? message : ""); }

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = vformat(format, args);
  va_end(args);
  warn(id, std::move(message));
}

int mexPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  std::fputs(text.c_str(), stdout);
  std::lock_guard<std::mutex> lock(g_lock);
  g_printed += text;
  return int(text.size());
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  std::string fn = name ? name : "";
  if (fn == "error") return call_error(nrhs, prhs);
  if (fn == "warning") return call_warning(nrhs, prhs);
  abort_call(MexCallAborted::ErrorFunction, "MATLAB:UndefinedFunction",
             "Undefined function '" + fn + "' in the MATLAB stand-in.");
}

int mexAtExit(void (*exit_fcn)(void)) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_exit = exit_fcn;
  return 0;
}

void mexLock(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_lock_count;
}

void mexUnlock(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_lock_count > 0) --g_lock_count;
}

bool mexIsLocked(void) { return mexhost_is_locked(); }

// The stand-in frees arrays and memory at the end of a call only when they
// were made during it; persistence is the host's business, so these only
// need to exist.
void mexMakeArrayPersistent(mxArray*) {}
void mexMakeMemoryPersistent(void*) {}

}  // extern "C"

std::vector<MexWarning> mexhost_take_warnings() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<MexWarning> out;
  out.swap(g_warnings);
  return out;
}

std::string mexhost_take_printed() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::string out;
  out.swap(g_printed);
  return out;
}

MexExitFunction mexhost_take_exit_function() {
  std::lock_guard<std::mutex> lock(g_lock);
  MexExitFunction f = g_exit;
  g_exit = nullptr;
  return f;
}

bool mexhost_is_locked() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_lock_count > 0;
}

void mexhost_reset() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_warnings.clear();
  g_printed.clear();
  g_exit = nullptr;
  g_lock_count = 0;
  g_warnings_enabled = true;
}
