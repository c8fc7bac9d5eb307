// A session on the gateway linked into the test program, through the MATLAB
// test host: the tests make objects the script can also make, and those it
// cannot make yet, straight in the engine, then set and read them through
// indices 6 and 7 as a script does.
#pragma once

#include "Gateway.h"
#include "MexHost.h"
#include "PictorHolder.h"
#include "StimulusSession.h"

#include "Graphic.h"
#include "Sound.h"
#include "pictor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace propertytest {

// The inputs of a call, in order.
template <class... A>
std::vector<mexhost::Array> list(A... inputs) {
  std::vector<mexhost::Array> v;
  (v.push_back(std::move(inputs)), ...);
  return v;
}

using gatewayfake::Picture;
using gatewayfake::Rgb;
using mexhost::Array;
using mexhost::CallResult;

class PropertySession : public ::testing::Test {
 protected:
  PropertySession() : module(&stimgate::enter) {}
  ~PropertySession() override { stimgate::pictor_holder().destroy(); }

  pictor& engine() { return stimgate::pictor_holder().engine(); }
  uint64_t add(Graphic* g) { return engine().AddGraphic(g); }
  uint64_t add(Sound* s) { return engine().AddSound(s); }
  template <class T>
  T& object(double id) {
    Graphic* g = engine().FindGraphic(uint64_t(id));
    return dynamic_cast<T&>(*g);
  }

  // A call that must succeed cleanly (no error, no misuse of the MEX API).
  CallResult ok(int nlhs, std::vector<Array> args);
  // A call that must fail cleanly; returns the error text.
  std::string fails(int nlhs, std::vector<Array> args);

  // Index 6 on ids; the error text, empty when the call succeeded.
  std::string set(std::vector<double> ids, const char* name, Array value = nullptr, Array second = nullptr);
  // Index 7: the first output (null when there is none) and the second.
  Array get(double id, const char* name, Array third = nullptr);
  std::pair<Array, Array> get2(double id, const char* name);

  // A windowed subject screen (0, 0)-(320, 240) on black; draw and capture.
  void open_subject();
  void draw();
  Picture capture();

  mexhost::MexModule module;
};

// Readers of index 7's outputs.
std::vector<double> values(const Array& a);
bool truth(const Array& a);
std::string text(const Array& a);
Array Row(std::vector<double> v);
Array Rows(size_t m, size_t n, std::vector<double> column_major);

}  // namespace propertytest
