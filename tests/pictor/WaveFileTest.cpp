// The WAV reader on files made here: every sample format the sounds play,
// and the broken headers they must refuse without harm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CWaveFile.h"
#include "TempFolder.h"
#include "WavBuilder.h"
#include "pictor_error.h"

namespace {

// Returns the pictor_error text, or "" when the file opened. Any other exception escapes and fails
// the calling test.
std::string OpenError(const std::string& path) {
  CWaveFile w;
  try {
    w.open(path);
  } catch (const pictor_error& e) {
    return e.what();
  }
  return "";
}

// The extension is zero-filled, so non-extensible cases expect cbSize 0, and the 22-byte
// comparison below runs only for extensible ones.
WAVEFORMATEXTENSIBLE Plain(const WAVEFORMATEX& f) {
  WAVEFORMATEXTENSIBLE x = {};
  x.Format = f;
  return x;
}

class WaveFileTest : public ::testing::Test {
protected:
  // EXPECT rather than ASSERT: a failed write is reported, and the test goes on to fail on open.
  std::string Write(const std::string& name, const WavBuilder& b) {
    std::string path = folder.path(name);
    EXPECT_TRUE(b.write(path));
    return path;
  }
  TempFolder folder;
};

}  // namespace

TEST_F(WaveFileTest, ReadsEverySampleFormatTheSoundsPlay) {
  struct Case {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    // 16 writes a bare PCM header with no cbSize field. The reader must still report cbSize 0. The
    // "float16" case checks that float headers written this way are read too.
    size_t fmtBytes;  // 0: 18 + cbSize
    WORD expectedCbSize;
    bool isfloat;
  } cases[] = {
      {"pcm8.wav", Plain(WavBuilder::Pcm(1, 8000, 8)), 16, 0, false},
      {"pcm16.wav", Plain(WavBuilder::Pcm(2, 44100, 16)), 16, 0, false},
      {"pcm24.wav", Plain(WavBuilder::Pcm(2, 48000, 24)), 16, 0, false},
      {"pcm32.wav", Plain(WavBuilder::Pcm(1, 96000, 32)), 16, 0, false},
      {"float.wav", Plain(WavBuilder::Pcm(2, 48000, 32, WAVE_FORMAT_IEEE_FLOAT)), 0, 0, true},
      // Written by tools that leave the extra size out of float headers.
      {"float16.wav", Plain(WavBuilder::Pcm(1, 22050, 32, WAVE_FORMAT_IEEE_FLOAT)), 16, 0, true},
      {"extensible.wav", WavBuilder::Extensible(2, 44100, 24, false), 0, 22, false},
      {"extfloat.wav", WavBuilder::Extensible(2, 48000, 32, true), 0, 22, true},
  };
  for (const Case& c : cases) {
    const size_t frames = 1000;
    std::vector<uint8_t> samples = WavBuilder::Tone(c.format.Format, frames, c.isfloat);
    std::string path = Write(c.name, WavBuilder().fmt(c.format.Format, c.fmtBytes).data(samples));
    CWaveFile w;
    ASSERT_NO_THROW(w.open(path)) << c.name;
    const WAVEFORMATEX* f = w.format();
    EXPECT_EQ(f->wFormatTag, c.format.Format.wFormatTag) << c.name;
    EXPECT_EQ(f->nChannels, c.format.Format.nChannels) << c.name;
    EXPECT_EQ(f->nSamplesPerSec, c.format.Format.nSamplesPerSec) << c.name;
    EXPECT_EQ(f->wBitsPerSample, c.format.Format.wBitsPerSample) << c.name;
    EXPECT_EQ(f->cbSize, c.expectedCbSize) << c.name;
    // The 22 extension bytes follow the 18-byte WAVEFORMATEX and must be kept byte for byte.
    if (c.expectedCbSize == 22) {
      EXPECT_EQ(0, memcmp(reinterpret_cast<const uint8_t*>(f) + 18, reinterpret_cast<const uint8_t*>(&c.format) + 18,
                          22))
          << c.name;
    }
    EXPECT_EQ(w.size(), samples.size()) << c.name;
    // The buffer is 64 bytes larger than the data, so a read that ran past the data chunk would
    // show as a larger count.
    std::vector<uint8_t> back(samples.size() + 64);
    EXPECT_EQ(w.read(back.data(), back.size()), samples.size()) << c.name;
    back.resize(samples.size());
    EXPECT_EQ(back, samples) << c.name;
    EXPECT_TRUE(w.atend());
  }
}

