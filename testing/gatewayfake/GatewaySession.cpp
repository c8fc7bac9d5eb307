/*
 * Wraps the MEX module in a gtest fixture so each test call goes through module.call and then
 * through a set of expectations on the CallResult. The checked results cover errors, escaped text,
 * output slots, inputs and MEX API violations. ok, ends_with and refused differ in which outcome
 * they require. create, set, get and channels build argument lists that start with a numeric index
 * and the "nidaq" plug-in name. log reads the FakeLog property through get and unpacks it into
 * LoggedCall rows.
 */
#include "GatewaySession.h"

using namespace mexhost;

namespace gatewayfake {

std::wstring module_name() {
#ifdef _WIN64
  return L"stimgate.mexw64";
#else
  return L"stimgate.mexw32";
#endif
}

// The sessions' user has a Western European locale: a text that went
// through it instead of UTF-8 would lose the characters it lacks.
GatewaySession::GatewaySession() : module(module_name()) { mxhost_locale_code_page(1252); }

// The expectations are non-fatal, so the result is returned even when the call failed.
CallResult GatewaySession::ok(int nlhs, std::initializer_list<Array> args) {
  CallResult r = module.call(nlhs, args);
  EXPECT_TRUE(r.ok()) << r.error_text() << r.escaped;
  EXPECT_TRUE(r.output_slots_intact);
  EXPECT_TRUE(r.inputs_intact);
  // The text after << is built only when the expectation fails, so front() is read only when
  // violations is non-empty.
  EXPECT_TRUE(r.report.violations.empty()) << r.report.violations.front();
  return r;
}

std::string GatewaySession::fails(int nlhs, std::initializer_list<Array> args) {
  return ends_with(MexCallAborted::ErrorFunction, nlhs, args);
}

std::string GatewaySession::refuses_input(int nlhs, std::initializer_list<Array> args) {
  return ends_with(MexCallAborted::MexErrMsg, nlhs, args);
}

std::string GatewaySession::ends_with(MexCallAborted::Kind kind, int nlhs, std::initializer_list<Array> args) {
  CallResult r = module.call(nlhs, args);
  EXPECT_TRUE(r.error) << "the call succeeded";
  // r.error is tested before it is dereferenced, so a call that succeeded fails both expectations
  // without a null access.
  EXPECT_TRUE(r.error && r.error->kind == kind)
      << "ended through " << (kind == MexCallAborted::ErrorFunction ? "the MEX error function" : "MATLAB's \"error\"")
      << ": " << r.error_text();
  EXPECT_TRUE(r.escaped.empty()) << r.escaped;
  EXPECT_TRUE(r.output_slots_intact);
  EXPECT_TRUE(r.inputs_intact);
  EXPECT_TRUE(r.report.violations.empty()) << r.report.violations.front();
  // Returns the error text even when the call succeeded, so callers comparing messages also see
  // the mismatch.
  return r.error_text();
}

// Takes raw mxArray pointers rather than Arrays and always asks for one output. Any kind of error
// passes as long as its message is non-empty.
void GatewaySession::refused(const std::vector<const mxArray*>& args, const std::string& label) {
  CallResult r = module.call(1, args);
  EXPECT_TRUE(r.error) << label << " was accepted";
  EXPECT_TRUE(r.error && !r.error->message.empty()) << label;
  EXPECT_TRUE(r.escaped.empty()) << label << ": " << r.escaped;
  EXPECT_TRUE(r.output_slots_intact) << label;
  EXPECT_TRUE(r.inputs_intact) << label;
  EXPECT_TRUE(r.report.violations.empty()) << label << ": " << r.report.violations.front();
}

void GatewaySession::create(double subsystem, uint64_t task, const char* device) {
  ok(0, {D(21), D(1), S("nidaq"), S(device), D(subsystem), U64(task)});
}

// The six fixed parts stay alive in the array until the call returns. Only success is checked
// here, not the intact inputs or the API report.
void GatewaySession::set(double subsystem, uint64_t task, const char* name, Array value) {
  std::vector<const mxArray*> args;
  Array parts[] = {D(25), S("nidaq"), S("Dev1"), D(subsystem), U64(task), S(name)};
  for (Array& a : parts) args.push_back(a.get());
  args.push_back(value.get());
  CallResult r = module.call(0, args);
  EXPECT_TRUE(r.ok()) << name << ": " << r.error_text();
}

CallResult GatewaySession::get(double subsystem, uint64_t task, const char* name) {
  return ok(1, {D(26), S("nidaq"), S("Dev1"), D(subsystem), U64(task), S(name)});
}

// FakeLog is a column-major rows-by-cols matrix: column 0 holds the time, column 1 the kind and
// columns 2 onward the values. For example, a 2-by-4 matrix has row 1's first value at p[1 + 2*2]
// = p[5].
std::vector<LoggedCall> GatewaySession::log(double subsystem, uint64_t task) {
  CallResult r = get(subsystem, task, "FakeLog");
  std::vector<LoggedCall> calls;
  const mxArray* m = r.out(0);
  // A missing or empty output gives no calls.
  if (!m || mxIsEmpty(m)) return calls;
  const size_t rows = mxGetM(m), cols = mxGetN(m);
  const double* p = mxGetPr(m);
  for (size_t i = 0; i < rows; ++i) {
    LoggedCall c{p[i], int(p[i + rows]), {}};
    for (size_t j = 2; j < cols; ++j)
      if (p[i + j * rows] == p[i + j * rows]) c.values.push_back(p[i + j * rows]);
    calls.push_back(c);
  }
  return calls;
}

// Builds an n-by-3 column-major matrix. For n = 2 on AI this gives m = {0, 1, -10, -10, 10, 10}.
void GatewaySession::channels(double subsystem, uint64_t task, size_t n) {
  std::vector<double> m(n * 3);
  for (size_t i = 0; i < n; ++i) {
    m[i] = double(i);
    m[i + n] = subsystem == kDIO ? double(i) : -10;
    m[i + 2 * n] = subsystem == kDIO ? 2 : 10;
  }
  // AI uses 22, AO uses 23, and any other subsystem uses 24.
  const double index = subsystem == kAI ? 22 : subsystem == kAO ? 23 : 24;
  // Column 0 is overwritten with zeros after the loop, so for DIO every line has the same first
  // value.
  if (subsystem == kDIO) {  // port 0, line i, output
    for (size_t i = 0; i < n; ++i) m[i] = 0;
  }
  ok(0, {D(index), D(6), S("nidaq"), S("Dev1"), U64(task), Matrix(n, 3, m)});
}

}  // namespace gatewayfake
