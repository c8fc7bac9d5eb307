#include "StructConverter.h"

#include "MexText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace stimgate {

namespace {

// Scripts see the conversion errors with fixed texts ("invalid stoi
// argument", "stod argument out of range", ...); libstdc++ words its own
// differently, so the numbers are read here and the errors thrown with
// those texts.
int read_int(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) throw std::invalid_argument("invalid stoi argument");
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) throw std::out_of_range("stoi argument out of range");
  return int(value);
}

double read_double(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin) throw std::invalid_argument("invalid stod argument");
  if (errno == ERANGE) throw std::out_of_range("stod argument out of range");
  return value;
}

[[noreturn]] void bad_subscript() { throw std::out_of_range("invalid vector<T> subscript"); }

// The pieces of a text split at sep, empty ones dropped (Split gives a
// text without sep back whole, even when it is empty).
std::vector<CStringEx> pieces_of(const CStringEx& text, const char* sep) {
  std::vector<CStringEx> pieces;
  text.Split(sep, pieces, false);
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const CStringEx& s) { return s.empty(); }),
               pieces.end());
  return pieces;
}


// MATLAB field names: a letter, then letters, digits and underscores, at most
// 63 characters, no name twice. Names come from adaptors and drivers, so
// they are checked here rather than left to MATLAB.
std::vector<const char*> field_names(const std::vector<CStringEx>& names, const char* where) {
  std::vector<const char*> out;
  for (const CStringEx& name : names) {
    bool valid = !name.empty() && name.size() <= 63 && std::isalpha(static_cast<unsigned char>(name[0]));
    for (char c : name) valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    for (const char* seen : out) valid = valid && name != seen;
    if (!valid) throw std::runtime_error(std::string(where) + ", invalid field name: " + name);
    out.push_back(name.c_str());
  }
  return out;
}

// The element count of a rows x cols value that adaptors describe: sizes
// that overflow or are far beyond any information list are refused before
// MATLAB is asked for the memory.
size_t element_count(size_t rows, size_t cols) {
  constexpr size_t kLargest = size_t(1) << 24;
  if (rows && cols > kLargest / rows) throw std::runtime_error("stimgate::parse_properties, a value is too large.");
  return rows * cols;
}

MxArray double_matrix(size_t rows, size_t cols, const std::vector<double>& numbers) {
  element_count(rows, cols);
  MxArray a(mxCreateDoubleMatrix(rows, cols, mxREAL));
  const size_t n = std::min(numbers.size(), rows * cols);  // the rest stays 0
  if (n) std::memcpy(mxGetPr(a.get()), numbers.data(), n * sizeof(double));
  return a;
}

MxArray double_scalar(double value) { return MxArray(mxCreateDoubleScalar(value)); }

// One value text of a type-3 structure array: "kind:rows:cols:value".
MxArray struct_field_value(const CStringEx& text) {
  std::vector<CStringEx> pieces;
  text.Split(":", pieces, true);
  if (pieces.size() < 2) return nullptr;
  const int kind = read_int(pieces[0]);
  const int rows = read_int(pieces[1]);
  if (pieces.size() < 3) bad_subscript();
  const int cols = read_int(pieces[2]);
  if (pieces.size() < 4) bad_subscript();
  if (kind != 0 && kind != 1) return nullptr;
  // The value is everything after the third colon: a text may hold colons.
  const std::string value = text.substr(pieces[0].size() + pieces[1].size() + pieces[2].size() + 3);
  if (kind == 1) return text_array(value);
  std::vector<double> numbers;
  for (const CStringEx& item : pieces_of(value, ",")) numbers.push_back(read_double(item));
  return double_matrix(size_t(std::max(rows, 0)), size_t(std::max(cols, 0)), numbers);
}

