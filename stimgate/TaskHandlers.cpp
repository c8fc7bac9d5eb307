// Indices 22, 23 and 24: analog-input, analog-output and digital-I/O task
// operations.
#include "AcquisitionHandlers.h"
#include "AcquisitionShared.h"
#include "MexArgs.h"
#include "MexOutputs.h"

#include <algorithm>
#include <cstring>

namespace stimgate {

namespace {

constexpr size_t kEverything = ~size_t(0);

// Inputs shared by indices 22 to 24: sub-code, adaptor, device, task number.
struct TaskCall {
  Args in;
  Outputs out;
  uint64_t code;
  CStringEx adaptor, device;
  uint64_t task;

  TaskCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
      : in(nrhs, prhs), out(nlhs, plhs), code(in.code(0)), adaptor(in.text(1)), device(in.text(2)),
        task(in.raw_word(3)) {}

  bool has_count() const { return in.has(4); }
  uint64_t count() const { return in.code(4); }
};

[[noreturn]] void fail(const char* message) { throw daq_error(std::string(message)); }

void set_channels(AnalogChannels& task, const Args& in) {
  const auto rows = in.rows_of_three(4);
  task.clearchannels();
  for (const auto& r : rows) task.addchannel(truncate_to_int32(r[0]), float(r[1]), float(r[2]));
}

size_t flush_count(const Args& in) {
  const std::vector<unsigned char> flags = in.flags(4);
  return !flags.empty() && flags[0] ? 1 : kEverything;
}

// The matrix a reading operation fills: the task writes 8-byte values
// straight into it, per_column values per column. Doubles (nchan x k), or for
// the raw forms each value's bytes unchanged: two int32 per value
// ((2 nchan) x k) or one uint64 (1 x k for the digital tasks). Moving the
// words as bytes leaves every bit of a raw word as it was stored.
class ValueMatrix {
 public:
  enum Form { Doubles, Int32Pairs, Words };

  ValueMatrix(Form form, size_t per_column, size_t values)
      : columns_(values / per_column), size_(columns_ * per_column), form_(form) {
    const size_t rows = form == Doubles ? per_column : form == Int32Pairs ? 2 * per_column : 1;
    const mxClassID id = form == Doubles ? mxDOUBLE_CLASS : form == Int32Pairs ? mxINT32_CLASS : mxUINT64_CLASS;
    array_.reset(mxCreateNumericMatrix(rows, form == Words ? size_ : columns_, id, mxREAL));
  }

  double* slots() { return static_cast<double*>(mxGetData(array_.get())); }
  size_t size() const { return size_; }
  bool raw() const { return form_ != Doubles; }
  MxArray release() { return std::move(array_); }