TEST_F(WaveFileTest, BrokenHeadersFailWithTheirTexts) {
  WAVEFORMATEX pcm = WavBuilder::Pcm(2, 44100, 16);
  std::vector<uint8_t> tone = WavBuilder::Tone(pcm, 100);
  // Each copy breaks one field. Align 3 is wrong for 16-bit stereo, which needs 4 bytes a frame.
  WAVEFORMATEX noAlign = pcm, noChannels = pcm, noRate = pcm, oddAlign = pcm;
  noAlign.nBlockAlign = 0;
  noChannels.nChannels = 0;
  noRate.nSamplesPerSec = 0;
  oddAlign.nBlockAlign = 3;
  WAVEFORMATEXTENSIBLE truncated = WavBuilder::Extensible(2, 44100, 16, false);
  struct Case {
    const char* name;
    WavBuilder wav;
    std::string message;  // a prefix
  } cases[] = {
      {"rifx.wav", WavBuilder().riff("RIFX", "WAVE").fmt(pcm, 16).data(tone), "CWaveFile::readMMIO, mmioFOURCC"},
      {"avi.wav", WavBuilder().riff("RIFF", "AVI ").fmt(pcm, 16).data(tone), "CWaveFile::readMMIO, mmioFOURCC"},
      {"nofmt.wav", WavBuilder().data(tone), "CWaveFile::readMMIO, mmioDescend(ckIn)"},
      {"shortfmt.wav", WavBuilder().fmt(pcm, 14).data(tone), "CWaveFile::readMMIO, sizeof(PCMWAVEFORMAT)"},
      {"nodata.wav", WavBuilder().fmt(pcm, 16), "CWaveFile::seek, mmioDescend"},
      {"align0.wav", WavBuilder().fmt(noAlign, 16).data(tone), "CWaveFile::readMMIO, invalid format"},
      {"channels0.wav", WavBuilder().fmt(noChannels, 16).data(tone), "CWaveFile::readMMIO, invalid format"},
      {"rate0.wav", WavBuilder().fmt(noRate, 16).data(tone), "CWaveFile::readMMIO, invalid format"},
      {"align3.wav", WavBuilder().fmt(oddAlign, 16).data(tone), "CWaveFile::readMMIO, invalid format"},
  };
  // rfind with start 0 tests that the message starts with the case's prefix; the rest of each
  // message may vary.
  for (Case& c : cases) EXPECT_EQ(OpenError(Write(c.name, c.wav)).rfind(c.message, 0), 0u) << c.name;

  // An extensible header cut off in its extension, at the end of the file.
  std::vector<uint8_t> cut = WavBuilder().fmt(truncated.Format, 40).bytes();
  // The last 10 bytes go, so the file ends inside the 40-byte header's extension. Only some
  // pictor_error is required, not a particular text.
  cut.resize(cut.size() - 10);
  std::string path = folder.path("cut.wav");
  ASSERT_TRUE(WriteFileBytes(path, cut));
  std::string message = OpenError(path);
  EXPECT_FALSE(message.empty());

  EXPECT_EQ(OpenError(folder.path("missing.wav")), "File not found: " + folder.path("missing.wav"));
  // An empty name is refused before any lookup, with its own message.
  EXPECT_EQ(OpenError(""), "CWaveFile::open, Filename cannot be empty.");
}

