// Realtime rings: the buffering window copies each new record into this
// process's rings; programs read ranges of records by frame index.
#include "Rings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "ImageRecords.h"
#include "Locks.h"
#include "Relay.h"

namespace gzx {
namespace {

enum Kind { kEyeA, kEyeB, kBinocular, kHead, kImage0, kKinds = 8 };

struct Ring {
  std::size_t recordSize = 0;
  std::unique_ptr<unsigned char[]> storage;
  uint32_t capacity = 0;
  uint32_t counter = 0;  // the slot counter of the record written last
  std::vector<uint32_t> map;  // frame index mod L -> slot counter
  // A resize moves the records to other slots, so the map's old entries
  // name the wrong ones: the ring answers only for frames from its first
  // record after its last resize (kept within the last capacity frames).
  bool resized = true;
  bool awaitingRecord = true;
  uint32_t firstFrame = 0;

  bool Exists() const { return storage && capacity > 0; }
  unsigned char* Slot(uint32_t slotCounter) { return storage.get() + (slotCounter % capacity) * recordSize; }
};

struct Registration {
  int head = 0, eye = 0, binocular = 0, imageRequest = 0;
  float sdkVersion = 0.0f;
};

CriticalSection g_lock;
Ring g_rings[kKinds];
uint32_t g_frame = 0;
uint32_t g_mapLength = 0;  // L
uint64_t g_buffered = 0;
bool g_enabled = false;
Registration g_registered;
// The thread that holds the lock through GZX_LOCK_RealtimeImageBuffer, and
// how many times; read by any thread that tries to give the lock back.
std::atomic<DWORD> g_lentTo{0};
std::atomic<int> g_lentDepth{0};
constexpr int kNotLockHolder = -17;

std::size_t RecordSize(int kind) {
  switch (kind) {
    case kEyeA:
    case kEyeB:
      return sizeof(GZX_EyeDataRecord);
    case kBinocular:
      return sizeof(GZX_BinocularDataRecord);
    case kHead:
      return sizeof(GZX_HeadPositionAngleRecord);
    default:
      return sizeof(ImageRecord);
  }
}

bool VersionOk() { return std::trunc(g_registered.sdkVersion) == 295.0f; }

void InitialiseSlots(int kind, Ring& ring, uint32_t from) {
  for (uint32_t i = from; i < ring.capacity; ++i) {
    unsigned char* slot = ring.storage.get() + i * ring.recordSize;
    if (kind == kEyeA || kind == kEyeB)
      InitialiseEyeRecord(*reinterpret_cast<GZX_EyeDataRecord*>(slot), kind == kEyeB ? 1 : 0);
    else
      std::memset(slot, 0, ring.recordSize);
  }
}

void AdjustImageHolders(int kind, bool existedBefore, bool existsNow) {
  if (kind < kImage0 || existedBefore == existsNow) return;
  int32_t& holders = Shared().imageRingHolders[kind - kImage0];
  if (existsNow) {
    __atomic_add_fetch(&holders, 1, __ATOMIC_RELAXED);
  } else {
    int32_t v = __atomic_load_n(&holders, __ATOMIC_RELAXED);
    while (v > 0 && !__atomic_compare_exchange_n(&holders, &v, v - 1, false, __ATOMIC_RELAXED,
                                                 __ATOMIC_RELAXED)) {
    }
  }
}

bool ResizeRing(int kind, uint32_t capacity) {
  Ring& ring = g_rings[kind];
  const bool existed = ring.Exists();
  ring.recordSize = RecordSize(kind);
  std::unique_ptr<unsigned char[]> storage;
  if (capacity > 0) {
    if (capacity > SIZE_MAX / ring.recordSize) return false;
    storage.reset(new (std::nothrow) unsigned char[capacity * ring.recordSize]);
    if (!storage) return false;
    const uint32_t kept = existed ? std::min(ring.capacity, capacity) : 0;
    if (kept) std::memcpy(storage.get(), ring.storage.get(), kept * ring.recordSize);
    ring.storage = std::move(storage);
    ring.capacity = capacity;
    InitialiseSlots(kind, ring, kept);
    ring.counter = (ring.counter + 1) % capacity;
    ring.resized = true;
  } else {
    ring.storage.reset();
    ring.capacity = 0;
    ring.counter = 0;
    ring.map.clear();
  }
  AdjustImageHolders(kind, existed, ring.Exists());
  return true;
}

// The entries of the last oldLength frames (all that the old map holds),
// each at its frame's place in a longer map.
std::vector<uint32_t> Relaid(const std::vector<uint32_t>& map, uint32_t oldLength, uint32_t newLength) {
  std::vector<uint32_t> relaid(newLength, 0);
  for (uint32_t back = 0; back < oldLength; ++back) {
    const uint32_t frame = g_frame - back;
    relaid[frame % newLength] = map[frame % oldLength];
  }
  return relaid;
}

// Gives every ring an index map of the new length L. The maps are all made
// before any ring takes its own, so a failed allocation leaves every ring
// with its old map: false then, and nothing has changed.
bool RecomputeMapLength() {
  uint32_t largest = 0;
  bool any = false;
  for (const Ring& r : g_rings) {
    if (r.Exists()) {
      any = true;
      largest = std::max(largest, r.capacity);
    }
  }
  const uint32_t length = any ? largest + 1 : 0;
  const bool shrinks = length < g_mapLength;
  enum { kKeep, kRelay, kRestart } plan[kKinds] = {};
  std::vector<uint32_t> maps[kKinds];
  try {
    for (int kind = 0; kind < kKinds; ++kind) {
      const Ring& r = g_rings[kind];
      if (!r.Exists()) {
        plan[kind] = kRestart;  // no map at all
      } else if (shrinks || r.resized || r.map.size() != g_mapLength) {
        maps[kind].assign(length, 0);
        plan[kind] = kRestart;
      } else if (length != g_mapLength) {
        maps[kind] = Relaid(r.map, g_mapLength, length);
        plan[kind] = kRelay;
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  for (int kind = 0; kind < kKinds; ++kind) {
    Ring& r = g_rings[kind];
    if (plan[kind] != kKeep) r.map.swap(maps[kind]);
    if (plan[kind] == kRestart) r.awaitingRecord = true;
    r.resized = false;
  }
  if (shrinks) {
    // The old frame numbers mean nothing in the shorter map; the count of
    // buffered frames restarts with them so no read reaches before 0.
    g_frame = 0;
    g_buffered = 0;
  }
  g_mapLength = length;
  return true;
}

// With every ring gone no map is allocated, so this cannot fail.
void FreeRingsLocked() {
  for (int kind = 0; kind < kKinds; ++kind) ResizeRing(kind, 0);
  RecomputeMapLength();
}

void Store(Ring& ring, const void* record) {
  if (ring.awaitingRecord) {
    ring.awaitingRecord = false;
    ring.firstFrame = g_frame;
  }
  ++ring.counter;
  ring.map[g_frame % g_mapLength] = ring.counter;
  std::memcpy(ring.Slot(ring.counter), record, ring.recordSize);
}

void Advance() {
  ++g_buffered;
  const uint32_t previous = g_frame++;
  for (Ring& r : g_rings) {
    if (r.Exists() && !r.map.empty()) r.map[g_frame % g_mapLength] = r.map[previous % g_mapLength];
    // No read reaches further back than capacity frames; keeping the first
    // frame within them keeps the distance to it from wrapping around.
    if (g_frame - r.firstFrame > r.capacity) r.firstFrame = g_frame - r.capacity;
  }
}

// Resolves a range's first frame and checks it against the ring; every
// index below is unsigned and taken modulo the map or the capacity, so no
// value of start or count can reach outside them.
int ResolveStart(int64_t start, uint32_t count, uint32_t* first) {
  if (static_cast<uint64_t>(start) >> 32) {
    if (start != -1) return -26;
    *first = g_frame - count;
  } else {
    *first = static_cast<uint32_t>(start);
  }
  return 0;
}

int CheckHistory(const Ring& ring, uint32_t first, uint32_t count) {
  const uint32_t back = g_frame - first;
  if (back > ring.capacity) return -24;
  if (g_buffered < back) return -25;
  if (static_cast<uint64_t>(first) + count > g_frame) return -26;
  if (ring.awaitingRecord || back > g_frame - ring.firstFrame) return -25;
  return 0;
}

template <typename Copy>
int ReadRange(int kind, int64_t start, int count, const void* out, int registeredSize, Copy copy) {
  std::lock_guard<CriticalSection> lock(g_lock);
  const uint32_t n = static_cast<uint32_t>(count < 0 ? -static_cast<int64_t>(count) : count);
  uint32_t first = 0;
  if (const int code = ResolveStart(start, n, &first)) return code;
  Ring& ring = g_rings[kind];
  if (!ring.storage || ring.map.empty()) return -20;
  if (ring.capacity == 0 || g_mapLength == 0) return -21;
  if (n == 0 || n > ring.capacity) return -15;
  if (!out) return -18;
  if (registeredSize != static_cast<int>(kind >= kImage0 ? sizeof(GZX_GetImageRecord) : ring.recordSize))
    return -22;
  if (!VersionOk()) return -23;
  if (const int code = CheckHistory(ring, first, n)) return code;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t slotCounter = ring.map[(first + i) % g_mapLength];
    const uint32_t position = count > 0 ? i : n - 1 - i;
    if (const int code = copy(ring.Slot(slotCounter), position)) return code;
  }
  return 0;
}

}  // namespace

int CheckHeadRegistration() {
  if (g_registered.head != static_cast<int>(sizeof(GZX_HeadPositionAngleRecord))) return -22;
  if (!VersionOk()) return -23;
  return 0;
}

bool BufferEye(int eye, bool withBinocular, uint32_t* frame) {
  std::lock_guard<CriticalSection> lock(g_lock);
  if (!g_enabled || (eye != 0 && eye != 1)) return false;
  bool copied = false;
  *frame = g_frame;
  Ring& ring = g_rings[eye == 0 ? kEyeA : kEyeB];
  if (ring.Exists()) {
    GZX_EyeDataRecord record = Shared().eye[eye];
    Store(ring, &record);
    copied = true;
  }
  if (withBinocular) {
    Ring& binocular = g_rings[kBinocular];
    if (binocular.Exists()) {
      GZX_BinocularDataRecord record = Shared().binocular;
      Store(binocular, &record);
      copied = true;
    }
    Advance();
  }
  return copied;
}

bool BufferHead(bool advance, uint32_t* frame) {
  std::lock_guard<CriticalSection> lock(g_lock);
  if (!g_enabled) return false;
  bool copied = false;
  *frame = g_frame;
  Ring& ring = g_rings[kHead];
  if (ring.Exists()) {
    GZX_HeadPositionAngleRecord record = Shared().head;
    Store(ring, &record);
    copied = true;
  }
  if (advance) Advance();
  return copied;
}

bool BufferImage(int source, uint32_t* frame) {
  std::lock_guard<CriticalSection> lock(g_lock);
  if (!g_enabled || source < 0 || source > 3) return false;
  Ring& ring = g_rings[kImage0 + source];
  const ImageRecord* record = ImageRecordOf(source);
  if (!ring.Exists() || !record) return false;
  *frame = g_frame;
  Store(ring, record);
  return true;
}

void FreeAllRings() {
  std::lock_guard<CriticalSection> lock(g_lock);
  FreeRingsLocked();
  FreeImageRecords();
}

// At process exit the other threads are gone, perhaps killed inside the
// ring lock: only the shared holder counts are given back, without it.
void ReleaseRingsAtExit() {
  for (int kind = kImage0; kind < kKinds; ++kind) AdjustImageHolders(kind, g_rings[kind].Exists(), false);
}

}  // namespace gzx

using namespace gzx;

extern "C" int GZX_InitializeSDK_Function(int headSize, int eyeSize, int binocularSize, int imageRequestSize,
                                          float sdkVersion) {
  std::lock_guard<CriticalSection> lock(g_lock);
  g_registered = Registration{headSize, eyeSize, binocularSize, imageRequestSize, sdkVersion};
  return 0;
}

extern "C" int GZX_SetRealtimeBufferSize(int kindBits, int capacity) {
  std::lock_guard<CriticalSection> lock(g_lock);
  if ((kindBits & 0xFF) == 0 || capacity < 0) return -16;
  for (int kind = 0; kind < kKinds; ++kind) {
    if (!(kindBits & (1 << kind))) continue;
    if (!ResizeRing(kind, static_cast<uint32_t>(capacity))) {
      FreeRingsLocked();
      return -19;
    }
  }
  if (!RecomputeMapLength()) {
    FreeRingsLocked();
    return -19;
  }
  return 0;
}

extern "C" unsigned GZX_EnableRealtimeBuffering(int enable) {
  std::lock_guard<CriticalSection> lock(g_lock);
  if (enable && !g_enabled) g_buffered = 0;
  g_enabled = enable != 0;
  return g_frame;
}

extern "C" unsigned GZX_GetRealtimeBufferIndex(void) {
  std::lock_guard<CriticalSection> lock(g_lock);
  return g_frame;
}

extern "C" uint64_t GZX_GetRealtimeBufferedCountSinceEnabled(void) {
  std::lock_guard<CriticalSection> lock(g_lock);
  return g_buffered;
}

extern "C" int GZX_GetRealtimeEyeDataRecords(int eye, int64_t start, int count, GZX_EyeDataRecord* out) {
  if ((static_cast<uint64_t>(start) >> 32) && start != -1) return -26;
  if (eye != 0 && eye != 1) return -14;
  return ReadRange(eye == 0 ? kEyeA : kEyeB, start, count, out, g_registered.eye,
                   [out](const unsigned char* slot, uint32_t i) {
                     std::memcpy(&out[i], slot, sizeof *out);
                     return 0;
                   });
}

extern "C" int GZX_GetRealtimeBinocularDataRecords(int64_t start, int count, GZX_BinocularDataRecord* out) {
  return ReadRange(kBinocular, start, count, out, g_registered.binocular,
                   [out](const unsigned char* slot, uint32_t i) {
                     std::memcpy(&out[i], slot, sizeof *out);
                     return 0;
                   });
}

extern "C" int GZX_GetRealtimeHeadPositionAngles(int64_t start, int count, GZX_HeadPositionAngleRecord* out) {
  return ReadRange(kHead, start, count, out, g_registered.head, [out](const unsigned char* slot, uint32_t i) {
    std::memcpy(&out[i], slot, sizeof *out);
    return 0;
  });
}

extern "C" int GZX_GetRealtimeImageBufferData(GZX_GetImageRecord request, int64_t start, int count, char* out) {
  if ((static_cast<uint64_t>(start) >> 32) && start != -1) return -26;
  if (request.source < 0 || request.source > 3) return -14;
  const std::size_t stride = static_cast<std::size_t>(request.height > 0 ? request.height : 0) *
                             static_cast<std::size_t>(request.rowStep > 0 ? request.rowStep : 0);
  // The request is checked before the lock and reported after it; its code
  // still comes only after the ring's own checks have passed.
  const int requestCode = ValidateImageRequest(&request, out);
  bool refused = false;
  const int code = ReadRange(kImage0 + request.source, start, count, out, g_registered.imageRequest,
                             [&](const unsigned char* slot, uint32_t i) {
                               if (requestCode) {
                                 refused = true;
                                 return requestCode;
                               }
                               return TransformImage(request, *reinterpret_cast<const ImageRecord*>(slot),
                                                     out + i * stride);
                             });
  if (refused) ReportInvalidRequest();
  return code;
}

extern "C" int GZX_LOCK_RealtimeImageBuffer(int source, int64_t start, char** pixels, int* width, int* height) {
  g_lock.lock();
  const auto fail = [](int code) {
    g_lock.unlock();
    return code;
  };
  uint32_t first = 0;
  if (ResolveStart(start, 1, &first)) return fail(-26);
  if (source < 0 || source > 3) return fail(-14);
  Ring& ring = g_rings[kImage0 + source];
  if (!ring.storage || ring.map.empty()) return fail(-20);
  if (ring.capacity == 0 || g_mapLength == 0) return fail(-21);
  if (!pixels || !width || !height) return fail(-18);
  if (!VersionOk()) return fail(-23);
  if (const int code = CheckHistory(ring, first, 1)) return fail(code);
  auto* record = reinterpret_cast<ImageRecord*>(ring.Slot(ring.map[first % g_mapLength]));
  *pixels = reinterpret_cast<char*>(record->pixels);
  *width = record->header.width;
  *height = record->header.height;
  g_lentTo = GetCurrentThreadId();
  ++g_lentDepth;
  return 0;
}

// Only the thread the lock was lent to can give it back: leaving a critical
// section from another thread would corrupt it. Any other call releases
// nothing, and says so.
extern "C" int GZX_RELEASE_RealtimeImageBuffer(void) {
  if (g_lentDepth.load() == 0 || g_lentTo.load() != GetCurrentThreadId()) return kNotLockHolder;
  if (--g_lentDepth == 0) g_lentTo = 0;
  g_lock.unlock();
  return 0;
}

extern "C" int GZX_SetImageBufferData(int source, unsigned width, unsigned height, const char* pixels) {
  if (!pixels) return -18;
  if (width < 1 || width > static_cast<unsigned>(kImageWidth)) return -4;
  if (height < 1 || height > static_cast<unsigned>(kImageHeight)) return -5;
  if (source < 0 || source > 3) return -6;
  std::lock_guard<CriticalSection> lock(g_lock);
  ImageRecord* record = ImageRecordOf(source);
  if (!record) return -19;
  std::memcpy(record->pixels, pixels, static_cast<std::size_t>(width) * height * 4);
  record->header.width = static_cast<int>(width);
  record->header.height = static_cast<int>(height);
  record->header.imageSize = static_cast<int>(width * height * 4);
  record->header.widthStep = static_cast<int>(width * 4);
  return 0;
}

// Checked before the ring lock and reported after it: a report is a command
// that can take seconds, and every notification of the process waits for
// this lock meanwhile.
extern "C" int GZX_GetImageBufferData(GZX_GetImageRecord request, char* out) {
  if (const int code = ValidateImageRequest(&request, out)) {
    ReportInvalidRequest();
    return code;
  }
  std::unique_lock<CriticalSection> lock(g_lock);
  const ImageRecord* record = ImageRecordOf(request.source);
  if (!record) {
    lock.unlock();
    ReportMissingImage();
    return -1;
  }
  return TransformImage(request, *record, out);
}

extern "C" int GZX_GetImageBufferingEnabled(unsigned source) {
  if (source > 3) return -1;
  return Shared().imageRingHolders[source];
}
