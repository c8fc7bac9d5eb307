// The WASAPI sound's conversion to the device's format, as a pure function:
// each case converts a few source frames and names every output sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Interpolation.h"
#include "pictor_error.h"

namespace {

// blockAlign is the bytes of one frame: 2 channels of Int16 give 4.
SampleFormat Format(SampleType type, unsigned channels, unsigned rate) {
  SampleFormat f;
  f.type = type;
  f.channels = channels;
  f.blockAlign = channels * f.bytesPerSample();
  f.rate = rate;
  return f;
}

template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// Keeps the top three bytes of each 32-bit value, low byte first: 0x40000000 becomes 00 00 40.
std::vector<uint8_t> Int24(std::initializer_list<int32_t> upper) {
  std::vector<uint8_t> out;
  for (int32_t v : upper) {
    const uint32_t u = uint32_t(v);
    out.insert(out.end(), {uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
  }
  return out;
}

// Output samples as numbers: floats as they are, integers in their units
// (24-bit ones as the 32-bit value their three bytes are the top of).
std::vector<double> Samples(SampleType type, const uint8_t* p, size_t count) {
  std::vector<double> out;
  for (size_t i = 0; i < count; ++i) {
    switch (type) {
      case SampleType::Float32: {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        out.push_back(v);
        break;
      }
      case SampleType::Int16: {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        out.push_back(v);
        break;
      }
      case SampleType::Int24: {
        const uint8_t* s = p + 3 * i;
        // The three bytes fill bits 8 to 31, so the int32_t cast carries the sign of the top byte
        // and the low byte is zero.
        out.push_back(int32_t((uint32_t(s[0]) << 8) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 24)));
        break;
      }
      case SampleType::Int32: {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        out.push_back(v);
        break;
      }
    }
  }
  return out;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(Interpolation, ConvertsEachFormatAsTheDeviceWantsIt) {
  // Integers are read as fractions of 2^(bits - 1) and written, after clamping to -1 to 1, as that
  // fraction of 2^(bits - 1) - 1 with the fraction cut off: 8192 reads as 0.25, and 0.25 x 32767 =
  // 8191.75 comes out as 8191.
  struct Case {
    const char* name;
    SampleFormat from;
    // 24-bit output keeps the top bytes of the 32-bit result: -4.0 clamps to -1, and -2147483647
    // is 0x80000001, whose top three bytes read back as -0x80000000.
    std::vector<uint8_t> source;
    SampleFormat to;
    std::vector<double> expected;  // every output sample, frame by frame
  } cases[] = {
      // 44.1 kHz steps of 0.91875 source frames per output frame; 8192 is
      // 0.25 at 2^-15; the mono samples reach both stream channels.
      {"int16 mono 44.1 kHz to float stereo 48 kHz", Format(SampleType::Int16, 1, 44100),
       Bytes<int16_t>({0, 8192, 16384, 24576}), Format(SampleType::Float32, 2, 48000),
       {0.0, 0.0, 0.2296875, 0.2296875, 0.459375, 0.459375, 0.6890625, 0.6890625}},
      {"stereo to mono keeps the first channel", Format(SampleType::Int16, 2, 48000),
       Bytes<int16_t>({8192, -8192, 16384, -16384, 0, 0}), Format(SampleType::Int16, 1, 48000),
       {8191, 16383}},
      {"equal rates give one frame less", Format(SampleType::Float32, 1, 48000),
       Bytes<float>({0.125f, -0.25f, 0.5f, -1.0f, 0.75f}), Format(SampleType::Float32, 1, 48000),
       {0.125, -0.25, 0.5, -1.0}},
      {"halfway between two frames", Format(SampleType::Float32, 1, 24000), Bytes<float>({0.0f, 0.5f, -0.5f}),
       Format(SampleType::Float32, 1, 48000), {0.0, 0.25, 0.5, 0.0}},
      {"a stereo source on a four-channel stream leaves the rest silent", Format(SampleType::Float32, 2, 48000),
       Bytes<float>({0.5f, -0.5f, 0.0f, 0.0f}), Format(SampleType::Float32, 4, 48000), {0.5, -0.5, 0.0, 0.0}},
      // 0.5 x (2^31 - 1) = 0x3FFFFFFF: the three bytes are its top.
      {"float to 24-bit", Format(SampleType::Float32, 1, 48000), Bytes<float>({0.5f, -0.5f, 0.0f}),
       Format(SampleType::Int24, 1, 48000), {0x3FFFFF00, -0x40000000}},
      {"24-bit read from the top three bytes", Format(SampleType::Int24, 1, 48000),
       Int24({0x40000000, -0x20000000, 0}), Format(SampleType::Float32, 1, 48000), {0.5, -0.25}},
      {"32-bit both ways", Format(SampleType::Int32, 1, 48000), Bytes<int32_t>({0x20000000, -0x40000000, 0}),
       Format(SampleType::Int32, 1, 48000), {536870911, -1073741823}},
      {"integers saturate and NaN is silence: 16-bit", Format(SampleType::Float32, 1, 48000),
       Bytes<float>({1.5f, -2.0f, 0.0f, kNaN, 0.0f}), Format(SampleType::Int16, 1, 48000), {32767, -32767, 0, 0}},
      {"integers saturate and NaN is silence: 24-bit", Format(SampleType::Float32, 1, 48000),
       Bytes<float>({4.0f, -4.0f, 0.0f, kNaN, 0.0f}), Format(SampleType::Int24, 1, 48000),
       {0x7FFFFF00, -0x7FFFFF00 - 0x100, 0, 0}},
      {"integers saturate and NaN is silence: 32-bit", Format(SampleType::Float32, 1, 48000),
       Bytes<float>({1e9f, -1e9f, 0.0f, kNaN, 0.0f}), Format(SampleType::Int32, 1, 48000),
       {2147483647, -2147483647, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Source bytes over the bytes of one frame: eight bytes of Int16 mono are 4 frames.
    const size_t frames = c.source.size() / c.from.blockAlign;
    // Source frames per output frame: 44100 / 48000 = 0.91875, and 24000 / 48000 = 0.5.
    const double step = double(c.from.rate) / c.to.rate;
    // Room for what the frame count promises; the last position may need
    // the frame behind the last one, so fewer can come out.
    const size_t count = InterpolatedFrames(frames, 0.0, step);
    // One spare byte, and every byte starts as 0xAB, so any write past the last written frame
    // shows.
    std::vector<uint8_t> out(count * c.to.blockAlign + 1, 0xAB);
    double position = 0.0;
    // position is read and advanced in place; it ends where the next block would start.
    const size_t written = Interpolate(c.from, c.source.data(), frames, position, step, c.to, out.data(), count);
    // Frames times output channels: the 44.1 kHz case writes 4 stereo frames, 8 samples.
    ASSERT_EQ(written * c.to.channels, c.expected.size());
    for (size_t i = written * c.to.blockAlign; i < out.size(); ++i)
      EXPECT_EQ(out[i], 0xAB) << "nothing is written past the frames";
    // Halfway case: 3 frames at step 0.5 give positions 0, 0.5, 1 and 1.5, and position stops at
    // 2.0 because 2.0 would need a fourth frame.
    EXPECT_GE(position, double(frames - 1)) << "the next block starts from the last frame";
    const std::vector<double> got = Samples(c.to.type, out.data(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Float output is compared within 1e-6; integer output must match exactly.
      if (c.to.type == SampleType::Float32)
        EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
      else
        EXPECT_EQ(got[i], c.expected[i]) << i;
    }
  }
}

TEST(Interpolation, AFractionalPositionCarriesOverToTheNextBlock) {
  // Two blocks with the last frame of the first carried over give what one
  // block of all the frames gives.
  const SampleFormat mono = Format(SampleType::Float32, 1, 44100);
  const SampleFormat stream = Format(SampleType::Float32, 1, 48000);
  const std::vector<float> all = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  const double step = 44100.0 / 48000.0;
  std::vector<float> whole(16), split(16);
  double position = 0.0;
  const size_t n = Interpolate(mono, reinterpret_cast<const uint8_t*>(all.data()), all.size(), position, step, stream,
                               reinterpret_cast<uint8_t*>(whole.data()), whole.size());
  position = 0.0;
  // The first block holds frames 0 to 4: positions 0, 0.91875, 1.8375, 2.75625 and 3.675 give 5
  // frames, and position ends at 4.59375.
  size_t m = Interpolate(mono, reinterpret_cast<const uint8_t*>(all.data()), 5, position, step, stream,
                         reinterpret_cast<uint8_t*>(split.data()), split.size());
  // Frame 4 is the first frame of the second block, so 4.59375 becomes 0.59375; 4 more frames
  // follow (0.59375 to 3.35), 9 in all, as the single 9-frame block gives.
  position -= 4.0;
  m += Interpolate(mono, reinterpret_cast<const uint8_t*>(all.data() + 4), 5, position, step, stream,
                   reinterpret_cast<uint8_t*>(split.data() + m), split.size() - m);
  ASSERT_EQ(m, n);
  for (size_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(split[i], whole[i]) << i;
}

TEST(Interpolation, FormatsTheResamplerCannotConvertAreRefused) {
  struct Case {
    WORD tag, channels, bits;
    DWORD rate;
    const char* message;
  } cases[] = {
      {WAVE_FORMAT_PCM, 1, 8, 44100, "WasapiSound::resampling, not supported format!"},
      {WAVE_FORMAT_ADPCM, 2, 4, 44100, "WasapiSound::resampling, not supported format!"},
      {WAVE_FORMAT_IEEE_FLOAT, 2, 64, 44100, "WasapiSound::resampling, not supported format!"},
      {WAVE_FORMAT_PCM, 2, 16, 0, "WasapiSound::resampling, sample rate cannot be 0!"},
  };
  for (const Case& c : cases) {
    // Zeroed, so every field the case does not set is 0.
    WAVEFORMATEX f = {};
    f.wFormatTag = c.tag;
    f.nChannels = c.channels;
    f.wBitsPerSample = c.bits;
    f.nSamplesPerSec = c.rate;
    // At least one byte per sample: 4-bit ADPCM stereo gives 2.
    f.nBlockAlign = WORD(c.channels * std::max(1, c.bits / 8));
    try {
      // Of must throw a pictor_error; returning at all fails the case.
      SampleFormat::Of(f);
      ADD_FAILURE() << c.tag << " " << c.bits;
    } catch (const pictor_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  WAVEFORMATEXTENSIBLE x = {};
  // Extensible header for 2 channels of 24 bits at 48000 Hz, 6 bytes a frame, with 22 extra bytes
  // that hold the subformat.
  x.Format = {WAVE_FORMAT_EXTENSIBLE, 2, 48000, 48000 * 6, 6, 24, 22};
  x.SubFormat = {WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  // The extensible tag is looked through to its subformat, giving Int24.
  EXPECT_EQ(SampleFormat::Of(x.Format).type, SampleType::Int24);
}
