// Index 29: serial-port jobs.
#include "AcquisitionHandlers.h"
#include "AcquisitionShared.h"
#include "MexArgs.h"
#include "MexOutputs.h"

#include <cstring>

namespace stimgate {

namespace {

// Serial ports carry bytes: each byte is one character of a MATLAB text and
// back (characters above 255 have no byte and go out as '?').
MxArray chars_from_bytes(const unsigned char* bytes, size_t n) {
  // No bytes gives a 0-by-0 text rather than 1-by-0.
  const mwSize dims[2] = {n ? 1u : 0u, n};
  MxArray a(mxCreateCharArray(2, dims));
  mxChar* c = mxGetChars(a.get());
  // Each byte becomes the character of the same code, 0 to 255.
  for (size_t k = 0; k < n; ++k) c[k] = bytes[k];
  return a;
}

std::vector<unsigned char> bytes_from_chars(const Args& in, size_t k) {
  const mxArray* a = in.array(k);
  if (!mxIsChar(a)) throw ArgumentError("Input " + std::to_string(k + 1) + " must be a text.");
  std::vector<unsigned char> bytes(mxGetNumberOfElements(a));
  const mxChar* c = mxGetChars(a);
  // A character of code 233 goes out as that byte; one of code 945 goes out as '?'.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = c[i] <= 0xFF ? static_cast<unsigned char>(c[i]) : '?';
  return bytes;
}

}  // namespace

void serial_port_job(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  const CStringEx adaptor = in.text(0), device = in.text(1);
  const uint64_t task_number = in.raw_word(2), job = in.code(3);
  DIOTask& task = existing(manager().GetDIOTask(adaptor, device, task_number));
  switch (job) {
    case 0: {
      std::vector<unsigned char> bytes = bytes_from_chars(in, 4);
      task.putvalue(bytes.data(), bytes.size(), nullptr);
      return;
    }
    case 1:
      // Reports the count getvalue returns when given no buffer.
      out.set(0, count_value(task.getvalue(nullptr, 0, nullptr)));
      return;
    case 2: {
      const size_t n = task.getvalue(nullptr, 0, nullptr);
      // One more byte than needed, all zeros, so the buffer always ends in a zero; the text then
      // ends at the first zero byte.
      std::vector<unsigned char> buffer(n + 1, 0);
      task.getvalue(buffer.data(), n, nullptr);
      out.set(0, chars_from_bytes(buffer.data(), std::strlen(reinterpret_cast<const char*>(buffer.data()))));
      return;
    }
    case 3: {
      std::vector<unsigned char> bytes;
      task.getvalue(nullptr, 0, &bytes);
      out.set(0, chars_from_bytes(bytes.data(), bytes.size()));
      return;
    }
    case 4: {
      std::vector<unsigned char> terminator = bytes_from_chars(in, 4);
      if (terminator.empty()) throw ArgumentError("Input 5 must be a text of at least one character.");
      std::vector<unsigned char> bytes;
      // Only the first character of the terminator text is passed to getvalue, with a count of
      // one.
      task.getvalue(terminator.data(), 1, &bytes);
      out.set(0, chars_from_bytes(bytes.data(), bytes.size()));
      return;
    }
    default:
      // Unlike the screen handlers, an unknown job raises an error.
      throw daq_error(std::string("Unknown job ID for SerialPort!!!"));
  }
}

}  // namespace stimgate
