#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The WAV reader both sound classes take their samples from: a file, a WAV
// resource of the host executable, or sample data in caller memory.
class CWaveFile {
public:
  CWaveFile() = default;
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;
  virtual ~CWaveFile();

  void open(const std::string& filename);
  void setmemory(const void* data, size_t bytes, const WAVEFORMATEX* format);
  // Copies whole frames only; returns the bytes copied.
  size_t read(void* destination, size_t bytes);
  // As read, for a looping sound: where the data ends it goes on from the
  // start of the data, so only data without a whole frame reads short.
  size_t readlooping(void* destination, size_t bytes);
  void seek(double seconds);
  void close();

  const WAVEFORMATEX* format() const { return format_; }
  size_t size() const { return size_; }
  size_t position() const { return position_; }
  bool atend() const { return position_ >= size_; }

  // Refuses a format whose frames cannot be read whole: no channels, no
  // rate, no block alignment, or (PCM and float) a block alignment that is
  // not channels x bytes per sample. Throws a pictor_error naming `where`.
  static void CheckFormat(const WAVEFORMATEX& format, size_t formatBytes, const char* where);

private:
  void readMMIO();
  void freeformat();

  int mode_ = 0;  // 1 read, the only mode the sounds use
  bool fromMemory_ = false;
  size_t size_ = 0;
  // Read by the script's thread (currentposition) while a sound's thread reads on.
  std::atomic<size_t> position_{0};
  const uint8_t* memoryData_ = nullptr;
  WAVEFORMATEX* format_ = nullptr;  // points into ownedFormat_ in file mode
  std::unique_ptr<uint8_t[]> ownedFormat_;
  HMMIO file_ = nullptr;
  MMCKINFO ckRiff_ = {};
  MMCKINFO ckData_ = {};
  MMIOINFO ioInfo_ = {};
  std::unique_ptr<uint8_t[]> resourceCopy_;
};
