// Index 28: webcam frames, read through the task's data operations in the
// order the task expects: a size query, for MJPEG the frames' byte counts,
// then the frames with their times.
//
// Everything the task reports is checked before MATLAB is asked for memory,
// and the task is only ever asked to copy frames into arrays made for them:
// the copy covers the frames whose sizes it reported, each into a row of
// the size it reported last, and the outputs hold only the frames it says
// it copied.
#include "AcquisitionHandlers.h"
#include "AcquisitionShared.h"
#include "MexArgs.h"
#include "MexOutputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stimgate {

namespace {

const char kUnknownJob[] = "Unknown job number!!!";
const char kTooLarge[] = "stimgate::webcam_frames, The task reports frames too large to read.";

// The largest frame a capture buffer can hold (its size is a signed 32-bit
// number) and the largest array MATLAB can make on this word size.
constexpr uint64_t kLargestFrame = 0x7FFFFFFF;
constexpr uint64_t kLargestArray = uint64_t(PTRDIFF_MAX);

[[noreturn]] void too_large() { throw daq_error(std::string(kTooLarge)); }

uint64_t checked_product(uint64_t a, uint64_t b) {
  uint64_t product;
  if (__builtin_mul_overflow(a, b, &product) || product > kLargestArray) too_large();
  return product;
}

// One of the five reading operations of a webcam task. Output slots are
// 8-byte words: frame sizes come back as uint64, and MJPEG frames go to the
// uint64 addresses given.
class FrameReader {
 public:
  FrameReader(AITask& task, uint64_t job) : task_(task), job_(job) {}

  uint64_t job() const { return job_; }
  size_t query() { return call(nullptr, 0, nullptr); }
  size_t call(void* out, size_t count, double* times) {
    double* slots = static_cast<double*>(out);
    switch (job_) {
      case 1: return task_.getdata(slots, count, 0, nullptr, times);
      case 2: return task_.peekdata(slots, count, times);
      case 3: return task_.getsample(slots, count, times);
      case 4: return task_.peekfront(slots, count, times);
      case 5: return task_.getback(slots, count, times);
      default: throw daq_error(std::string(kUnknownJob));
    }
  }
  // What the frame-copying call returned as the number of frames copied:
  // peekfront's answer is its distance from the front marker instead.
  size_t copied(size_t result, size_t asked) const { return job_ == 4 ? asked : std::min(result, asked); }

  // The byte counts of up to count frames; as many as the task reported.
  std::vector<uint64_t> sizes(size_t count) {
    std::vector<uint64_t> sizes(count);
    if (count) sizes.resize(std::min(call(sizes.data(), count, nullptr), count));
    uint64_t total = 0;
    for (uint64_t s : sizes) {
      if (s > kLargestFrame) too_large();
      total += s;
    }
    if (total > kLargestArray) too_large();
    return sizes;
  }