 private:
  size_t columns_, size_;
  Form form_;
  MxArray array_;
};

MxArray info_struct(const GetDataInfo& info) {
  static const char* fields[] = {"AbsSample", "Rate", "InitialTriggerSampleCount"};
  MxArray s(mxCreateStructMatrix(1, 1, 3, fields));
  MxArray ranges(mxCreateDoubleMatrix(info.ranges.size(), 2, mxREAL));
  double* r = mxGetPr(ranges.get());
  for (size_t k = 0; k < info.ranges.size(); ++k) {
    r[k] = double(info.ranges[k].first);
    r[k + info.ranges.size()] = double(info.ranges[k].second);
  }
  mxSetFieldByNumber(s.get(), 0, 0, ranges.release());
  mxSetFieldByNumber(s.get(), 0, 1, mxCreateDoubleScalar(info.rate));
  mxSetFieldByNumber(s.get(), 0, 2, mxCreateDoubleScalar(double(info.trigger)));
  return s;
}

// getdata, peekdata, getback and peekfront of a buffered task: the size
// query, then the copy into a matrix of that size. Counts from the script
// are in samples of per_sample values (the channel count of an analog task,
// 1 for a digital one); with_info gives getdata's information structure.
void read_buffered(TaskCall& c, StartableEx& t, uint64_t operation, ValueMatrix::Form form, size_t lines,
                   size_t per_sample, bool with_info) {
  auto matrix = [&](size_t values) { return ValueMatrix(form, form == ValueMatrix::Words ? 1 : per_sample, values); };
  switch (operation) {
    case 1: {  // getdata
      if (lines == 0) fail(kNotRunning);
      size_t want = 0;
      if (c.has_count()) {
        const uint64_t n = c.count();
        if (n == 0) fail(kBadSampleCount);
        if (n > t.samplesAvailable()) fail(kTooManySamples);
        want = size_t(n) * per_sample;
      }
      ValueMatrix m = matrix(t.getdata(nullptr, 0, want, nullptr, nullptr));
      // Without a count the matrix is as large as the segment was at the
      // size query, and the task fills it with no count of its own: the
      // writer may have closed the segment since, and what arrived in
      // between is the next call's, not a rest to drop.
      const size_t n = want ? want : m.size() ? kEverything : 0;
      GetDataInfo info;
      t.getdata(m.slots(), m.size(), n, with_info ? &info : nullptr, nullptr);
      c.out.set(0, m.release());
      if (with_info && c.out.wanted(1)) c.out.set(1, info_struct(info));
      return;
    }
    case 3: {  // peekdata
      if (lines == 0) fail("OBJ must be started before calling PEEKDATA. Call START.");
      size_t size = t.peekdata(nullptr, 0, nullptr);
      if (c.has_count()) {
        const uint64_t n = c.count();
        if (size / per_sample < n)  // compared in samples: n * per_sample could wrap
          warn_after_call(form == ValueMatrix::Doubles ? std::string(kFewerSamples)
                                                       : std::string("Warning: ") + kFewerSamples);
        else
          size = size_t(n) * per_sample;
      }
      ValueMatrix m = matrix(size);
      t.peekdata(m.slots(), m.size(), nullptr);
      c.out.set(0, m.release());
      return;
    }
    case 4: {  // getback
      if (lines == 0) fail("OBJ must be started before calling GETBACK. Call START.");
      ValueMatrix m = matrix(t.getback(nullptr, 0, nullptr));
      const size_t count = t.getback(m.slots(), m.size(), nullptr);
      c.out.set(0, m.release());
      c.out.set(1, count_value(count / per_sample));
      return;
    }
    case 5: {  // peekfront
      if (lines == 0) fail("OBJ must be started before calling PEEKFRONT. Call START.");
      ValueMatrix m = matrix(t.peekfront(nullptr, 0, nullptr));
      const uint64_t offset = t.peekfront(m.slots(), m.size(), nullptr);
      c.out.set(0, m.release());
      c.out.set(1, count_value(offset / per_sample));
      return;
    }
    default:
      fail(kBadFunction);
  }
}

// Index 22's getsample: the newest stored sample while running, otherwise
// one taken on demand.
void read_sample(TaskCall& c, AITask& t, ValueMatrix::Form form) {
  const size_t nchan = t.nchan();
  if (nchan == 0) fail("At least one channel must be created before calling GETSAMPLE.");
  ValueMatrix m(form, nchan, nchan);
  if (t.running() && t.peekdata(nullptr, 0, nullptr) > 0)
    t.peekdata(m.slots(), nchan, nullptr);
  else
    t.getsample(m.slots(), nchan, nullptr);
  c.out.set(0, m.release());
}

// Sub-codes 7 to 13 of indices 22 and 24: counts, flushing and markers.
bool buffer_query(TaskCall& c, StartableEx& t) {
  switch (c.code) {
    case 7: c.out.set(0, count_value(t.samplesAcquired())); return true;
    case 8: c.out.set(0, count_value(t.samplesAvailable())); return true;
    case 10: t.flushdata(flush_count(c.in)); return true;
    case 11: c.out.set(0, count_value(t.flushmarker())); return true;
    case 12: c.out.set(0, count_value(t.frontmarker())); return true;
    case 13: c.out.set(0, count_value(t.backmarker())); return true;
    default: return false;
  }
}

}  // namespace

void analog_input(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  TaskCall c(nlhs, plhs, nrhs, prhs);
  AITask& t = existing(manager().GetAITask(c.adaptor, c.device, c.task));
  switch (c.code) {
    case 1: t.start(); return;
    case 2: t.stop(); return;
    case 3: t.trigger(0); return;
    case 4: c.out.set(0, flag_value(t.running())); return;
    case 5: c.out.set(0, flag_value(t.logging())); return;
    case 6: set_channels(t, c.in); return;
    case 102: read_sample(c, t, ValueMatrix::Doubles); return;
    case 202: read_sample(c, t, ValueMatrix::Int32Pairs); return;
    case 101: case 103: case 104: case 105:
      read_buffered(c, t, c.code - 100, ValueMatrix::Doubles, t.nchan(), t.nchan(), c.code == 101);
      return;
    case 201: case 203: case 204: case 205:
      read_buffered(c, t, c.code - 200, ValueMatrix::Int32Pairs, t.nchan(), t.nchan(), false);
      return;
    default:
      if (!buffer_query(c, t)) fail(kBadFunction);
  }
}

void analog_output(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  TaskCall c(nlhs, plhs, nrhs, prhs);
  AOTask& t = existing(manager().GetAOTask(c.adaptor, c.device, c.task));
  switch (c.code) {
    case 1: t.start(); return;
    case 2: t.stop(size_t(c.in.code(4))); return;
    case 3: t.trigger(); return;
    case 4: c.out.set(0, flag_value(t.running())); return;
    case 5: c.out.set(0, flag_value(t.logging())); return;
    case 6: set_channels(t, c.in); return;
    case 7: c.out.set(0, count_value(t.samplesOutput())); return;
    case 8: c.out.set(0, count_value(t.samplesAvailable())); return;
    case 101: {
      std::vector<double> values = c.in.doubles(4);
      t.putdata(values.data(), values.size());
      return;
    }
    case 102: {
      std::vector<double> values = c.in.doubles(4);
      t.putsample(values.data(), values.size());
      return;
    }
    default: fail(kBadFunction);
  }
}

void digital_io(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  TaskCall c(nlhs, plhs, nrhs, prhs);
  DIOTask& t = existing(manager().GetDIOTask(c.adaptor, c.device, c.task));
  switch (c.code) {
    case 1: t.start(); return;
    case 2: t.stop(); return;
    case 4: c.out.set(0, flag_value(t.running())); return;
    case 6: {
      const auto rows = c.in.rows_of_three(4);
      t.clearlines();
      for (const auto& r : rows)
        t.addline(truncate_to_int32(r[0]), truncate_to_int32(r[1]),
                  static_cast<DigitalLines::Direction>(truncate_to_int32(r[2])));
      return;
    }
    case 101: {
      std::vector<unsigned char> bytes = c.in.flags(4);
      t.putvalue(bytes.data(), bytes.size(), nullptr);
      return;
    }
    case 102: {
      const size_t nline = t.nline();
      std::vector<unsigned char> buffer(nline);
      const size_t n = std::min(t.getvalue(buffer.data(), nline, nullptr), nline);
      MxArray a(mxCreateLogicalMatrix(1, n));
      mxLogical* l = mxGetLogicals(a.get());
      for (size_t k = 0; k < n; ++k) l[k] = buffer[k] != 0;
      c.out.set(0, std::move(a));
      return;
    }
    case 201: case 203: case 204: case 205:
      read_buffered(c, t, c.code - 200, ValueMatrix::Words, t.nline(), 1, false);
      return;
    default:
      if (!buffer_query(c, t)) fail(kBadFunction);
  }
}

}  // namespace stimgate