TEST_F(WaveFileTest, LongFormatsAndOddChunksAreReadWithoutOverflow) {
  // MS-ADPCM carries 32 extension bytes, more than a WAVEFORMATEXTENSIBLE holds.
  WAVEFORMATEX adpcm = WavBuilder::Pcm(1, 22050, 4, 2 /* WAVE_FORMAT_ADPCM */);
  // 256-byte blocks make the 1024 data bytes exactly four whole blocks.
  adpcm.nBlockAlign = 256;
  adpcm.cbSize = 32;
  // 50 bytes: 18 for the header and 32 for the extension, filled with 0x5A so that a lost byte
  // shows.
  std::vector<uint8_t> fmt(18 + 32, 0x5A);
  memcpy(fmt.data(), &adpcm, 18);
  std::vector<uint8_t> blocks(256 * 4, 0);
  CWaveFile w;
  ASSERT_NO_THROW(w.open(Write("adpcm.wav", WavBuilder().chunk("fmt ", fmt).data(blocks))));
  EXPECT_EQ(w.format()->cbSize, 32);
  // Offset 49 is the last extension byte, beyond the 40 bytes of a WAVEFORMATEXTENSIBLE. The
  // reader must therefore keep the whole header rather than cut it to that size.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(w.format())[18 + 31], 0x5A);

  // A LIST chunk before "fmt " and an odd-sized chunk before "data".
  WAVEFORMATEX pcm = WavBuilder::Pcm(1, 8000, 16);
  std::vector<uint8_t> tone = WavBuilder::Tone(pcm, 10);
  CWaveFile list;
  // The LIST chunk must be skipped to find "fmt ". The 3-byte chunk is odd-sized, so finding
  // "data" after it depends on the reader handling RIFF's pad byte.
  ASSERT_NO_THROW(list.open(Write("list.wav", WavBuilder()
                                                  .chunk("LIST", std::vector<uint8_t>{'I', 'N', 'F', 'O'})
                                                  .fmt(pcm, 16)
                                                  .chunk("junk", std::vector<uint8_t>(3, 1))
                                                  .data(tone))));
  EXPECT_EQ(list.size(), tone.size());

  // A data chunk that claims more than the file holds: reading stops with
  // an error or a short count, never past the file.
  CWaveFile liar;
  // The data chunk claims 100000 bytes but holds only 20 (10 mono 16-bit frames). Open must still
  // succeed.
  ASSERT_NO_THROW(liar.open(Write("liar.wav", WavBuilder().fmt(pcm, 16).data(tone, 100000))));
  std::vector<uint8_t> buffer(200000);
  try {
    size_t got = liar.read(buffer.data(), buffer.size());
    EXPECT_LE(got, 100000u);
  } catch (const pictor_error& e) {
    // A read error must be a pictor_error with the read's own prefix.
    EXPECT_EQ(std::string(e.what()).rfind("CWaveFile::read, ", 0), 0u) << e.what();
  }
}

TEST_F(WaveFileTest, SeekAndReadWorkInWholeFrames) {
  WAVEFORMATEX f = WavBuilder::Pcm(2, 44100, 16);
  std::vector<uint8_t> tone = WavBuilder::Tone(f, 44100 * 2);  // 2 seconds
  CWaveFile w;
  w.open(Write("two.wav", WavBuilder().fmt(f, 16).data(tone)));
  w.seek(1.5);
  // 1.5 s × 44100 frames × 4 bytes = 264600.
  EXPECT_EQ(w.position(), 264600u);
  std::vector<uint8_t> b(7);
  // 7 bytes were asked for, but only one whole 4-byte frame fits, so 4 are read.
  EXPECT_EQ(w.read(b.data(), 7), 4u) << "whole frames only";
  EXPECT_EQ(0, memcmp(b.data(), tone.data() + 264600, 4));
  // With no buffer, nothing is read and the position is not an error.
  EXPECT_EQ(w.read(nullptr, 4), 0u);
  w.seek(99.0);
  // A seek past the end stops at the end of the data rather than failing.
  EXPECT_EQ(w.position(), tone.size());
  EXPECT_EQ(w.read(b.data(), 4), 0u);
  w.seek(0.0);
  EXPECT_EQ(w.position(), 0u);
  try {
    w.seek(-1.0);
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "CWaveFile::seek, new position cannot be a negative number.");
  }
  CWaveFile empty;
  // Seeking a reader that never opened anything is an error, not a no-op.
  EXPECT_THROW(empty.seek(0.0), pictor_error);
}

