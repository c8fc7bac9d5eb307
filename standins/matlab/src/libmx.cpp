// libmx stand-in: MATLAB arrays with the documented semantics that the
// project's MEX modules depend on (column-major data, zero-filled creation,
// empty cell and struct elements, automatic freeing of what a call did not
// return). Every data buffer ends right before an inaccessible page, so a
// module that reads past an array's data crashes its test instead of reading
// garbage.
#define MX_STANDIN_BUILD_LIBMX
#include "mxhost.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Data placed at the end of committed memory, followed by a no-access page.
class GuardedBuffer {
 public:
  GuardedBuffer() = default;
  // Rounds the size up to whole 4096-byte pages and reserves one extra page, which becomes
  // no-access. For 10 bytes: body is 4096, 8192 bytes are allocated, and data_ is base_ + (4086 &
  // ~7) = base_ + 4080. The data then ends at 4090, six bytes before the guard. A size of 0
  // allocates nothing and leaves data_ null.
  explicit GuardedBuffer(size_t bytes) : bytes_(bytes) {
    if (bytes == 0) return;
    const size_t page = 4096;
    const size_t body = (bytes + page - 1) / page * page;
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, body + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) throw std::bad_alloc();
    DWORD old;
    VirtualProtect(base_ + body, page, PAGE_NOACCESS, &old);
    // Keep 8-byte alignment: up to 7 bytes of slack may remain before the guard.
    data_ = base_ + ((body - bytes) & ~size_t(7));
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  GuardedBuffer(GuardedBuffer&& o) noexcept { swap(o); }
  // Move-assignment swaps rather than releases, so the moved-from object takes the old pages and
  // frees them when it is destroyed.
  GuardedBuffer& operator=(GuardedBuffer&& o) noexcept { swap(o); return *this; }
  ~GuardedBuffer() { if (base_) VirtualFree(base_, 0, MEM_RELEASE); }

  unsigned char* data() const { return data_; }
  size_t size() const { return bytes_; }

 private:
  void swap(GuardedBuffer& o) {
    std::swap(base_, o.base_);
    std::swap(data_, o.data_);
    std::swap(bytes_, o.bytes_);
  }
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
  size_t bytes_ = 0;
};

// Cell and struct arrays store child pointers. Other classes give 0, so make gives them an empty
// data buffer.
size_t element_size(mxClassID id) {
  switch (id) {
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxCELL_CLASS: case mxSTRUCT_CLASS: return sizeof(void*);
    default: return 0;
  }
}

bool has_elements(mxClassID id) { return id == mxCELL_CLASS || id == mxSTRUCT_CLASS; }

}  // namespace

struct mxArray_tag {
  mxClassID id = mxUNKNOWN_CLASS;
  std::vector<mwSize> dims;
  GuardedBuffer data;
  // For a struct, element i's field n sits at i × fields.size() + n. A null entry is an empty
  // element.
  std::vector<mxArray*> elements;        // cell: one per element; struct: element-major fields
  std::vector<std::string> fields;

  // Product of all dimensions. Arrays made through make always have at least two dimensions, so
  // any zero dimension gives 0.
  size_t count() const {
    size_t n = 1;
    for (mwSize d : dims) n *= d;
    return n;
  }
};

namespace {

// Recursive because mxhost_call_end holds the lock while calling destroy, and destroy locks again.
std::recursive_mutex g_lock;
bool g_in_call = false;
std::set<mxArray*> g_live;                 // every array not yet destroyed
// An array leaves this set when it is stored in a cell or struct, and returns to it when it is
// displaced from there. mxhost_call_end destroys whatever is still here.
std::set<mxArray*> g_temporaries;          // made during the current call, not owned by another array
std::map<void*, size_t> g_call_memory;     // mxMalloc blocks of the current call
std::vector<std::string> g_violations;

void violation(const std::string& what) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_violations.push_back(what);
}

[[noreturn]] void raise(const std::string& message) {
  throw MexCallAborted{MexCallAborted::MexErrMsg, "MATLAB:standin", message};
}

