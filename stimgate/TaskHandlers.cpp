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

// The values of nchan channels: doubles (nchan x k) or, for the raw
// sub-codes, each 8-byte value's bytes as two int32 ((2 nchan) x k).
class SampleMatrix {
 public:
  SampleMatrix(bool raw, size_t nchan, size_t values)
      : array_(raw ? mxCreateNumericMatrix(2 * nchan, values / nchan, mxINT32_CLASS, mxREAL)
                   : mxCreateDoubleMatrix(nchan, values / nchan, mxREAL)),
        size_(values / nchan * nchan) {}

  // The task writes 8-byte values straight into the array; the raw form
  // moves them as bytes, so no bit of a word is touched.
  double* slots() { return static_cast<double*>(mxGetData(array_.get())); }
  size_t size() const { return size_; }
  MxArray release() { return std::move(array_); }

 private:
  MxArray array_;
  size_t size_;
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

// Index 22: the five data operations in their double and raw forms.
void read_analog(TaskCall& c, AITask& t, bool raw) {
  const size_t nchan = t.nchan();
  switch (raw ? c.code - 100 : c.code) {
    case 101: {
      if (nchan == 0) fail(kNotRunning);
      size_t want = 0;
      if (c.has_count()) {
        const uint64_t n = c.count();
        if (n == 0) fail(kBadSampleCount);
        if (n > t.samplesAvailable()) fail(kTooManySamples);
        want = size_t(n) * nchan;
      }
      const size_t size = t.getdata(nullptr, 0, want, nullptr, nullptr);
      SampleMatrix m(raw, nchan, size);
      GetDataInfo info;
      t.getdata(m.slots(), m.size(), want ? want : m.size(), &info, nullptr);
      c.out.set(0, m.release());
      if (!raw && c.out.wanted(1)) c.out.set(1, info_struct(info));
      return;
    }
    case 102: {
      if (nchan == 0) fail("At least one channel must be created before calling GETSAMPLE.");
      SampleMatrix m(raw, nchan, nchan);
      if (t.running() && t.peekdata(nullptr, 0, nullptr) > 0)
        t.peekdata(m.slots(), nchan, nullptr);
      else
        t.getsample(m.slots(), nchan, nullptr);
      c.out.set(0, m.release());
      return;
    }
    case 103: {
      if (nchan == 0) fail("OBJ must be started before calling PEEKDATA. Call START.");
      size_t size = t.peekdata(nullptr, 0, nullptr);
      if (c.has_count()) {
        const uint64_t n = c.count();
        if (size / nchan < n)  // compared in samples: n * nchan could wrap
          warn_after_call(raw ? std::string("Warning: ") + kFewerSamples : std::string(kFewerSamples));
        else
          size = size_t(n) * nchan;
      }
      SampleMatrix m(raw, nchan, size);
      t.peekdata(m.slots(), m.size(), nullptr);
      c.out.set(0, m.release());
      return;
    }
    case 104: {
      if (nchan == 0) fail("OBJ must be started before calling GETBACK. Call START.");
      SampleMatrix m(raw, nchan, t.getback(nullptr, 0, nullptr));
      const size_t count = t.getback(m.slots(), m.size(), nullptr);
      c.out.set(0, m.release());
      c.out.set(1, count_value(count / nchan));
      return;
    }
    case 105: {
      if (nchan == 0) fail("OBJ must be started before calling PEEKFRONT. Call START.");
      SampleMatrix m(raw, nchan, t.peekfront(nullptr, 0, nullptr));
      const size_t offset = t.peekfront(m.slots(), m.size(), nullptr);
      c.out.set(0, m.release());
      c.out.set(1, count_value(offset / nchan));
      return;
    }
    default:
      fail(kBadFunction);
  }
}

// Index 24's data operations: one 8-byte word per sample, as uint64.
MxArray words(size_t n) { return MxArray(mxCreateNumericMatrix(1, n, mxUINT64_CLASS, mxREAL)); }
double* slots_of(const MxArray& a) { return static_cast<double*>(mxGetData(a.get())); }

void read_digital(TaskCall& c, DIOTask& t) {
  const size_t nline = t.nline();
  switch (c.code) {
    case 201: {
      if (nline == 0) fail(kNotRunning);
      size_t want = 0;
      if (c.has_count()) {
        const uint64_t n = c.count();
        if (n == 0) fail(kBadSampleCount);
        if (n > t.samplesAvailable()) fail(kTooManySamples);
        want = size_t(n);
      }
      const size_t size = t.getdata(nullptr, 0, want, nullptr, nullptr);
      MxArray a = words(size);
      t.getdata(slots_of(a), size, want ? want : size, nullptr, nullptr);
      c.out.set(0, std::move(a));
      return;
    }
    case 203: {
      if (nline == 0) fail("OBJ must be started before calling PEEKDATA. Call START.");
      size_t size = t.peekdata(nullptr, 0, nullptr);
      if (c.has_count()) {
        const uint64_t n = c.count();
        if (size < n)
          warn_after_call(std::string("Warning: ") + kFewerSamples);
        else
          size = size_t(n);
      }
      MxArray a = words(size);
      t.peekdata(slots_of(a), size, nullptr);
      c.out.set(0, std::move(a));
      return;
    }
    case 204: {
      if (nline == 0) fail("OBJ must be started before calling GETBACK. Call START.");
      const size_t size = t.getback(nullptr, 0, nullptr);
      MxArray a = words(size);
      const size_t count = t.getback(slots_of(a), size, nullptr);
      c.out.set(0, std::move(a));
      c.out.set(1, count_value(count));
      return;
    }
    case 205: {
      if (nline == 0) fail("OBJ must be started before calling PEEKFRONT. Call START.");
      const size_t size = t.peekfront(nullptr, 0, nullptr);
      MxArray a = words(size);
      const size_t offset = t.peekfront(slots_of(a), size, nullptr);
      c.out.set(0, std::move(a));
      c.out.set(1, count_value(offset));
      return;
    }
    default:
      fail(kBadFunction);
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
    case 7: c.out.set(0, count_value(t.samplesAcquired())); return;
    case 8: c.out.set(0, count_value(t.samplesAvailable())); return;
    case 10: t.flushdata(flush_count(c.in)); return;
    case 11: c.out.set(0, count_value(t.flushmarker())); return;
    case 12: c.out.set(0, count_value(t.frontmarker())); return;
    case 13: c.out.set(0, count_value(t.backmarker())); return;
    case 101: case 102: case 103: case 104: case 105: read_analog(c, t, false); return;
    case 201: case 202: case 203: case 204: case 205: read_analog(c, t, true); return;
    default: fail(kBadFunction);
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
    case 7: c.out.set(0, count_value(t.samplesAcquired())); return;
    case 8: c.out.set(0, count_value(t.samplesAvailable())); return;
    case 10: t.flushdata(flush_count(c.in)); return;
    case 11: c.out.set(0, count_value(t.flushmarker())); return;
    case 12: c.out.set(0, count_value(t.frontmarker())); return;
    case 13: c.out.set(0, count_value(t.backmarker())); return;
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
    case 201: case 203: case 204: case 205: read_digital(c, t); return;
    default: fail(kBadFunction);
  }
}

}  // namespace stimgate