 private:
  AITask& task_;
  uint64_t job_;
};

size_t frame_count(const Args& in, AITask& task, FrameReader& reader) {
  const uint64_t job = reader.job();
  if (job < 1 || job > 5) throw daq_error(std::string(kUnknownJob));
  // The first call chooses the range of frames the next calls copy, so it
  // is made for every job, also when the script gives the count.
  const size_t available = reader.query();
  if (!in.has(4)) return available;
  const uint64_t n = in.code(4);
  if (job == 1) {
    if (n == 0) throw daq_error(std::string(kBadSampleCount));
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

struct Frames {
  MxArray frames;
  MxArray times;
  size_t result = 0;  // what the copying call returned
};

MxArray time_column(size_t count) { return MxArray(mxCreateDoubleMatrix(count, 1, mxREAL)); }

// The first n times of a column.
MxArray first_times(MxArray times, size_t n) {
  if (n == mxGetM(times.get())) return times;
  MxArray kept(mxCreateDoubleMatrix(n, 1, mxREAL));
  if (n) std::memcpy(mxGetPr(kept.get()), mxGetPr(times.get()), n * sizeof(double));
  return kept;
}

// A row for each reported frame (a frame of 0 bytes gets no address, so the
// task copies nothing for it).
struct Rows {
  MxArray cells;
  std::vector<uint64_t> addresses;
};

Rows rows_for(const std::vector<uint64_t>& sizes) {
  Rows r{MxArray(mxCreateCellMatrix(sizes.size(), 1)), std::vector<uint64_t>(sizes.size(), 0)};
  for (size_t k = 0; k < sizes.size(); ++k) {
    mxArray* row = mxCreateNumericMatrix(1, size_t(sizes[k]), mxUINT8_CLASS, mxREAL);
    mxSetCell(r.cells.get(), k, row);
    if (sizes[k]) r.addresses[k] = uint64_t(reinterpret_cast<uintptr_t>(mxGetData(row)));
  }
  return r;
}

// MJPEG: a count x 1 cell of 1 x size uint8 rows. The sizes are asked for
// again after the rows are made, so that a frame set that changed since
// does not write past a row; the rows are made again then.
Frames mjpeg_frames(FrameReader& reader, size_t count) {
  constexpr int kAttempts = 3;
  std::vector<uint64_t> sizes = reader.sizes(count);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Rows rows = rows_for(sizes);
    std::vector<uint64_t> now = reader.sizes(sizes.size());
    if (now != sizes) {
      sizes = std::move(now);
      continue;
    }
    Frames f;
    const size_t n = sizes.size();
    f.times = time_column(n);
    // A call for no frames would be a size query, which chooses a new range.
    if (n) f.result = reader.call(rows.addresses.data(), n, mxGetPr(f.times.get()));
    const size_t copied = n ? reader.copied(f.result, n) : 0;
    f.frames.reset(mxCreateCellMatrix(copied, 1));
    for (size_t k = 0; k < copied; ++k) {
      mxArray* row = mxGetCell(rows.cells.get(), k);
      mxSetCell(rows.cells.get(), k, nullptr);  // one owner at a time
      mxSetCell(f.frames.get(), k, row);
    }
    f.times = first_times(std::move(f.times), copied);
    return f;
  }
  throw daq_error(std::string("stimgate::webcam_frames, The frames changed while they were read."));
}

// Other formats: a uint16 array of width x height x count, the frames one
// after the other.
Frames pixel_frames(FrameReader& reader, size_t count, uint64_t width, uint64_t height) {
  const uint64_t frame_bytes = checked_product(checked_product(width, height), sizeof(uint16_t));
  checked_product(frame_bytes, count);
  Frames f;
  f.times = time_column(count);
  mwSize dims[3] = {size_t(width), size_t(height), count};
  MxArray frames(mxCreateNumericArray(3, dims, mxUINT16_CLASS, mxREAL));
  // A call for no frames would be a size query, which chooses a new range.
  if (count) f.result = reader.call(mxGetData(frames.get()), count, mxGetPr(f.times.get()));
  const size_t copied = count ? reader.copied(f.result, count) : 0;
  if (copied < count) {
    dims[2] = copied;
    MxArray kept(mxCreateNumericArray(3, dims, mxUINT16_CLASS, mxREAL));
    if (copied) std::memcpy(mxGetData(kept.get()), mxGetData(frames.get()), size_t(frame_bytes) * copied);
    frames = std::move(kept);
  }
  f.frames = std::move(frames);
  f.times = first_times(std::move(f.times), copied);
  return f;
}

// "Width" or "Height": a positive number, or 0 when there is none.
uint64_t dimension(const Property& p) {
  const double v = p.scalar();
  if (!(v > 0)) return 0;
  if (!(v < 4294967296.0)) too_large();
  return uint64_t(v);
}

}  // namespace

void webcam_frames(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t task_number = in.raw_word(2), job = in.code(3);
  AITask& task = existing(manager().GetAITask(adaptor, device, task_number));

  const CStringEx format = task.peek("Format").text();
  const bool mjpeg = format == "MJPEG";
  const uint64_t width = dimension(task.peek("Width")), height = dimension(task.peek("Height"));
  const double flip = task.peek("VerticalFlip").scalar();

  FrameReader reader(task, job);
  const size_t count = frame_count(in, task, reader);
  checked_product(count, sizeof(double));  // the times, and for MJPEG the sizes
  Frames f = mjpeg ? mjpeg_frames(reader, count) : pixel_frames(reader, count, width, height);

  static const char* fields[] = {"Format", "Size", "Time", "Frame", "VerticalFlip", "SamplesFromMarker"};
  MxArray s(mxCreateStructMatrix(1, 1, job == 4 ? 6 : 5, fields));
  MxArray size(mxCreateDoubleMatrix(1, 2, mxREAL));
  mxGetPr(size.get())[0] = double(width);
  mxGetPr(size.get())[1] = double(height);
  mxSetFieldByNumber(s.get(), 0, 0, text_array(format).release());
  mxSetFieldByNumber(s.get(), 0, 1, size.release());
  mxSetFieldByNumber(s.get(), 0, 2, f.times.release());
  mxSetFieldByNumber(s.get(), 0, 3, f.frames.release());
  mxSetFieldByNumber(s.get(), 0, 4, mxCreateLogicalScalar(flip != 0.0));  // NaN counts as true
  if (job == 4) mxSetFieldByNumber(s.get(), 0, 5, mxCreateDoubleScalar(double(f.result)));
  Outputs(nlhs, plhs).set(0, std::move(s));
}

}  // namespace stimgate