// Pads to two dimensions and drops trailing singleton dimensions past the second. ndim 0 gives {0,
// 1}, {5} gives {5, 1}, and {3, 4, 1, 1} gives {3, 4}.
std::vector<mwSize> normalised_dims(mwSize ndim, const mwSize* dims) {
  std::vector<mwSize> d(dims, dims + ndim);
  while (d.size() < 2) d.push_back(d.empty() ? 0 : 1);
  while (d.size() > 2 && d.back() == 1) d.pop_back();
  return d;
}

mxArray* make(mxClassID id, std::vector<mwSize> dims) {
  auto* a = new mxArray;
  a->id = id;
  a->dims = std::move(dims);
  const size_t n = a->count();
  if (has_elements(id)) {
    a->elements.assign(n, nullptr);
  } else {
    // Non-element arrays get zero-filled guarded data. Element slots of cells and structs start
    // null, which is how empty elements are shown.
    a->data = GuardedBuffer(n * element_size(id));
    if (n) std::memset(a->data.data(), 0, a->data.size());
  }
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_live.insert(a);
  // Arrays made outside a call are never temporaries, so mxhost_call_end leaves them alone.
  if (g_in_call) g_temporaries.insert(a);
  return a;
}

void adopt(mxArray* child) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_temporaries.erase(child);
}

void release(mxArray* orphan) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Only an array that is still live, displaced during a call, goes back to the temporaries. It is
  // then freed at call end unless the call returns it.
  if (orphan && g_in_call && g_live.count(orphan)) g_temporaries.insert(orphan);
}

void destroy(mxArray* a) {
  if (!a) return;
  // Children are destroyed first, depth-first through the element tree, so destroying a parent
  // frees everything it owns.
  for (mxArray* e : a->elements) destroy(e);
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    g_live.erase(a);
    g_temporaries.erase(a);
  }
  delete a;
}