// Type 3: text 0 holds the field names joined by ":", then one text per
// field of each element, element after element.
MxArray struct_array(const Property& p) {
  if (p.strings.empty()) return nullptr;
  std::vector<CStringEx> names = pieces_of(p.strings[0], ":");
  std::vector<const char*> fields = field_names(names, "stimgate::parse_properties::struct");
  const size_t elements = element_count(p.rows, p.cols);
  element_count(elements, fields.size());
  MxArray s(mxCreateStructMatrix(p.rows, p.cols, int(fields.size()), fields.data()));
  if (!s) throw std::runtime_error("stimgate::parse_properties::struct, Failed to create a memory buffer.");
  if (fields.empty()) return s;
  const size_t values = std::min(p.strings.size() - 1, elements * fields.size());
  for (size_t l = 0; l < values; ++l)
    mxSetFieldByNumber(s.get(), l / fields.size(), int(l % fields.size()), struct_field_value(p.strings[l + 1]).release());
  return s;
}

MxArray text_cell(size_t rows, size_t cols, const std::vector<CStringEx>& texts) {
  const size_t n = std::min(texts.size(), element_count(rows, cols));
  MxArray c(mxCreateCellMatrix(rows, cols));
  for (size_t k = 0; k < n; ++k) mxSetCell(c.get(), k, text_array(texts[k]).release());
  return c;
}

// Type 4: element k is a column cell of the pieces of text k.
MxArray list_cell(const Property& p) {
  const size_t n = std::min(p.strings.size(), element_count(p.rows, p.cols));
  MxArray c(mxCreateCellMatrix(p.rows, p.cols));
  for (size_t k = 0; k < n; ++k) {
    std::vector<CStringEx> pieces = pieces_of(p.strings[k], ":");
    mxSetCell(c.get(), k, text_cell(pieces.size(), 1, pieces).release());
  }
  return c;
}

}  // namespace

MxArray property_value(const Property& p) {
  switch (p.type) {
    case Property::Numeric: return double_matrix(p.rows, p.cols, p.numbers);
    case Property::Text: return text_array(p.strings.empty() ? std::string() : std::string(p.text()));
    case Property::TextCell: return text_cell(p.rows, p.cols, p.strings);
    case Property::StructTexts: return struct_array(p);
    case Property::ListTexts: return list_cell(p);
    default: return nullptr;
  }
}

MxArray properties_to_struct(const std::vector<Property>& list) {
  if (list.empty()) return MxArray(mxCreateDoubleMatrix(0, 0, mxREAL));
  std::vector<CStringEx> names;
  for (const Property& p : list) names.push_back(p.name);
  std::vector<const char*> fields = field_names(names, "stimgate::parse_properties");
  MxArray s(mxCreateStructMatrix(1, 1, int(fields.size()), fields.data()));
  if (!s) throw std::runtime_error("stimgate::parse_properties, Failed to create a memory buffer.");
  for (size_t k = 0; k < list.size(); ++k) mxSetFieldByNumber(s.get(), 0, int(k), property_value(list[k]).release());
  return s;
}

MxArray events_to_struct(const Events& log) {
  static const char* kEventFields[] = {"Type", "Data"};
  static const char* kStartStopFields[] = {"AbsTime", "RelSample"};
  static const char* kOtherFields[] = {"AbsTime", "RelSample", "Channel", "Trigger"};
  MxArray list(mxCreateStructMatrix(1, log.events.size(), 2, kEventFields));
  for (size_t k = 0; k < log.events.size(); ++k) {
    const Event& e = log.events[k];
    const bool start_or_stop = e.name == "Start" || e.name == "Stop";
    MxArray data(start_or_stop ? mxCreateStructMatrix(1, 1, 2, kStartStopFields)
                               : mxCreateStructMatrix(1, 1, 4, kOtherFields));
    const double relative = e.sample >= log.trigger ? double(e.sample - log.trigger) : 0.0;
    mxSetFieldByNumber(data.get(), 0, 0, double_scalar(e.time).release());
    mxSetFieldByNumber(data.get(), 0, 1, double_scalar(relative).release());
    if (!start_or_stop) {
      mxSetFieldByNumber(data.get(), 0, 2,
                         e.channel < 0 ? mxCreateDoubleMatrix(0, 0, mxREAL) : mxCreateDoubleScalar(e.channel));
      mxSetFieldByNumber(data.get(), 0, 3, double_scalar(e.trigger).release());
    }
    mxSetFieldByNumber(list.get(), k, 0, text_array(e.name).release());
    mxSetFieldByNumber(list.get(), k, 1, data.release());
  }
  return list;
}

}  // namespace stimgate
