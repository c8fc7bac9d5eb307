/*
 * Converts audio between sample formats for the WASAPI sound. SampleFormat::Of reduces a
 * WAVEFORMATEX to a sample type, channel count, frame size and rate, throwing on anything it
 * cannot handle. Interpolate walks the source at a fractional frame position. For each channel it
 * reads the two neighbouring frames as doubles, blends them linearly and writes the result in the
 * target type. InterpolatedFrames estimates how many frames that walk yields.
 */
#include "Interpolation.h"

#include <cmath>
#include <cstring>

#include "pictor_error.h"

namespace {

// A plain format matches on its tag. An extensible one matches only when cbSize covers the 22
// extension bytes and its SubFormat GUID carries the tag.
bool HasSubFormat(const WAVEFORMATEX& f, WORD tag) {
  if (f.wFormatTag == tag) return true;
  if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE || f.cbSize < 22) return false;
  const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
  // The sub-formats are the format tags inside the base GUID of KSDATAFORMAT_SUBTYPE_*.
  const GUID sub = {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  return IsEqualGUID(x.SubFormat, sub);
}

double ReadSample(SampleType type, const uint8_t* p) {
  switch (type) {
    case SampleType::Float32: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case SampleType::Int16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.
      return v * (1.0 / 32768.0);
    }
    case SampleType::Int24: {
      // The three bytes become the upper three of a 32-bit sample.
      const uint32_t u = (uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24);
      // With the sample in the top bytes, the int32 cast carries its sign, so 24-bit and 32-bit
      // samples share one divisor.
      return int32_t(u) * (1.0 / 2147483648.0);
    }
    case SampleType::Int32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v * (1.0 / 2147483648.0);
    }
  }
  // Reached only for a value outside the four enumerators.
  return 0.0;
}

// Out-of-range values would overflow the integer conversion: they saturate,
// and NaN (which has no sign to saturate to) is silence.
double Clipped(double v) {
  if (std::isnan(v)) return 0.0;
  return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

void WriteSample(SampleType type, double v, uint8_t* p) {
  switch (type) {
    case SampleType::Float32: {
      // Float output is not clipped; only integer targets need saturation.
      const float x = float(v);
      std::memcpy(p, &x, 4);
      return;
    }
    case SampleType::Int16: {
      // Writing scales by 32767 so that +1.0 fits. Reading -32768 gives -1.0, which is written
      // back as -32767.
      const int16_t x = int16_t(Clipped(v) * 32767.0);
      std::memcpy(p, &x, 2);
      return;
    }
    case SampleType::Int24: {
      // The full 32-bit value is formed first, and its three upper bytes are stored little-endian,
      // dropping the lowest byte.
      const uint32_t x = uint32_t(int32_t(Clipped(v) * 2147483647.0));
      p[0] = uint8_t(x >> 8);
      p[1] = uint8_t(x >> 16);
      p[2] = uint8_t(x >> 24);
      return;
    }
    case SampleType::Int32: {
      const int32_t x = int32_t(Clipped(v) * 2147483647.0);
      std::memcpy(p, &x, 4);
      return;
    }
  }
}

}  // namespace

SampleFormat SampleFormat::Of(const WAVEFORMATEX& f) {
  SampleFormat s;
  // HasSubFormat accepts plain and extensible descriptions alike, so 16-bit PCM given either way
  // becomes Int16.
  if (HasSubFormat(f, WAVE_FORMAT_IEEE_FLOAT) && f.wBitsPerSample == 32)
    s.type = SampleType::Float32;
  else if (HasSubFormat(f, WAVE_FORMAT_PCM) && f.wBitsPerSample == 16)
    s.type = SampleType::Int16;
  else if (HasSubFormat(f, WAVE_FORMAT_PCM) && f.wBitsPerSample == 24)
    s.type = SampleType::Int24;
  else if (HasSubFormat(f, WAVE_FORMAT_PCM) && f.wBitsPerSample == 32)
    s.type = SampleType::Int32;
  else
    throw pictor_error("WasapiSound::resampling, not supported format!");
  if (f.nSamplesPerSec == 0) throw pictor_error("WasapiSound::resampling, sample rate cannot be 0!");
  s.channels = f.nChannels;
  s.blockAlign = f.nBlockAlign;
  s.rate = f.nSamplesPerSec;
  // Frames that cannot hold their samples would be read past their end.
  if (s.channels == 0 || s.blockAlign < s.channels * s.bytesPerSample())
    throw pictor_error("WasapiSound::resampling, not supported format!");
  return s;
}

unsigned SampleFormat::bytesPerSample() const { return type == SampleType::Int16 ? 2 : type == SampleType::Int24 ? 3 : 4; }

size_t InterpolatedFrames(size_t frames, double position, double step) {
  if (frames == 0) return 0;
  // Each output frame needs frame i + 1. Example: 10 frames, position 0.5 and step 2 give (9 -
  // 0.5) / 2 + 1 = 5.25, so 5 frames, at positions 0.5, 2.5, 4.5, 6.5 and 8.5.
  const double count = (double(frames) - 1.0 - position) / step + 1.0;
  return count > 0 ? size_t(count) : 0;
}

size_t Interpolate(const SampleFormat& from, const uint8_t* source, size_t frames, double& position, double step,
                   const SampleFormat& to, uint8_t* out, size_t capacity) {
  // Only the channels both formats have are read from the source; output channels beyond them are
  // filled in the inner loop.
  const unsigned copied = from.channels < to.channels ? from.channels : to.channels;
  const bool duplicate = from.channels == 1 && to.channels == 2;
  const unsigned inBytes = from.bytesPerSample();
  const unsigned outBytes = to.bytesPerSample();
  size_t written = 0;
  for (; written < capacity; ++written) {
    const double whole = std::floor(position);
    // On this exit position is left at the first frame not yet produced, so a later call with more
    // source continues from there.
    if (whole < 0 || whole + 1 >= double(frames)) break;
    const size_t i = size_t(whole);
    const double f = position - whole;
    const uint8_t* a = source + i * from.blockAlign;
    const uint8_t* b = a + from.blockAlign;
    uint8_t* frame = out + written * to.blockAlign;
    double value = 0.0;
    for (unsigned c = 0; c < to.channels; ++c) {
      if (c < copied) {
        const double va = ReadSample(from.type, a + c * inBytes);
        const double vb = ReadSample(from.type, b + c * inBytes);
        // For a fraction f of 0.25, the result is va plus a quarter of the way to vb.
        value = (vb - va) * f + va;
      } else if (!duplicate) {
        value = 0.0;
      }
      WriteSample(to.type, value, frame + c * outBytes);
    }
    // position moves on only after a frame is written.
    position += step;
  }
  return written;
}