// A valid field name starts with a letter and has only letters, digits and '_', at most 63
// characters. "a_1" passes, while "_a" and "1a" fail.
bool valid_field_name(const char* name) {
  if (!name || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  size_t n = 0;
  for (const char* p = name; *p; ++p, ++n)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
  return n <= 63;
}

// MATLAB's locale-dependent text functions use the user's code page; the
// UTF-8 ones use CP_UTF8.
UINT g_locale_code_page = CP_ACP;

std::string from_utf16(UINT code_page, const mxChar* s, size_t n) {
  if (n == 0) return {};
  // Relies on wchar_t being 16-bit UTF-16 on Windows, the same width as mxChar. Characters the
  // code page lacks become its default character.
  const wchar_t* w = reinterpret_cast<const wchar_t*>(s);
  int len = WideCharToMultiByte(code_page, 0, w, int(n), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(code_page, 0, w, int(n), out.data(), len, nullptr, nullptr);
  return out;
}

std::wstring to_utf16(UINT code_page, const char* s) {
  int n = int(std::strlen(s));
  if (n == 0) return {};
  int len = MultiByteToWideChar(code_page, 0, s, n, nullptr, 0);
  std::wstring out(size_t(len > 0 ? len : 0), L'\0');
  if (len > 0) MultiByteToWideChar(code_page, 0, s, n, out.data(), len);
  return out;
}

std::string text_in(UINT code_page, const mxArray* pa) {
  // Converts all count() code units, so a multi-row char array is read in column-major order.
  return from_utf16(code_page, reinterpret_cast<const mxChar*>(pa->data.data()), pa->count());
}

void* call_memory(size_t n, bool zero) {
  // Allocates at least one byte, so a size of 0 still gives a distinct non-null pointer. Blocks
  // made outside a call are not tracked and are not freed at call end.
  void* p = std::malloc(n ? n : 1);
  if (!p) raise("Out of memory.");
  if (zero) std::memset(p, 0, n ? n : 1);
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_in_call) g_call_memory[p] = n;
  return p;
}

// A text in memory that MATLAB frees at the end of the call.
char* call_text(const std::string& text) {
  char* out = static_cast<char*>(call_memory(text.size() + 1, false));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

template <class T>
T* typed_data(const mxArray* pa, mxClassID want, const char* fn) {
  if (!pa || pa->id != want) {
    violation(std::string(fn) + " on an array of another class");
    return nullptr;
  }
  // A wrong class is recorded as a violation and gives null. An empty array of the right class
  // also gives null, but without a violation.
  return pa->count() ? reinterpret_cast<T*>(pa->data.data()) : nullptr;
}

int field_index(const mxArray* pa, const char* name) {
  if (!pa || pa->id != mxSTRUCT_CLASS || !name) return -1;
  auto it = std::find(pa->fields.begin(), pa->fields.end(), name);
  return it == pa->fields.end() ? -1 : int(it - pa->fields.begin());
}

mxArray** field_slot(const mxArray* pa, mwIndex i, int n) {
  if (!pa || pa->id != mxSTRUCT_CLASS || n < 0 || size_t(n) >= pa->fields.size() || i >= pa->count()) {
    violation("struct field access out of range");
    return nullptr;
  }
  // Element-major layout: with 3 fields, element 2, field 1 is slot 2 × 3 + 1 = 7.
  return const_cast<mxArray**>(&pa->elements[i * pa->fields.size() + size_t(n)]);
}

void set_slot(mxArray** slot, mxArray* value) {
  if (!slot) return;
  // The displaced child is released before the new one is adopted. Storing the same array again
  // therefore leaves it owned by the parent, not a temporary.
  release(*slot);
  *slot = value;
  if (value) adopt(value);
}

}  // namespace

extern "C" {

mxClassID mxGetClassID(const mxArray* pa) { return pa ? pa->id : mxUNKNOWN_CLASS; }

const char* mxGetClassName(const mxArray* pa) {
  static const char* names[] = {"unknown", "cell", "struct", "logical", "char", "void", "double", "single",
                                "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
                                "function_handle"};
  // Indexes by the enum's value; the 17 names follow mxClassID's order from 0 to 16.
  return names[mxGetClassID(pa)];
}

size_t mxGetM(const mxArray* pa) { return pa->dims[0]; }
size_t mxGetN(const mxArray* pa) {
  size_t n = 1;
  // Multiplies every dimension after the first, so a 2×3×4 array has N = 12.
  for (size_t k = 1; k < pa->dims.size(); ++k) n *= pa->dims[k];
  return n;
}
mwSize mxGetNumberOfDimensions(const mxArray* pa) { return pa->dims.size(); }
const mwSize* mxGetDimensions(const mxArray* pa) { return pa->dims.data(); }
size_t mxGetNumberOfElements(const mxArray* pa) { return pa->count(); }
size_t mxGetElementSize(const mxArray* pa) { return element_size(pa->id); }
bool mxIsEmpty(const mxArray* pa) { return pa->count() == 0; }
// The range covers double through uint64, which leaves out logical and char.
bool mxIsNumeric(const mxArray* pa) { return pa->id >= mxDOUBLE_CLASS && pa->id <= mxUINT64_CLASS; }
bool mxIsLogical(const mxArray* pa) { return pa->id == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray* pa) { return pa->id == mxCHAR_CLASS; }
bool mxIsCell(const mxArray* pa) { return pa->id == mxCELL_CLASS; }
bool mxIsStruct(const mxArray* pa) { return pa->id == mxSTRUCT_CLASS; }
bool mxIsDouble(const mxArray* pa) { return pa->id == mxDOUBLE_CLASS; }
bool mxIsSingle(const mxArray* pa) { return pa->id == mxSINGLE_CLASS; }
bool mxIsInt8(const mxArray* pa) { return pa->id == mxINT8_CLASS; }
bool mxIsUint8(const mxArray* pa) { return pa->id == mxUINT8_CLASS; }
bool mxIsInt16(const mxArray* pa) { return pa->id == mxINT16_CLASS; }
bool mxIsUint16(const mxArray* pa) { return pa->id == mxUINT16_CLASS; }
bool mxIsInt32(const mxArray* pa) { return pa->id == mxINT32_CLASS; }
bool mxIsUint32(const mxArray* pa) { return pa->id == mxUINT32_CLASS; }
bool mxIsInt64(const mxArray* pa) { return pa->id == mxINT64_CLASS; }
bool mxIsUint64(const mxArray* pa) { return pa->id == mxUINT64_CLASS; }
bool mxIsComplex(const mxArray*) { return false; }   // the stand-in makes real arrays only
bool mxIsSparse(const mxArray*) { return false; }
bool mxIsScalar(const mxArray* pa) { return pa->count() == 1; }
bool mxIsLogicalScalar(const mxArray* pa) { return pa->id == mxLOGICAL_CLASS && pa->count() == 1; }
bool mxIsLogicalScalarTrue(const mxArray* pa) {
  return mxIsLogicalScalar(pa) && *reinterpret_cast<const mxLogical*>(pa->data.data());
}

double mxGetScalar(const mxArray* pa) {
  // Cell and struct arrays give 0 without a violation. Other arrays give their first element
  // converted to double.
  if (has_elements(pa->id)) return 0.0;
  if (pa->count() == 0) {
    violation("mxGetScalar on an empty array");
    return std::numeric_limits<double>::quiet_NaN();
  }
  const unsigned char* p = pa->data.data();
  // Copies through memcpy so that a value is read without assuming the buffer's alignment suits
  // its type.
  auto read = [p](auto sample) { std::memcpy(&sample, p, sizeof sample); return double(sample); };
  switch (pa->id) {
    case mxLOGICAL_CLASS: return *p ? 1.0 : 0.0;
    case mxCHAR_CLASS: return read(uint16_t());
    case mxDOUBLE_CLASS: return read(double());
    case mxSINGLE_CLASS: return read(float());
    case mxINT8_CLASS: return read(int8_t());
    case mxUINT8_CLASS: return read(uint8_t());
    case mxINT16_CLASS: return read(int16_t());
    case mxUINT16_CLASS: return read(uint16_t());
    case mxINT32_CLASS: return read(int32_t());
    case mxUINT32_CLASS: return read(uint32_t());
    case mxINT64_CLASS: return read(int64_t());
    case mxUINT64_CLASS: return read(uint64_t());
    default: return 0.0;
  }
}

void* mxGetData(const mxArray* pa) {
  if (has_elements(pa->id)) {
    violation("mxGetData on a cell or struct array");
    return nullptr;
  }
  return pa->count() ? pa->data.data() : nullptr;
}
double* mxGetPr(const mxArray* pa) { return typed_data<double>(pa, mxDOUBLE_CLASS, "mxGetPr"); }
mxLogical* mxGetLogicals(const mxArray* pa) { return typed_data<mxLogical>(pa, mxLOGICAL_CLASS, "mxGetLogicals"); }
mxChar* mxGetChars(const mxArray* pa) { return typed_data<mxChar>(pa, mxCHAR_CLASS, "mxGetChars"); }

mxArray* mxGetCell(const mxArray* pa, mwIndex i) {
  if (pa->id != mxCELL_CLASS || i >= pa->count()) {
    violation("mxGetCell out of range or on a non-cell");
    return nullptr;
  }
  return pa->elements[i];
}

void mxSetCell(mxArray* pa, mwIndex i, mxArray* value) {
  if (pa->id != mxCELL_CLASS || i >= pa->count()) {
    violation("mxSetCell out of range or on a non-cell");
    return;
  }
  set_slot(&pa->elements[i], value);
}

int mxGetNumberOfFields(const mxArray* pa) { return pa->id == mxSTRUCT_CLASS ? int(pa->fields.size()) : 0; }
const char* mxGetFieldNameByNumber(const mxArray* pa, int n) {
  if (pa->id != mxSTRUCT_CLASS || n < 0 || size_t(n) >= pa->fields.size()) return nullptr;
  return pa->fields[size_t(n)].c_str();
}
int mxGetFieldNumber(const mxArray* pa, const char* name) { return field_index(pa, name); }
mxArray* mxGetField(const mxArray* pa, mwIndex i, const char* name) {
  int n = field_index(pa, name);
  // Unlike mxGetFieldByNumber, a missing field or an element index that is out of range gives null
  // without recording a violation.
  if (n < 0 || i >= pa->count()) return nullptr;
  return *field_slot(pa, i, n);
}
mxArray* mxGetFieldByNumber(const mxArray* pa, mwIndex i, int n) {
  mxArray** slot = field_slot(pa, i, n);
  return slot ? *slot : nullptr;
}
void mxSetField(mxArray* pa, mwIndex i, const char* name, mxArray* value) {
  int n = field_index(pa, name);
  if (n < 0) {
    violation(std::string("mxSetField of a missing field ") + (name ? name : "(null)"));
    return;
  }
  set_slot(field_slot(pa, i, n), value);
}
void mxSetFieldByNumber(mxArray* pa, mwIndex i, int n, mxArray* value) { set_slot(field_slot(pa, i, n), value); }

int mxAddField(mxArray* pa, const char* name) {
  // Fails with -1 on a non-struct, an invalid name or a name that already exists.
  if (pa->id != mxSTRUCT_CLASS || !valid_field_name(name) || field_index(pa, name) >= 0) return -1;
  const size_t old_fields = pa->fields.size();
  std::vector<mxArray*> grown;
  for (size_t e = 0; e < pa->count(); ++e) {
    // Rebuilds the element-major slots with a null after each element's fields. Two elements with
    // fields a and b, [a0, b0, a1, b1], become [a0, b0, null, a1, b1, null]. The returned number
    // is the new field's index, the old field count.
    grown.insert(grown.end(), pa->elements.begin() + e * old_fields, pa->elements.begin() + (e + 1) * old_fields);
    grown.push_back(nullptr);
  }
  pa->elements.swap(grown);
  pa->fields.push_back(name);
  return int(old_fields);
}

char* mxArrayToUTF8String(const mxArray* pa) {
  if (!pa || pa->id != mxCHAR_CLASS) return nullptr;
  // The result is call memory, freed with mxFree or at the end of the call.
  return call_text(text_in(CP_UTF8, pa));
}
char* mxArrayToString(const mxArray* pa) {
  if (!pa || pa->id != mxCHAR_CLASS) return nullptr;
  return call_text(text_in(g_locale_code_page, pa));
}

int mxGetString(const mxArray* pa, char* buf, mwSize buflen) {
  if (!pa || pa->id != mxCHAR_CLASS || !buf || buflen == 0) return 1;
  std::string text = text_in(g_locale_code_page, pa);
  // Copies at most buflen - 1 bytes and always ends with '\0'. It returns 1 when the text was cut:
  // "hello" with buflen 4 gives "hel" and 1.
  size_t n = std::min(text.size(), size_t(buflen - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return n == text.size() ? 0 : 1;
}

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity) { return make(mxDOUBLE_CLASS, {m, n}); }
mxArray* mxCreateDoubleScalar(double value) {
  mxArray* a = make(mxDOUBLE_CLASS, {1, 1});
  std::memcpy(a->data.data(), &value, sizeof value);
  return a;
}
mxArray* mxCreateLogicalScalar(mxLogical value) {
  mxArray* a = make(mxLOGICAL_CLASS, {1, 1});
  *a->data.data() = value ? 1 : 0;
  return a;
}
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) { return make(mxLOGICAL_CLASS, {m, n}); }
// The complexity flag is ignored and the array is always real.
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID id, mxComplexity) {
  mwSize dims[2] = {m, n};
  return mxCreateNumericArray(2, dims, id, mxREAL);
}
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID id, mxComplexity) {
  // Only logical and the numeric classes are accepted. Any other class ends the call with a
  // MexCallAborted error.
  if (!(id == mxLOGICAL_CLASS || (id >= mxDOUBLE_CLASS && id <= mxUINT64_CLASS))) raise("Invalid class for a numeric array.");
  return make(id, normalised_dims(ndim, dims));
}
mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims) { return make(mxCHAR_CLASS, normalised_dims(ndim, dims)); }
mxArray* mxCreateString(const char* str) {
  std::wstring w = to_utf16(g_locale_code_page, str ? str : "");
  // An empty string makes a 0×0 char array; otherwise the array is 1×N, where N counts UTF-16 code
  // units, so "abc" gives 1×3.
  mxArray* a = make(mxCHAR_CLASS, {w.empty() ? 0u : 1u, w.size()});
  if (!w.empty()) std::memcpy(a->data.data(), w.data(), w.size() * 2);
  return a;
}
mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return make(mxCELL_CLASS, {m, n}); }
mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims) { return make(mxCELL_CLASS, normalised_dims(ndim, dims)); }

mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields, const char** names) {
  std::vector<std::string> fields;
  // All names are checked before anything is allocated, so an invalid or duplicate name raises an
  // error without leaving an array behind.
  for (int k = 0; k < nfields; ++k) {
    if (!valid_field_name(names[k])) raise(std::string("Invalid field name \"") + (names[k] ? names[k] : "") + "\".");
    if (std::find(fields.begin(), fields.end(), names[k]) != fields.end())
      raise(std::string("Duplicate field name \"") + names[k] + "\".");
    fields.push_back(names[k]);
  }
  mxArray* a = make(mxSTRUCT_CLASS, normalised_dims(ndim, dims));
  a->fields = std::move(fields);
  // make sized elements for a struct with no fields. This resizes them to count × fields, all
  // null.
  a->elements.assign(a->count() * a->fields.size(), nullptr);
  return a;
}
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names) {
  mwSize dims[2] = {m, n};
  return mxCreateStructArray(2, dims, nfields, names);
}

mxArray* mxDuplicateArray(const mxArray* pa) {
  mxArray* a = make(pa->id, pa->dims);
  if (pa->data.size()) std::memcpy(a->data.data(), pa->data.data(), pa->data.size());
  a->fields = pa->fields;
  a->elements.assign(pa->elements.size(), nullptr);
  for (size_t k = 0; k < pa->elements.size(); ++k)
    if (pa->elements[k]) set_slot(&a->elements[k], mxDuplicateArray(pa->elements[k]));
  return a;
}

