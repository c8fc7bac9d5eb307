/*
 * Builds mxArray inputs, loads a MEX module or wraps an in-process entry, and runs mexFunction the
 * way MATLAB would while checking what the module did. A call first pumps window messages. It then
 * lays out the output slots followed by canary slots and fingerprints the inputs. The entry runs
 * between mxhost_call_begin and mxhost_call_end so the mx layer can report on the call. Outputs
 * are kept only when the call ended without an error or an escaped exception, and they come back
 * as owned Arrays. Both constructors set up COM through a function-local static, and unload runs
 * the module's exit hook before freeing the module.
 */
#include "MexHost.h"

#include <objbase.h>

#include <cstring>
#include <stdexcept>

namespace mexhost {

namespace {

// Fills the slots past max(nlhs, 1). Any such slot that no longer holds this value after the call
// shows the module wrote past its outputs. The value is only compared, never dereferenced.
mxArray* const kCanary = reinterpret_cast<mxArray*>(uintptr_t(0xC0FFEE11));
constexpr size_t kCanarySlots = 4;

// A fingerprint of an array's class, size and contents, elements included.
void fingerprint(const mxArray* a, std::string& out) {
  if (!a) {
    out += "null;";
    return;
  }
  // Class and m x n come first, so a reshaped or retyped array differs even when its bytes are the
  // same.
  out += std::to_string(mxGetClassID(a)) + ":" + std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) + ";";
  const size_t n = mxGetNumberOfElements(a);
  // Cells and structs recurse into each element, and a struct's fields go in field order per
  // element. Other arrays append their raw data, n * element size bytes.
  if (mxIsCell(a)) {
    for (size_t k = 0; k < n; ++k) fingerprint(mxGetCell(a, k), out);
  } else if (mxIsStruct(a)) {
    const int fields = mxGetNumberOfFields(a);
    for (size_t k = 0; k < n; ++k)
      for (int f = 0; f < fields; ++f) fingerprint(mxGetFieldByNumber(a, k, f), out);
  } else if (n) {
    out.append(static_cast<const char*>(mxGetData(a)), n * mxGetElementSize(a));
  }
}

// Concatenates the fingerprints of all arguments in order. The call compares this string before
// and after the entry runs to set inputs_intact.
std::string fingerprint(const std::vector<const mxArray*>& args) {
  std::string out;
  for (const mxArray* a : args) fingerprint(a, out);
  return out;
}

// Dispatches every message already queued on this thread without waiting, so windows the module
// created get their messages between calls.
void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// MATLAB initialises COM on its main thread before any MEX call.
struct ComApartment {
  // The result is not checked, so a thread already in another apartment simply stays in it.
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

// MATLAB asks a 64-bit module which API it was built for before calling it;
// like our libmx, this host offers R2017b's (the _730 functions) only.
void check_api_version(HMODULE module) {
#if defined(_WIN64)
  using ApiVersion = void (*)(unsigned int*, unsigned int*);
  // This check is compiled only for 64-bit targets and does nothing elsewhere.
  auto version = reinterpret_cast<ApiVersion>(GetProcAddress(module, "mexfilerequiredapiversion"));
  if (!version) throw std::runtime_error("the module does not export mexfilerequiredapiversion");
  unsigned int built_by = 0, target = 0;
  version(&built_by, &target);
  // Only the target value is checked; built_by is read and then ignored.
  if (target != 0x07300000u)
    throw std::runtime_error("the module targets MEX API " + std::to_string(target) + ", not R2017b's");
#else
  (void)module;
#endif
}

}  // namespace

Array D(double value) { return Array(mxCreateDoubleScalar(value)); }

// A row vector, so {1, 2, 3} becomes a 1x3 double matrix.
Array D(std::initializer_list<double> row) { return Matrix(1, row.size(), std::vector<double>(row)); }

Array Matrix(size_t m, size_t n, std::vector<double> values) {
  // Values are column-major: for m=2, n=3 the six values fill column 1, then 2, then 3. A count
  // mismatch throws before anything is allocated.
  if (values.size() != m * n) throw std::invalid_argument("Matrix: value count differs from m*n");
  Array a(mxCreateDoubleMatrix(m, n, mxREAL));
  if (!values.empty()) std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
  return a;
}

Array U64(uint64_t value) { return Numeric(mxUINT64_CLASS, 1, 1, &value); }

// A script's text: UTF-16 code units, whatever the user's locale (which
// mxCreateString would go through).
Array S(const std::string& utf8) {
  std::wstring units(utf8.size(), L'\0');
  // The buffer of utf8.size() units is always large enough, because each UTF-8 byte yields at most
  // one UTF-16 unit. A failed conversion returns 0 and gives an empty array.
  const int n = utf8.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), units.data(), int(units.size()));
  units.resize(size_t(n > 0 ? n : 0));
  // Empty text becomes a 0x0 char array, otherwise the array is 1xN; for example "hé" gives 2
  // units and a 1x2 array.
  const mwSize dims[2] = {units.empty() ? 0u : 1u, units.size()};
  Array a(mxCreateCharArray(2, dims));
  if (!units.empty()) std::memcpy(mxGetChars(a.get()), units.data(), units.size() * sizeof(mxChar));
  return a;
}

Array L(bool value) { return Array(mxCreateLogicalScalar(value)); }

Array Empty() { return Array(mxCreateDoubleMatrix(0, 0, mxREAL)); }

