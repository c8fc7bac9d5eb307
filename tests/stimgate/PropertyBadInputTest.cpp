// Bad input to indices 6 and 7: every name of every kind with its value
// missing or of the wrong class is refused with a MATLAB error and changes
// nothing; NaN, infinite, negative and huge values are taken or refused
// cleanly; nothing reads past an input, and the module goes on working.
#include "PropertySession.h"

#include "BitmapGraphic.h"
#include "LineGraphic.h"
#include "MovieFrame.h"
#include "TempFolder.h"
#include "WavBuilder.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace mexhost;
using namespace propertytest;

namespace {

// Both feed the odd-value table and the id cases of the read test below.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Which inputs a name reads after the name itself.
enum Reads { kNothing = 0, kValue = 1, kTwoValues = 2 };

// One kind of object, with the names index 6 is tried with for it and how many inputs each name
// takes after itself; the tests walk every pair.
struct Vocabulary {
  const char* kind;
  std::vector<std::pair<const char*, Reads>> names;
};

class PropertyBadInput : public PropertySession {
 protected:
  // Builds one object of the given kind and returns its id, or 0 when creation gave no output.
  // Shape, pie, polygon, text and sound go through index 2 as a script would. Bitmap, line and
  // movie are added straight to the engine. Any other kind, "led" included, gets CreateLED.
  double make(const std::string& kind) {
    if (kind == "shape") return made(ok(1, list(D(2), D(5), D({255, 0, 0, 0, 255, 0}), D({40, 40}), D(1))));
    if (kind == "pie") return made(ok(1, list(D(2), D(7), D({255, 0, 0}), D({40, 40}), D(0), D(90), D(1))));
    if (kind == "polygon")
      return made(ok(1, list(D(2), D(8), D({255, 0, 0}), D({40, 40}), D({0, 1, 0}), D({0, 0, 1}), D(1))));
    if (kind == "text") return made(ok(1, list(D(2), D(9), S("x"), D(1))));
    if (kind == "sound") return made(ok(1, list(D(2), D(10), Numeric(mxSINGLE_CLASS, 1, 100), D(1000))));
    if (kind == "bitmap") return double(add(new BitmapGraphic(Size(2, 2), 1)));
    if (kind == "line") return double(add(new LineGraphic(0, 10, Color(255, 255, 0, 0), 1)));
    if (kind == "movie") return double(add(new MovieFrame(Size(2, 2), 0.1, 1)));
    return double(engine().CreateLED());
  }
  // Yields 0 when there is no first output, so a caller can test that an object was made with id >
  // 0.
  static double made(const CallResult& r) { return r.out(0) ? scalar(r.out(0)) : 0; }

  // What index 7 shows of an object, to tell whether a call changed it.
  std::string snapshot(double id) {
    // Builds "name:values;" for each name. get goes through ok, so every name here must be
    // readable on every kind, or the read itself fails the test. A read with no output still adds
    // "name:;".
    std::ostringstream s;
    for (const char* name : {"active", "origin", "scale", "angle", "zorder", "size", "rect", "edgecolor", "facecolor",
                             "startdegree", "centerangle", "vertex", "linetype", "color", "bgcolor", "text", "fontsize",
                             "fontface", "getnextframe", "looping", "duration", "collective", "frequency"}) {
      Array a = get(id, name);
      s << name << ':';
      // Char arrays print as text. Other arrays print through values, which gives nothing for
      // classes other than double and logical.
      if (a && mxIsChar(a.get())) s << text(a);
      else if (a) for (double v : values(a)) s << v << ',';
      s << ';';
    }
    return s.str();
  }

