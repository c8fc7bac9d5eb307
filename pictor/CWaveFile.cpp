#include "CWaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Utf8.h"
#include "pictor_error.h"

namespace {

// The sub-formats of WAVE_FORMAT_EXTENSIBLE whose frames are plain samples.
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

bool HasPlainSamples(const WAVEFORMATEX& f, size_t formatBytes) {
  if (f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE || f.cbSize < 22 || formatBytes < sizeof(WAVEFORMATEXTENSIBLE))
    return false;
  const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
  return IsEqualGUID(x.SubFormat, kSubtypePcm) || IsEqualGUID(x.SubFormat, kSubtypeFloat);
}

// The multimedia file functions take a name only through the ANSI code page
// on their way to the file system, so the file is opened here by its UTF-16
// name and handed to them as an open file (they close it with the HMMIO).
HMMIO OpenFileForReading(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  MMIOINFO info = {};
  info.fccIOProc = FOURCC_DOS;
  info.adwInfo[0] = static_cast<DWORD>(HandleToLong(file));
  HMMIO opened = mmioOpenW(nullptr, &info, MMIO_ALLOCBUF | MMIO_READ);
  if (!opened) CloseHandle(file);
  return opened;
}

}  // namespace

void CWaveFile::CheckFormat(const WAVEFORMATEX& f, size_t formatBytes, const char* where) {
  bool bad = f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0;
  if (!bad && HasPlainSamples(f, formatBytes))
    bad = f.wBitsPerSample == 0 || f.nBlockAlign != f.nChannels * ((f.wBitsPerSample + 7u) / 8u);
  if (bad)
    throw pictor_error("%s, invalid format (channels %u, rate %lu, bits %u, block alignment %u)", where,
                       unsigned(f.nChannels), static_cast<unsigned long>(f.nSamplesPerSec),
                       unsigned(f.wBitsPerSample), unsigned(f.nBlockAlign));
}

CWaveFile::~CWaveFile() { close(); }

void CWaveFile::open(const std::string& filename) {
  if (filename.empty()) throw pictor_error("CWaveFile::open, Filename cannot be empty.");
  close();
  mode_ = 1;
  fromMemory_ = false;
  const std::wstring name = pictor_detail::Wide(filename);
  file_ = OpenFileForReading(name);
  if (!file_) {
    // Not a file: a WAV resource of the program that started the process.
    HMODULE host = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(host, name.c_str(), L"WAVE");
    if (!resource) resource = FindResourceW(host, name.c_str(), L"WAV");
    if (!resource) throw pictor_error("File not found: %s", filename.c_str());
    HGLOBAL loaded = LoadResource(host, resource);
    if (!loaded) throw pictor_error("CWaveFile::open, LoadResource");
    DWORD bytes = SizeofResource(host, resource);
    if (bytes == 0) throw pictor_error("CWaveFile::open, SizeofResource");
    const void* locked = LockResource(loaded);
    if (!locked) throw pictor_error("CWaveFile::open, LockResource");
    resourceCopy_.reset(new (std::nothrow) uint8_t[bytes]);
    if (!resourceCopy_) throw pictor_error("CWaveFile::new, Out of memory");
    std::memcpy(resourceCopy_.get(), locked, bytes);
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    info.cchBuffer = static_cast<LONG>(bytes);
    info.pchBuffer = reinterpret_cast<HPSTR>(resourceCopy_.get());
    file_ = mmioOpenW(nullptr, &info, MMIO_ALLOCBUF | MMIO_READ);
    if (!file_) {
      resourceCopy_.reset();
      throw pictor_error("File not found: %s", filename.c_str());
    }
  }
  try {
    readMMIO();
    seek(0.0);
  } catch (...) {
    close();
    throw;
  }
  size_ = ckData_.cksize;
  position_ = 0;
}

void CWaveFile::freeformat() {
  ownedFormat_.reset();
  format_ = nullptr;
}

