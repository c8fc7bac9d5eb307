/*
 * Call helpers for the fixture: each packs Array inputs, hands their raw pointers to the MEX
 * module and runs expect_clean. That check requires that nothing escaped, that inputs and output
 * slots stayed intact and that no MEX API rule was broken. ok additionally demands success and
 * fails demands an error, while set demands neither and returns the error text. get and get2 go
 * through ok, so a read that errors fails the test. The free readers turn outputs into doubles, a
 * truth value or text.
 */
#include "PropertySession.h"

using namespace mexhost;

namespace propertytest {

namespace {

// The raw pointers borrow from args, which the caller keeps alive across the call.
CallResult call(MexModule& module, int nlhs, const std::vector<Array>& args) {
  std::vector<const mxArray*> raw;
  for (const Array& a : args) raw.push_back(a.get());
  return module.call(nlhs, raw);
}

// front() is evaluated only when the list is not empty, because gtest streams the message only on
// failure.
void expect_clean(const CallResult& r) {
  EXPECT_TRUE(r.escaped.empty()) << r.escaped;
  EXPECT_TRUE(r.output_slots_intact);
  EXPECT_TRUE(r.inputs_intact);
  EXPECT_TRUE(r.report.violations.empty()) << r.report.violations.front();
}

}  // namespace

CallResult PropertySession::ok(int nlhs, std::vector<Array> args) {
  CallResult r = call(module, nlhs, args);
  EXPECT_TRUE(r.ok()) << r.error_text() << r.escaped;
  expect_clean(r);
  return r;
}

std::string PropertySession::fails(int nlhs, std::vector<Array> args) {
  CallResult r = call(module, nlhs, args);
  EXPECT_TRUE(r.error) << "the call succeeded";
  expect_clean(r);
  return r.error_text();
}

// value and second are appended only when they are non-null, so set(ids, name) sends a bare name.
// The ids go as one 1×n row.
std::string PropertySession::set(std::vector<double> ids, const char* name, Array value, Array second) {
  std::vector<Array> args = list(D(6), Row(ids), S(name));
  if (value) args.push_back(std::move(value));
  if (second) args.push_back(std::move(second));
  CallResult r = call(module, 0, args);
  expect_clean(r);
  return r.error_text();
}

// An empty outputs list gives null rather than failing.
Array PropertySession::get(double id, const char* name, Array third) {
  std::vector<Array> args = list(D(7), D(id), S(name));
  if (third) args.push_back(std::move(third));
  CallResult r = ok(1, std::move(args));
  return r.outputs.empty() ? nullptr : std::move(r.outputs[0]);
}

std::pair<Array, Array> PropertySession::get2(double id, const char* name) {
  CallResult r = ok(2, list(D(7), D(id), S(name)));
  std::pair<Array, Array> out;
  if (r.outputs.size() > 0) out.first = std::move(r.outputs[0]);
  if (r.outputs.size() > 1) out.second = std::move(r.outputs[1]);
  return out;
}

void PropertySession::open_subject() { ok(0, list(D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 320, 240}), L(true))); }

void PropertySession::draw() { ok(0, list(D(8), D(0), D(1), L(true))); }

Picture PropertySession::capture() { return gatewayfake::picture_of(ok(1, list(D(1), D(204), D(1))).out(0)); }

// Logical arrays become 0 or 1 per element. Classes other than double and logical give an empty
// vector.
std::vector<double> values(const Array& a) {
  if (!a) return {};
  if (mxIsLogical(a.get())) {
    const mxLogical* p = mxGetLogicals(a.get());
    return std::vector<double>(p, p + mxGetNumberOfElements(a.get()));
  }
  return mxIsDouble(a.get()) ? mexhost::doubles(a.get()) : std::vector<double>();
}

// Only a logical scalar true counts; a double 1 gives false.
bool truth(const Array& a) { return a && mxIsLogical(a.get()) && mxIsLogicalScalarTrue(a.get()); }

std::string text(const Array& a) { return a && mxIsChar(a.get()) ? mexhost::text(a.get()) : std::string("<none>"); }

Array Row(std::vector<double> v) {
  const size_t n = v.size();
  return Matrix(1, n, std::move(v));
}

// The data is column-major: Rows(2, 2, {1, 2, 3, 4}) has 1 and 3 in its first row.
Array Rows(size_t m, size_t n, std::vector<double> column_major) { return Matrix(m, n, std::move(column_major)); }

}  // namespace propertytest