Array Numeric(mxClassID id, size_t m, size_t n, const void* data) {
  Array a(mxCreateNumericMatrix(m, n, id, mxREAL));
  // Without data, or with zero elements, nothing is copied into the new matrix.
  if (data && m * n != 0) std::memcpy(mxGetData(a.get()), data, m * n * mxGetElementSize(a.get()));
  return a;
}

Array CellOf(std::vector<Array> elements) {
  Array a(mxCreateCellMatrix(1, elements.size()));
  // Each element's ownership moves into the cell, leaving null pointers in the vector.
  for (size_t k = 0; k < elements.size(); ++k) mxSetCell(a.get(), k, elements[k].release());
  return a;
}

double scalar(const mxArray* a) {
  // mxGetScalar returns the first element as a double, so a non-scalar array gives its first value
  // rather than an error.
  if (!a || mxIsEmpty(a)) throw std::invalid_argument("scalar: no value");
  return mxGetScalar(a);
}

std::vector<double> doubles(const mxArray* a) {
  // Only double arrays are read; other numeric classes throw instead of being converted.
  if (!a || !mxIsDouble(a)) throw std::invalid_argument("doubles: not a double array");
  const double* p = mxGetPr(a);
  return std::vector<double>(p, p + mxGetNumberOfElements(a));
}

std::string text(const mxArray* a) {
  // A null result from mxArrayToUTF8String throws. Otherwise the buffer is copied and then freed
  // with mxFree.
  char* s = a ? mxArrayToUTF8String(a) : nullptr;
  if (!s) throw std::invalid_argument("text: not a char array");
  std::string out = s;
  mxFree(s);
  return out;
}

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the buffer size when it truncates, so the buffer doubles until
    // the path fits: 260, then 520, then 1040.
    DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Drops the last backslash and the file name, so the folder has no trailing separator.
  return path.substr(0, path.find_last_of(L'\\'));
}

MexModule::MexModule(const std::wstring& file_name) {
  static ComApartment com;
  mexhost_reset();
  const std::wstring path = program_folder() + L"\\" + file_name;
  // LOAD_WITH_ALTERED_SEARCH_PATH makes the module's own folder the base for finding the DLLs it
  // depends on.
  module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module_) throw std::runtime_error("cannot load the MEX module (error " + std::to_string(GetLastError()) + ")");
  try {
    check_api_version(module_);
    entry_ = reinterpret_cast<MexEntry>(GetProcAddress(module_, "mexFunction"));
    if (!entry_) throw std::runtime_error("the module exports no mexFunction");
  } catch (...) {
    FreeLibrary(module_);
    module_ = nullptr;
    throw;
  }
}

MexModule::MexModule(MexEntry in_process_entry) : entry_(in_process_entry) {
  static ComApartment com;
  mexhost_reset();
}

MexModule::~MexModule() { unload(); }

void MexModule::unload() {
  // Returns at once when already unloaded, so a second call or the destructor does nothing more.
  if (!entry_) return;
  // The exit hook runs before FreeLibrary because its code lives in the module. For an in-process
  // entry, only the hook runs.
  if (MexExitFunction on_exit = mexhost_take_exit_function()) on_exit();
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  entry_ = nullptr;
}

CallResult MexModule::call(int nlhs, std::initializer_list<Array> args) {
  std::vector<const mxArray*> raw;
  for (const Array& a : args) raw.push_back(a.get());
  return call(nlhs, raw);
}

CallResult MexModule::call(int nlhs, const std::vector<const mxArray*>& args) {
  if (!entry_) throw std::logic_error("the module is not loaded");
  pump_messages();
  // At least one output slot is given, since a module may set plhs[0] even when nlhs is 0. For
  // example, nlhs 3 gives 3 slots followed by 4 canary slots.
  const size_t slots = size_t(nlhs > 1 ? nlhs : 1);
  std::vector<mxArray*> plhs(slots + kCanarySlots, kCanary);
  for (size_t k = 0; k < slots; ++k) plhs[k] = nullptr;
  const std::string before = fingerprint(args);

  CallResult result;
  // Every path below reaches mxhost_call_end, because every exception from the entry is caught.
  mxhost_call_begin();
  try {
    entry_(nlhs, plhs.data(), int(args.size()), const_cast<const mxArray**>(args.data()));
  } catch (const MexCallAborted& aborted) {
    result.error = aborted;
  } catch (const std::exception& e) {
    result.escaped = e.what();
  } catch (...) {
    result.escaped = "(an exception of unknown type)";
  }

  // Only the slots past max(nlhs, 1) are checked.
  for (size_t k = slots; k < plhs.size(); ++k) result.output_slots_intact &= plhs[k] == kCanary;
  std::vector<mxArray*> kept;
  // Null slots are skipped, so a module that fills plhs[1] but not plhs[0] yields one output at
  // index 0.
  if (result.ok())
    for (size_t k = 0; k < slots; ++k)
      if (plhs[k]) kept.push_back(plhs[k]);
  result.report = mxhost_call_end(kept.data(), kept.size());
  for (mxArray* a : kept) result.outputs.emplace_back(a);
  // Compares against the fingerprint taken before the call, which catches a module that wrote into
  // its inputs.
  result.inputs_intact = fingerprint(args) == before;
  result.warnings = mexhost_take_warnings();
  return result;
}

}  // namespace mexhost