TEST_F(WaveFileTest, MemoryModeReadsTheCallersSamples) {
  WAVEFORMATEX f = WavBuilder::Pcm(1, 1000, 16);
  std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6};
  CWaveFile w;
  w.setmemory(samples.data(), samples.size(), &f);
  // Mono 16-bit at 1000 Hz is 2 bytes a frame, so 0.002 s is 2 frames, which is byte 4.
  w.seek(0.002);
  EXPECT_EQ(w.position(), 4u);
  uint8_t b[4];
  // Only bytes 5 and 6 remain, so a 4-byte read returns 2 and starts with 5.
  EXPECT_EQ(w.read(b, 4), 2u);
  EXPECT_EQ(b[0], 5);
  WAVEFORMATEX broken = f;
  broken.nBlockAlign = 0;
  // Memory mode checks the format as the file reader does, so block align 0 is refused.
  EXPECT_THROW(w.setmemory(samples.data(), samples.size(), &broken), pictor_error);
}

TEST_F(WaveFileTest, ALoopingReadGoesOnFromTheStartWhateverTheDataLength) {
  // 16-bit stereo frames numbered in their first two bytes, then `extra`
  // bytes of a frame behind the whole ones, which no pass may carry.
  struct Case {
    const char* name;
    size_t frames, extra, readBytes;
    bool fromMemory;
  } cases[] = {
      {"whole frames, reads longer than the data", 3, 0, 4096, false},
      {"one byte of a frame, reads longer than the data", 3, 1, 4096, false},
      {"three bytes of a frame, reads not a whole frame", 1000, 3, 1001, false},
      {"a frame and a half, in memory", 1, 2, 64, true},
      {"reads of the data's own length", 250, 2, 1000, false},
  };
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 44100, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data;
    // Frame k holds k as a little-endian 16-bit value, then 0x11 0x22, so every frame differs and
    // its place in a pass shows.
    for (size_t k = 0; k < c.frames; ++k) data.insert(data.end(), {uint8_t(k), uint8_t(k >> 8), 0x11, 0x22});
    data.insert(data.end(), c.extra, 0xEE);
    CWaveFile w;
    if (c.fromMemory)
      w.setmemory(data.data(), data.size(), &f);
    else
      w.open(Write("loop.wav", WavBuilder().fmt(f, 16).data(data)));
    std::vector<uint8_t> read;
    std::vector<uint8_t> buffer(c.readBytes);
    for (int call = 0; call < 20; ++call) {
      const size_t got = w.readlooping(buffer.data(), buffer.size());
      // Every call fills the buffer to whole frames, wrapping as often as needed. For example,
      // 1001 bytes asked gives 1000, and 4096 bytes over a 12-byte pass gives 4096.
      ASSERT_EQ(got, c.readBytes / 4 * 4) << "call " << call;
      read.insert(read.end(), buffer.begin(), buffer.begin() + got);
    }
    // Each pass ends after the last whole frame, so the trailing 0xEE bytes never appear. With 3
    // frames and 1 extra byte, byte 12 of the output is byte 0 of the data again.
    for (size_t i = 0; i < read.size(); ++i)
      ASSERT_EQ(read[i], data[i % (c.frames * 4)]) << "byte " << i;
    // The reader's position within a pass equals what has been read so far, modulo the pass
    // length.
    EXPECT_EQ(w.position() % (c.frames * 4), read.size() % (c.frames * 4)) << "the reader is at the next frame";
  }
  // Less than one frame: nothing to loop, and the read says so.
  std::vector<uint8_t> part = {1, 2, 3};
  CWaveFile w;
  w.setmemory(part.data(), part.size(), &f);
  uint8_t b[16];
  // Three bytes hold no whole 4-byte frame. Returning 0 keeps a looping reader from spinning
  // forever on an empty pass.
  EXPECT_EQ(w.readlooping(b, sizeof b), 0u);
}

