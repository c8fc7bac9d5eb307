// The MATLAB test host: loads a MEX module the way MATLAB does (COM already
// initialised on the calling thread, window messages pumped between calls),
// calls mexFunction with arrays built by the test, and reports what MATLAB
// would show: outputs, the error that ended the call, warnings, and misuse
// of the MEX API (writes past the output slots, changed inputs, reads of the
// wrong class).
#pragma once

#include "mxhost.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mexhost {

struct ArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// Builders for inputs.
Array D(double value);
Array D(std::initializer_list<double> row);
Array Matrix(size_t m, size_t n, std::vector<double> column_major);
Array U64(uint64_t value);
Array S(const std::string& utf8);
Array L(bool value);
Array Empty();
Array Numeric(mxClassID id, size_t m, size_t n, const void* data = nullptr);
Array CellOf(std::vector<Array> elements);
template <class... A>
Array Cell(A... elements) {
  std::vector<Array> all;
  (all.push_back(std::move(elements)), ...);
  return CellOf(std::move(all));
}

// Readers for outputs.
double scalar(const mxArray* a);
std::vector<double> doubles(const mxArray* a);
std::string text(const mxArray* a);

struct CallResult {
  std::vector<Array> outputs;                    // empty when the call ended in an error
  std::optional<MexCallAborted> error;           // the error that ended the call
  std::string escaped;                           // a C++ exception that left mexFunction
  std::vector<MexWarning> warnings;
  MxCallReport report;
  bool output_slots_intact = true;               // nothing written past max(nlhs, 1) slots
  bool inputs_intact = true;                     // the inputs' contents are unchanged

  bool ok() const { return !error && escaped.empty(); }
  std::string error_text() const { return error ? error->message : std::string(); }
  const mxArray* out(size_t k) const { return k < outputs.size() ? outputs[k].get() : nullptr; }
};

class MexModule {
 public:
  using MexEntry = void (*)(int, mxArray*[], int, const mxArray*[]);

  // Loads the module from the test program's folder (e.g. L"stimgate.mexw64").
  explicit MexModule(const std::wstring& file_name);
  // A gateway linked into the test program itself: calls go to its entry,
  // and unload() only runs the exit hook.
  explicit MexModule(MexEntry in_process_entry);
  ~MexModule();
  MexModule(const MexModule&) = delete;
  MexModule& operator=(const MexModule&) = delete;

  CallResult call(int nlhs, const std::vector<const mxArray*>& args);
  CallResult call(int nlhs, std::initializer_list<Array> args);

  // What MATLAB does on "clear mex": the exit hook, then the module goes.
  void unload();
  bool loaded() const { return entry_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
  MexEntry entry_ = nullptr;
};

std::wstring program_folder();

}  // namespace mexhost
