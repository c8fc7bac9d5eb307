// Indices 28 and 29: webcam frames and serial-port jobs.
#include "AcquisitionHandlers.h"
#include "AcquisitionShared.h"
#include "MexArgs.h"
#include "MexOutputs.h"

#include <cmath>
#include <cstring>

namespace stimgate {

namespace {

// One of the five reading operations of a webcam task, called the way the
// task expects: a size query, then (for MJPEG) the frame sizes, then the
// frames with their times. Output slots are 8-byte words: frame sizes come
// back as uint64, and MJPEG frames go to the uint64 addresses given.
class FrameReader {
 public:
  FrameReader(AITask& task, uint64_t job) : task_(task), job_(job) {}

  // A null buffer with count 0 asks the job only how many frames it would deliver.
  size_t query() { return call(nullptr, 0, nullptr); }
  // Jobs 1 to 5 select getdata, peekdata, getsample, peekfront and getback; any other job throws
  // before the task is touched. times may be null, as in the MJPEG size pass.
  size_t call(double* out, size_t count, double* times) {
    switch (job_) {
      case 1: return task_.getdata(out, count, 0, nullptr, times);
      case 2: return task_.peekdata(out, count, times);
      case 3: return task_.getsample(out, count, times);
      case 4: return task_.peekfront(out, count, times);
      case 5: return task_.getback(out, count, times);
      default: throw daq_error(std::string("Unknown job number!!!"));
    }
  }