void CWaveFile::readMMIO() {
  ckRiff_ = {};
  if (mmioDescend(file_, &ckRiff_, nullptr, 0) != MMSYSERR_NOERROR)
    throw pictor_error("CWaveFile::readMMIO, mmioDescend(ckRiff_)");
  if (ckRiff_.ckid != FOURCC_RIFF || ckRiff_.fccType != mmioFOURCC('W', 'A', 'V', 'E'))
    throw pictor_error("CWaveFile::readMMIO, mmioFOURCC");
  MMCKINFO ckIn = {};
  ckIn.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(file_, &ckIn, &ckRiff_, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
    throw pictor_error("CWaveFile::readMMIO, mmioDescend(ckIn)");
  if (ckIn.cksize < sizeof(PCMWAVEFORMAT)) throw pictor_error("CWaveFile::readMMIO, sizeof(PCMWAVEFORMAT)");
  PCMWAVEFORMAT pcm;
  if (mmioRead(file_, reinterpret_cast<HPSTR>(&pcm), sizeof pcm) != sizeof pcm)
    throw pictor_error("CWaveFile::readMMIO, pcmWaveFormat");
  WORD extra = 0;
  // A "fmt " chunk of 16 bytes has no extra size, whatever its tag: reading
  // one would take the next chunk's header for it.
  if (pcm.wf.wFormatTag != WAVE_FORMAT_PCM && ckIn.cksize > sizeof(PCMWAVEFORMAT)) {
    if (mmioRead(file_, reinterpret_cast<HPSTR>(&extra), sizeof extra) != sizeof extra)
      throw pictor_error("CWaveFile::readMMIO, cbExtraBytes");
  }
  // At least a WAVEFORMATEXTENSIBLE, so that readers of the extensible
  // fields never run past a shorter header.
  size_t bytes = std::max<size_t>(sizeof(WAVEFORMATEX) + extra, sizeof(WAVEFORMATEXTENSIBLE));
  ownedFormat_.reset(new (std::nothrow) uint8_t[bytes]());
  if (!ownedFormat_) throw pictor_error("CWaveFile::readMMIO, Out of memory");
  format_ = reinterpret_cast<WAVEFORMATEX*>(ownedFormat_.get());
  std::memcpy(format_, &pcm, sizeof pcm);
  format_->cbSize = extra;
  if (extra > 0 &&
      mmioRead(file_, reinterpret_cast<HPSTR>(ownedFormat_.get() + sizeof(WAVEFORMATEX)), extra) != extra) {
    freeformat();
    throw pictor_error("CWaveFile::readMMIO, cbSize");
  }
  if (mmioAscend(file_, &ckIn, 0) != MMSYSERR_NOERROR) {
    freeformat();
    throw pictor_error("CWaveFile::readMMIO, mmioAscend(ckIn)");
  }
  try {
    CheckFormat(*format_, bytes, "CWaveFile::readMMIO");
  } catch (...) {
    freeformat();
    throw;
  }
}

void CWaveFile::setmemory(const void* data, size_t bytes, const WAVEFORMATEX* format) {
  if (format) CheckFormat(*format, sizeof(WAVEFORMATEX) + format->cbSize, "CWaveFile::setmemory");
  close();
  mode_ = 1;
  fromMemory_ = true;
  memoryData_ = static_cast<const uint8_t*>(data);
  format_ = const_cast<WAVEFORMATEX*>(format);
  size_ = bytes;
  position_ = 0;
}

size_t CWaveFile::read(void* destination, size_t bytes) {
  if (!destination || !format_ || format_->nBlockAlign == 0) return 0;
  size_t n = std::min(bytes, size_ > position_ ? size_ - position_ : 0);
  n -= n % format_->nBlockAlign;
  if (n == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (fromMemory_) {
    if (!memoryData_) throw pictor_error("CWaveFile::read, wav buffer is empty");
    std::memcpy(out, memoryData_ + position_, n);
  } else {
    if (!file_) throw pictor_error("CWaveFile::read, File not opened");
    if (mmioGetInfo(file_, &ioInfo_, 0) != MMSYSERR_NOERROR) throw pictor_error("CWaveFile::read, mmioGetInfo");
    size_t done = 0;
    while (done < n) {
      if (ioInfo_.pchNext == ioInfo_.pchEndRead) {
        if (mmioAdvance(file_, &ioInfo_, MMIO_READ) != MMSYSERR_NOERROR)
          throw pictor_error("CWaveFile::read, mmioAdvance");
        if (ioInfo_.pchNext == ioInfo_.pchEndRead) throw pictor_error("CWaveFile::read, mmioinfoIn.pchNext");
      }
      size_t chunk = std::min<size_t>(n - done, static_cast<size_t>(ioInfo_.pchEndRead - ioInfo_.pchNext));
      std::memcpy(out + done, ioInfo_.pchNext, chunk);
      ioInfo_.pchNext += chunk;
      done += chunk;
    }
    if (mmioSetInfo(file_, &ioInfo_, 0) != MMSYSERR_NOERROR) throw pictor_error("CWaveFile::read, mmioSetInfo");
  }
  position_ += n;
  return n;
}

// The end of one pass leads into the start of the next, so every frame of
// every pass plays, in order, whatever the data's length: the part of a
// frame a data chunk may end in is never read, and so must not count as
// data still to come.
size_t CWaveFile::readlooping(void* destination, size_t bytes) {
  if (!destination || !format_ || format_->nBlockAlign == 0) return 0;
  bytes -= bytes % format_->nBlockAlign;
  uint8_t* out = static_cast<uint8_t*>(destination);
  size_t got = read(out, bytes);
  while (got < bytes) {
    seek(0.0);
    const size_t pass = read(out + got, bytes - got);
    if (pass == 0) break;
    got += pass;
    // Unless it filled the rest, that read came up short and so holds the
    // whole data: further whole passes are copies of it, not a seek and a
    // read each (a sound of a few frames would need thousands per block).
    for (; bytes - got >= pass; got += pass) std::memcpy(out + got, out + got - pass, pass);
  }
  return got;
}

void CWaveFile::seek(double seconds) {
  if (seconds < 0) throw pictor_error("CWaveFile::seek, new position cannot be a negative number.");
  if (mode_ != 1 || !format_) throw pictor_error("CWaveFile::seek, not initialized");
  size_t total = fromMemory_ ? size_ : ckData_.cksize;
  double frames = std::trunc(static_cast<double>(format_->nSamplesPerSec) * seconds + 0.5);
  double wanted = frames * format_->nBlockAlign;
  // NaN and positions past the end both land at the end.
  size_t bytes = wanted < static_cast<double>(total) ? static_cast<size_t>(wanted) : total;
  if (fromMemory_) {
    position_ = bytes;
    return;
  }
  if (mmioSeek(file_, static_cast<LONG>(ckRiff_.dwDataOffset + sizeof(FOURCC)), SEEK_SET) == -1)
    throw pictor_error("CWaveFile::seek, mmioSeek");
  ckData_ = {};
  ckData_.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file_, &ckData_, &ckRiff_, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
    throw pictor_error("CWaveFile::seek, mmioDescend");
  if (bytes > ckData_.cksize) bytes = ckData_.cksize;
  if (bytes > 0 && mmioSeek(file_, static_cast<LONG>(bytes), SEEK_CUR) == -1)
    throw pictor_error("CWaveFile::seek, mmioSeek");
  if (mmioGetInfo(file_, &ioInfo_, 0) != MMSYSERR_NOERROR) throw pictor_error("CWaveFile::seek, mmioGetInfo");
  if (mmioSetInfo(file_, &ioInfo_, 0) != MMSYSERR_NOERROR) throw pictor_error("CWaveFile::seek, mmioSetInfo");
  position_ = bytes;
}

void CWaveFile::close() {
  // The caller's data and format in memory mode: nothing of ours to free.
  if (fromMemory_) return;
  if (file_) {
    mmioClose(file_, 0);
    file_ = nullptr;
  }
  resourceCopy_.reset();
  freeformat();
}