void mxDestroyArray(mxArray* pa) { destroy(pa); }

void* mxMalloc(size_t n) { return call_memory(n, false); }
void* mxCalloc(size_t n, size_t size) { return call_memory(n * size, true); }
void mxFree(void* ptr) {
  if (!ptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Untracking first keeps mxhost_call_end from freeing the same block a second time.
    g_call_memory.erase(ptr);
  }
  std::free(ptr);
}

}  // extern "C"

void mxhost_call_begin() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_in_call = true;
  // Clearing here means arrays and blocks from before this call are never counted or freed by its
  // end.
  g_temporaries.clear();
  g_call_memory.clear();
  g_violations.clear();
}

MxCallReport mxhost_call_end(mxArray* const* outputs, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Returned arrays are removed first, so they and everything they own survive the call.
  for (size_t k = 0; k < count; ++k) g_temporaries.erase(outputs[k]);
  MxCallReport report;
  // Copied to a vector because destroy erases from g_temporaries, which would invalidate iteration
  // over the set itself.
  std::vector<mxArray*> leftovers(g_temporaries.begin(), g_temporaries.end());
  report.arrays_freed = leftovers.size();
  for (mxArray* a : leftovers) destroy(a);
  report.memory_freed = g_call_memory.size();
  for (auto& block : g_call_memory) std::free(block.first);
  g_call_memory.clear();
  g_temporaries.clear();
  g_in_call = false;
  // Moves this call's violations into the report and leaves the list empty for the next call.
  report.violations.swap(g_violations);
  return report;
}

void mxhost_violation(const std::string& what) { violation(what); }

void mxhost_locale_code_page(unsigned code_page) { g_locale_code_page = code_page; }

size_t mxhost_live_arrays() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_live.size();
}