 private:
  AITask& task_;
  uint64_t job_;
};

// Job 1 takes exactly the given count, job 2 clips it to the query's answer with a warning (10
// asked, 6 available gives 6), and jobs 3 to 5 ignore a given count.
size_t frame_count(const Args& in, AITask& task, FrameReader& reader, uint64_t job) {
  if (job < 1 || job > 5) throw daq_error(std::string("Unknown job number!!!"));
  // The first call chooses the range of frames the next calls copy, so it
  // is made for every job, also when the script gives the count.
  const size_t available = reader.query();
  // With no fifth input every job takes the whole range the query reported.
  if (!in.has(4)) return available;
  const uint64_t n = in.code(4);
  if (job == 1) {
    if (n == 0) throw daq_error(std::string(kBadSampleCount));
    // This checks against samplesAvailable, not the query's answer.
    if (n > task.samplesAvailable()) throw daq_error(std::string(kTooManySamples));
    return size_t(n);
  }
  if (job == 2) {
    if (available < n) {
      warn_after_call(kFewerSamples);
      return available;
    }
    return size_t(n);
  }
  return available;
}

// Two passes: the first fills one uint64 size per frame in place of doubles, then a uint8 row of
// that size is made per frame, and the second pass hands over the rows' data addresses so each
// frame is written straight into MATLAB memory.
MxArray mjpeg_frames(FrameReader& reader, size_t count, double* times, size_t& result) {
  std::vector<uint64_t> sizes(count);
  reader.call(reinterpret_cast<double*>(sizes.data()), count, nullptr);
  MxArray cells(mxCreateCellMatrix(count, 1));
  std::vector<uint64_t> addresses(count);
  for (size_t k = 0; k < count; ++k) {
    mxArray* row = mxCreateNumericMatrix(1, size_t(sizes[k]), mxUINT8_CLASS, mxREAL);
    // Once set in the cell array, the row is freed with it.
    mxSetCell(cells.get(), k, row);
    addresses[k] = uint64_t(reinterpret_cast<uintptr_t>(mxGetData(row)));
  }
  result = reader.call(reinterpret_cast<double*>(addresses.data()), count, times);
  return cells;
}

// One width by height by count uint16 array, filled by a single call through its data pointer.
MxArray pixel_frames(FrameReader& reader, size_t count, size_t width, size_t height, double* times,
                     size_t& result) {
  const mwSize dims[3] = {width, height, count};
  MxArray frames(mxCreateNumericArray(3, dims, mxUINT16_CLASS, mxREAL));
  result = reader.call(static_cast<double*>(mxGetData(frames.get())), count, times);
  return frames;
}

// Serial ports carry bytes: each byte is one character of a MATLAB text and
// back (characters above 255 have no byte and go out as '?').
MxArray chars_from_bytes(const unsigned char* bytes, size_t n) {
  // An empty input gives a 0-by-0 text rather than 1-by-0.
  const mwSize dims[2] = {n ? 1u : 0u, n};
  MxArray a(mxCreateCharArray(2, dims));
  mxChar* c = mxGetChars(a.get());
  for (size_t k = 0; k < n; ++k) c[k] = bytes[k];
  return a;
}

std::vector<unsigned char> bytes_from_chars(const Args& in, size_t k) {
  const mxArray* a = in.array(k);
  if (!mxIsChar(a)) throw ArgumentError("Input " + std::to_string(k + 1) + " must be a text.");
  // The length is the element count, so a 2-by-3 char matrix gives 6 bytes in column order.
  std::vector<unsigned char> bytes(mxGetNumberOfElements(a));
  const mxChar* c = mxGetChars(a);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = c[i] <= 0xFF ? static_cast<unsigned char>(c[i]) : '?';
  return bytes;
}

// NaN, infinity, zero and negatives all give 0; fractions are truncated, so 639.9 gives 639.
size_t dimension(const Property& p) {
  const double v = p.scalar();
  return std::isfinite(v) && v > 0 ? size_t(v) : 0;
}

}  // namespace

void webcam_frames(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t task_number = in.raw_word(2), job = in.code(3);
  AITask& task = existing(manager().GetAITask(adaptor, device, task_number));

  // These properties are read before any frame call, so they describe the format the frames will
  // have.
  const CStringEx format = task.peek("Format").text();
  const size_t width = dimension(task.peek("Width")), height = dimension(task.peek("Height"));
  const double flip = task.peek("VerticalFlip").scalar();

  FrameReader reader(task, job);
  // The count is fixed before the times vector is made, giving it one row per frame.
  const size_t count = frame_count(in, task, reader, job);
  MxArray times(mxCreateDoubleMatrix(count, 1, mxREAL));
  size_t result = 0;
  // Only the exact text MJPEG takes the cell path; any other format is read as raw uint16 pixels.
  MxArray frames = format == "MJPEG" ? mjpeg_frames(reader, count, mxGetPr(times.get()), result)
                                     : pixel_frames(reader, count, width, height, mxGetPr(times.get()), result);

  static const char* fields[] = {"Format", "Size", "Time", "Frame", "VerticalFlip", "SamplesFromMarker"};
  // All six names are listed, but only the first five fields are made unless the job is 4.
  MxArray s(mxCreateStructMatrix(1, 1, job == 4 ? 6 : 5, fields));
  MxArray size(mxCreateDoubleMatrix(1, 2, mxREAL));
  mxGetPr(size.get())[0] = double(width);
  mxGetPr(size.get())[1] = double(height);
  mxSetFieldByNumber(s.get(), 0, 0, text_array(format).release());
  mxSetFieldByNumber(s.get(), 0, 1, size.release());
  mxSetFieldByNumber(s.get(), 0, 2, times.release());
  mxSetFieldByNumber(s.get(), 0, 3, frames.release());
  mxSetFieldByNumber(s.get(), 0, 4, mxCreateLogicalScalar(flip != 0.0));  // NaN counts as true
  if (job == 4) mxSetFieldByNumber(s.get(), 0, 5, mxCreateDoubleScalar(double(result)));
  Outputs(nlhs, plhs).set(0, std::move(s));
}

void serial_port_job(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t task_number = in.raw_word(2), job = in.code(3);
  DIOTask& task = existing(manager().GetDIOTask(adaptor, device, task_number));
  switch (job) {
    case 0: {
      // The text is sent as bytes; this job returns nothing.
      std::vector<unsigned char> bytes = bytes_from_chars(in, 4);
      task.putvalue(bytes.data(), bytes.size(), nullptr);
      return;
    }
    case 1:
      // A null buffer with count 0 makes getvalue return the number of bytes waiting.
      out.set(0, count_value(task.getvalue(nullptr, 0, nullptr)));
      return;
    case 2: {
      const size_t n = task.getvalue(nullptr, 0, nullptr);
      // The buffer is one byte longer and zeroed, so strlen always stops inside it; bytes "ab",
      // zero, "c" give "ab".
      std::vector<unsigned char> buffer(n + 1, 0);
      task.getvalue(buffer.data(), n, nullptr);
      out.set(0, chars_from_bytes(buffer.data(), std::strlen(reinterpret_cast<const char*>(buffer.data()))));
      return;
    }
    case 3: {
      std::vector<unsigned char> bytes;
      // Every waiting byte comes back through the vector argument.
      task.getvalue(nullptr, 0, &bytes);
      out.set(0, chars_from_bytes(bytes.data(), bytes.size()));
      return;
    }
    case 4: {
      std::vector<unsigned char> terminator = bytes_from_chars(in, 4);
      if (terminator.empty()) throw ArgumentError("Input 5 must be a text of at least one character.");
      std::vector<unsigned char> bytes;
      // Only the terminator's first character is passed, with count 1.
      task.getvalue(terminator.data(), 1, &bytes);
      out.set(0, chars_from_bytes(bytes.data(), bytes.size()));
      return;
    }
    default:
      throw daq_error(std::string("Unknown job ID for SerialPort!!!"));
  }
}

}  // namespace stimgate
