/*
 * chunk, fmt and data queue chunks as they are called. bytes() lays each chunk out behind the form
 * type as its id, its declared size, its bytes and a pad byte when odd, then puts the outer tag
 * and the body's real length in front. The declared size is written as given, so a chunk can claim
 * more or fewer bytes than it holds. Pcm, Extensible and Tone supply the formats and samples for
 * those chunks.
 */
#pragma once
// Builds WAV files at test time, good and broken: a RIFF form of chunks
// given in order, each with the bytes the test chooses.
#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TempFolder.h"

class WavBuilder {
public:
  // The form type and outer tag, for broken headers.
  WavBuilder& riff(const char tag[4], const char form[4]) {
    std::memcpy(riff_, tag, 4);
    std::memcpy(form_, form, 4);
    return *this;
  }
  // A negative declared writes the real length; any other value is written as given, so a data
  // chunk of four bytes declared as 100 claims 100 while holding four.
  WavBuilder& chunk(const char id[4], const std::vector<uint8_t>& bytes, int64_t declared = -1) {
    Chunk c;
    std::memcpy(c.id, id, 4);
    c.bytes = bytes;
    c.declared = declared < 0 ? uint32_t(bytes.size()) : uint32_t(declared);
    chunks_.push_back(c);
    return *this;
  }
  // A "fmt " chunk of the first `bytes` bytes of a format (18 + cbSize by default).
  WavBuilder& fmt(const WAVEFORMATEX& f, size_t bytes = 0) {
    if (bytes == 0) bytes = sizeof(WAVEFORMATEX) + f.cbSize;
    std::vector<uint8_t> raw(bytes, 0);
    // Copies no more than the size of WAVEFORMATEXTENSIBLE from f; the rest of a longer chunk
    // stays zero, and a shorter one keeps only the format's first bytes.
    std::memcpy(raw.data(), &f, std::min(bytes, sizeof(WAVEFORMATEXTENSIBLE)));
    return chunk("fmt ", raw);
  }
  WavBuilder& data(const std::vector<uint8_t>& samples, int64_t declared = -1) {
    return chunk("data", samples, declared);
  }

  // Example: a 16-byte fmt chunk and a 3-byte data chunk give a body of 4 + 24 + 12 = 40 bytes
  // (the data padded to 4) and a 48-byte file.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> body(form_, form_ + 4);
    for (const Chunk& c : chunks_) {
      body.insert(body.end(), c.id, c.id + 4);
      put32(body, c.declared);
      body.insert(body.end(), c.bytes.begin(), c.bytes.end());
      if (c.bytes.size() % 2) body.push_back(0);  // chunks are word-aligned
    }
    std::vector<uint8_t> out(riff_, riff_ + 4);
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

  // path: UTF-8.
  bool write(const std::string& path) const { return WriteFileBytes(path, bytes()); }

  static WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits, WORD tag = WAVE_FORMAT_PCM) {
    WAVEFORMATEX f = {};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // The block size rounds bits up to whole bytes per channel: 2 channels of 24 bits give 6, and
    // at 44100 Hz that is 264600 bytes per second.
    f.nBlockAlign = WORD(channels * ((bits + 7) / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = tag == WAVE_FORMAT_PCM ? 0 : (tag == WAVE_FORMAT_EXTENSIBLE ? 22 : 0);
    return f;
  }

  static WAVEFORMATEXTENSIBLE Extensible(WORD channels, DWORD rate, WORD bits, bool isfloat) {
    WAVEFORMATEXTENSIBLE x = {};
    x.Format = Pcm(channels, rate, bits, WAVE_FORMAT_EXTENSIBLE);
    x.Samples.wValidBitsPerSample = bits;
    x.dwChannelMask = channels == 2 ? 3 : 4;
    x.SubFormat = {isfloat ? 3u : 1u, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    return x;
  }

  // A sine of `frames` frames in the format's sample type (PCM 8/16/24/32 or float 32).
  static std::vector<uint8_t> Tone(const WAVEFORMATEX& f, size_t frames, bool isfloat = false) {
    std::vector<uint8_t> out;
    // This is integer division, so 24 bits give 3 bytes per sample; float needs 32 bits for all
    // four bytes of the float to be kept.
    const size_t bytes = f.wBitsPerSample / 8;
    for (size_t i = 0; i < frames; ++i)
      for (WORD c = 0; c < f.nChannels; ++c) {
        double v = 0.5 * std::sin(2 * 3.14159265358979 * 440.0 * double(i) / f.nSamplesPerSec);
        uint8_t sample[4] = {};
        if (isfloat) {
          float x = float(v);
          std::memcpy(sample, &x, 4);
        } else if (bytes == 1) {
          sample[0] = uint8_t(128 + int(v * 127));
        } else {
          int32_t x = int32_t(v * double((1u << (bytes * 8 - 1)) - 1));
          std::memcpy(sample, &x, bytes);  // little-endian low bytes
        }
        out.insert(out.end(), sample, sample + bytes);
      }
    return out;
  }

private:
  static void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  }
  struct Chunk {
    char id[4];
    std::vector<uint8_t> bytes;
    uint32_t declared;
  };
  char riff_[4] = {'R', 'I', 'F', 'F'};
  char form_[4] = {'W', 'A', 'V', 'E'};
  std::vector<Chunk> chunks_;
};