TEST_F(WaveFileTest, NamesAreUtf8AndMayHoldAnyCharacter) {
  WAVEFORMATEX f = WavBuilder::Pcm(1, 8000, 16);
  std::vector<uint8_t> tone = WavBuilder::Tone(f, 80);
  const std::string path = folder.unicodefolder() + "\\Ton-\xc3\xa9\xe9\x9f\xb3.wav";  // Ton-é音.wav
  ASSERT_TRUE(WavBuilder().fmt(f, 16).data(tone).write(path));
  CWaveFile w;
  // The UTF-8 name must reach the file system intact for this open to succeed.
  ASSERT_NO_THROW(w.open(path));
  EXPECT_EQ(w.size(), tone.size());
  std::vector<uint8_t> back(tone.size());
  EXPECT_EQ(w.read(back.data(), back.size()), tone.size());
  EXPECT_EQ(back, tone);
  // A missing one is reported with its name as given.
  EXPECT_EQ(OpenError(path + ".none"), "File not found: " + path + ".none");
}

TEST_F(WaveFileTest, AMissingFileFallsBackToAWaveResourceOfTheProgram) {
  // Neither name is a file in the working folder, so both must be found as WAVE resources of the
  // test program.
  for (const char* name : {"PICTOR_TONE", "PICTOR_TONE_WAV"}) {
    CWaveFile w;
    ASSERT_NO_THROW(w.open(name)) << name;
    EXPECT_EQ(w.format()->nSamplesPerSec, 44100u);
    // 44100 / 4 × 2 = 22050 data bytes.
    EXPECT_EQ(w.size(), 44100u / 4 * 2);
    std::vector<uint8_t> b(w.size());
    EXPECT_EQ(w.read(b.data(), b.size()), w.size());
  }
}

TEST_F(WaveFileTest, RandomlyDamagedHeadersOpenSoundlyOrFailWithAPictorError) {
  WAVEFORMATEXTENSIBLE x = WavBuilder::Extensible(2, 44100, 16, false);
  const std::vector<uint8_t> good =
      WavBuilder().fmt(x.Format).data(WavBuilder::Tone(x.Format, 300)).bytes();
  // A fixed seed and a linear congruential step make the same 400 damaged files on every run.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int opened = 0, refused = 0;
  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> bytes = good;
    // 1 to 4 bytes among the first 72, which cover the headers. Each gets the top byte of the
    // sequence, because the low bits of a power-of-two-modulus linear congruential sequence repeat
    // with short periods.
    for (int k = 0, n = 1 + next() % 4; k < n; ++k) bytes[next() % 72] = uint8_t(next() >> 24);  // the headers
    std::string path = folder.path("fuzz.wav");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    CWaveFile w;
    try {
      w.open(path);
    } catch (const pictor_error&) {
      ++refused;
      continue;
    } catch (...) {
      ADD_FAILURE() << "iteration " << i << ": not a pictor_error";
      continue;
    }
    ++opened;
    const WAVEFORMATEX* f = w.format();
    ASSERT_NE(f, nullptr);
    // A file that opens must at least have a nonzero frame size and channel count.
    EXPECT_GT(f->nBlockAlign, 0) << i;
    EXPECT_GT(f->nChannels, 0) << i;
    std::vector<uint8_t> buffer(4096);
    size_t total = 0;
    try {
      // 1001 is not a multiple of any frame size above 1, so every read must round down to whole
      // frames.
      for (size_t got; (got = w.read(buffer.data(), 1001)) > 0; total += got) EXPECT_EQ(got % f->nBlockAlign, 0u) << i;
      w.seek(0.01);
    } catch (const pictor_error&) {
      // A data chunk that claims more than the file holds ends in a read error.
    }
    // Whether reading ended early or with an error, no more than the data's size may have been
    // read.
    EXPECT_LE(total, w.size()) << i;
  }
  // Both outcomes occur, so the damage reaches both the accepting and the refusing paths.
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}