  // Index 6 with the inputs given; the call must end cleanly either way.
  CallResult call6(double id, const char* name, std::vector<Array> inputs) {
    // The inputs are moved in after the index, the id and the name. raw only borrows their
    // pointers, so args must outlive module.call.
    std::vector<Array> args = list(D(6), D(id), S(name));
    for (Array& a : inputs) args.push_back(std::move(a));
    std::vector<const mxArray*> raw;
    for (const Array& a : args) raw.push_back(a.get());
    CallResult r = module.call(0, raw);
    // These checks hold whatever the outcome; whether the call had to fail is left to the caller.
    // The streamed front() is evaluated only when the violations list is not empty, because gtest
    // builds the message only on failure.
    EXPECT_TRUE(r.escaped.empty()) << name << ": " << r.escaped;
    EXPECT_TRUE(r.inputs_intact) << name;
    EXPECT_TRUE(r.output_slots_intact) << name;
    EXPECT_TRUE(r.report.violations.empty()) << name << ": " << r.report.violations.front();
    return r;
  }
};

// Calls make_value once per input, so each of the reads inputs is a fresh Array; Reads(0) gives
// none.
std::vector<Array> fill(Reads reads, const std::function<Array()>& make_value) {
  std::vector<Array> inputs;
  for (int k = 0; k < int(reads); ++k) inputs.push_back(make_value());
  return inputs;
}

// A 1×1 struct with no fields, used as a value of the wrong class.
Array Struct() { return Array(mxCreateStructMatrix(1, 1, 0, nullptr)); }

// The "led" kind has no branch in make and falls to CreateLED. "color" is tried on shapes, lines
// and texts alike.
const Vocabulary kVocabulary[] = {
    {"shape",
     {{"active", kValue}, {"origin", kValue}, {"scale", kValue}, {"angle", kValue}, {"zorder", kValue},
      {"edgecolor", kValue}, {"facecolor", kValue}, {"color", kValue}, {"size", kValue}}},
    {"pie", {{"startdegree", kValue}, {"centerangle", kValue}}},
    {"polygon", {{"vertex", kTwoValues}}},
    {"bitmap", {{"bitmap", kTwoValues}}},
    {"movie",
     {{"seek", kValue}, {"looping", kValue}, {"setnextframe", kValue}, {"addframe", kValue}, {"timeperframe", kValue},
      {"resetinitframenum", kNothing}, {"framebyframe", kNothing}, {"pause", kNothing}, {"resume", kNothing}}},
    {"line", {{"color", kValue}, {"addpoint", kValue}, {"linetype", kValue}, {"clear", kNothing}}},
    {"text",
     {{"color", kValue}, {"bgcolor", kValue}, {"text", kValue}, {"fontface", kValue}, {"fontsize", kValue},
      {"halign", kValue}, {"valign", kValue}, {"bold", kNothing}, {"normal", kNothing}}},
    {"sound", {{"seek", kValue}, {"looping", kValue}, {"collective", kValue}, {"active", kValue}}},
    {"led",
     {{"loadfile", kTwoValues}, {"intensity", kValue}, {"period", kValue}, {"max_intensity", kValue},
      {"play", kNothing}, {"clear", kNothing}}},
};

// For every name that takes values, each shorter input list must be refused, and so must full
// lists of a wrong class. The snapshot taken before must then match the one after.
TEST_F(PropertyBadInput, MissingValuesAndWrongClassesAreRefusedAndChangeNothing) {
  for (const Vocabulary& v : kVocabulary) {
    const double id = make(v.kind);
    ASSERT_GT(id, 0) << v.kind;
    for (const auto& [name, reads] : v.names) {
      // A name that reads nothing has no value to leave out or to get wrong.
      if (reads == kNothing) continue;
      const std::string before = snapshot(id);
      // An empty cell and a field-less struct.
      const std::function<Array()> wrong[] = {[] { return CellOf({}); }, [] { return Struct(); }};
      // Too few inputs: each value left out in turn.
      for (int given = 0; given < int(reads); ++given) {
        // For a two-value name this sends no value, then a single 1. A plausible first value
        // without its partner must still be refused.
        CallResult r = call6(id, name, fill(Reads(given), [] { return D(1); }));
        EXPECT_TRUE(r.error) << v.kind << " " << name << " with " << given << " values";
      }
      for (const auto& make_wrong : wrong) {
        CallResult r = call6(id, name, fill(reads, make_wrong));
        // The refusal must also carry a message, not just an error flag.
        EXPECT_TRUE(r.error && !r.error->message.empty()) << v.kind << " " << name;
      }
      // Equal only if none of the refused calls changed anything index 7 shows for the object.
      EXPECT_EQ(snapshot(id), before) << v.kind << " " << name;
    }
  }
}

TEST_F(PropertyBadInput, OddNumbersAreTakenOrRefusedCleanly) {
  // Non-finite, negative, huge, empty, mixed, text and uint8 values. call6 checks only that each
  // call ends cleanly, whether the value is accepted or refused.
  const std::function<Array()> odd[] = {
      [] { return D(kNaN); },       [] { return D(kInf); },         [] { return D(-kInf); },
      [] { return D(-1); },         [] { return D(1e300); },        [] { return Empty(); },
      [] { return D({kNaN, kInf}); }, [] { return S("text"); }, [] { return Numeric(mxUINT8_CLASS, 2, 3); },
  };
  // Each kind gets one object, which takes every odd value for every name. Afterwards get must
  // still read the object, and get fails the test if the read errors.
  for (const Vocabulary& v : kVocabulary) {
    const double id = make(v.kind);
    // Names that read nothing still get one odd input, so a surplus input is tried too.
    for (const auto& [name, reads] : v.names)
      for (const auto& make_odd : odd) call6(id, name, fill(reads == kNothing ? kValue : reads, make_odd));
    // Still there and still answering.
    EXPECT_NE(get(id, v.kind == std::string("led") ? "isplaying" : "active"), nullptr) << v.kind;
  }
  // The module goes on: a new object gets the next id.
  EXPECT_GT(make("shape"), 0);
}

// Index 7 must be refused when the id or the name is missing or of the wrong class, and when
// getbuffer's extra input is a cell. A well-formed read of an id that names no object (NaN, -1,
// 1e300) must succeed, and so must getbuffer with Inf.
TEST_F(PropertyBadInput, ReadsRefuseMissingOrWrongIdsAndNames) {
  const double id = make("shape");
  const double movie = make("movie");
  struct Case {
    std::vector<Array> inputs;
    bool refused;
  };
  Case cases[] = {
      {list(), true},
      {list(CellOf({})), true},
      {list(Empty()), true},
      {list(D(id), D(3)), true},
      {list(D(id), CellOf({})), true},
      {list(D(kNaN), S("origin")), false},
      {list(D(-1), S("origin")), false},
      {list(D(1e300), S("origin")), false},
      {list(D(movie), S("getbuffer"), CellOf({})), true},
      {list(D(movie), S("getbuffer"), D(kInf)), false},
  };
  for (Case& c : cases) {
    std::vector<Array> args = list(D(7));
    for (Array& a : c.inputs) args.push_back(std::move(a));
    std::vector<const mxArray*> raw;
    for (const Array& a : args) raw.push_back(a.get());
    CallResult r = module.call(1, raw);
    // args.size() counts the leading 7, so it is one more than the case's inputs.
    EXPECT_EQ(bool(r.error), c.refused) << args.size() << " inputs: " << r.error_text();
    EXPECT_TRUE(r.escaped.empty()) << r.escaped;
    EXPECT_TRUE(r.inputs_intact);
    EXPECT_TRUE(r.output_slots_intact);
    EXPECT_TRUE(r.report.violations.empty()) << r.report.violations.front();
  }
  // None of the reads may have changed the shape, which is still 40 × 40 as make created it.
  EXPECT_EQ(values(get(id, "size")), (std::vector<double>{40, 40}));
}

}  // namespace
