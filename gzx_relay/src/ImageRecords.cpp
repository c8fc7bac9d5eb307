/*
 * Serves image requests from this process's four source records. ValidateImageRequest checks a
 * caller's request and buffer. ImageRecordOf creates a zeroed 640×480 8-bit, 4-channel record per
 * source on first use. TransformImage reads a record's pixels and may copy them into that source's
 * scratch to flip, swap red and blue, or set alpha. It can then convert to floats scaled to 0..1
 * and nearest-neighbour resizes into the caller's buffer. Records and scratch persist until
 * FreeImageRecords, and failures are told to the user as commands through the command channel.
 */
#include "ImageRecords.h"

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>

#include <cstring>
#include <memory>
#include <new>

#include "Texts.h"

namespace gzx {
namespace {

// One per source, made on first need. The bytes hold the edited copy (1,228,800 bytes) and the
// floats hold the converted one (four times that).
struct Scratch {
  unsigned char bytes[kImagePixelBytes];
  float floats[kImagePixelBytes];
};

std::unique_ptr<ImageRecord> g_records[4];
std::unique_ptr<Scratch> g_scratch[4];

void Say(const char* message) { GZX_SendCommand(text::kSayCommand, message); }

// A header over pixels that belong to someone else.
IplImage HeaderOver(void* pixels, int width, int height, int depth, int step) {
  // cvSetData only points the header at the pixels, so the caller keeps them alive while the
  // header is used.
  IplImage h;
  cvInitImageHeader(&h, cvSize(width, height), depth, 4, IPL_ORIGIN_TL, 4);
  cvSetData(&h, pixels, step);
  return h;
}

int FlipSwapAlpha(const GZX_GetImageRecord& r, IplImage& image) {
  if (r.flipV || r.flipH) {
    // cvFlip code 0 flips rows top to bottom, 1 flips columns left to right, and -1 does both.
    const int code = r.flipV && r.flipH ? -1 : (r.flipV ? 0 : 1);
    cvFlip(&image, nullptr, code);
  }
  auto* pixels = reinterpret_cast<unsigned char*>(image.imageData);
  if (r.swapRB) {
    if (image.depth != IPL_DEPTH_8U || (image.nChannels != 3 && image.nChannels != 4)) return -12;
    for (int y = 0; y < image.height; ++y) {
      unsigned char* p = pixels + static_cast<std::size_t>(y) * image.widthStep;
      for (int x = 0; x < image.width; ++x, p += image.nChannels) std::swap(p[0], p[2]);
    }
  }
  if (r.setAlpha) {
    if (image.depth != IPL_DEPTH_8U || image.nChannels != 4) return -13;
    for (int y = 0; y < image.height; ++y) {
      unsigned char* p = pixels + static_cast<std::size_t>(y) * image.widthStep;
      // Only the low byte of alpha is used, so 0x1FF writes 0xFF.
      for (int x = 0; x < image.width; ++x, p += 4) p[3] = static_cast<unsigned char>(r.alpha & 0xFF);
    }
  }
  return 0;
}

Scratch* ScratchOf(int source) {
  // Allocated without throwing. A null result makes TransformImage return -2.
  if (!g_scratch[source]) g_scratch[source].reset(new (std::nothrow) Scratch);
  return g_scratch[source].get();
}

}  // namespace

// The first failing check decides the code.
int ValidateImageRequest(const GZX_GetImageRecord* r, const char* out) {
  if (!r) return -1;
  if (!out) return -18;
  if (r->width <= 0) return -4;
  if (r->height <= 0) return -5;
  if (r->source < 0 || r->source > 3) return -6;
  if (r->depth != 8 && r->depth != 32) return -8;
  if (r->channels != 4) return -9;
  // Computed in long long so a large width cannot overflow. A width of 640 needs at least 10240
  // bytes per row at depth 32, or 2560 at depth 8.
  const long long minimumStep = static_cast<long long>(r->width) * (r->depth / 8) * 4;
  if (r->rowStep <= 0 || r->rowStep < minimumStep) return -3;
  return 0;
}

void ReportInvalidRequest() { Say(text::kValidateFailed); }
void ReportMissingImage() { Say(text::kNoImageData); }

ImageRecord* ImageRecordOf(int source) {
  if (source < 0 || source > 3) return nullptr;
  std::unique_ptr<ImageRecord>& record = g_records[source];
  if (!record) {
    record.reset(new (std::nothrow) ImageRecord);
    if (!record) return nullptr;
    // Zeroing the pixels makes a record that was never filled read as black.
    std::memset(record.get(), 0, sizeof(ImageRecord));
    // Every process gets the headers, not only the one that set the
    // shared section up: the image functions need them here too.
    cvInitImageHeader(&record->header, cvSize(kImageWidth, kImageHeight), IPL_DEPTH_8U, 4, IPL_ORIGIN_TL, 4);
    record->header.imageData = nullptr;
  }
  return record.get();
}

int TransformImage(const GZX_GetImageRecord& r, const ImageRecord& record, char* out) {
  const IplImage& h = record.header;
  // The header sits in process memory next to its pixels, but its sizes
  // decide how much is read: keep them within the record.
  if (h.width < 1 || h.width > kImageWidth || h.height < 1 || h.height > kImageHeight) return -2;
  try {
    const int step = h.width * 4;
    IplImage source = HeaderOver(const_cast<unsigned char*>(record.pixels), h.width, h.height, IPL_DEPTH_8U, step);
    IplImage* current = &source;
    IplImage work;
    // Edits work on a copy so the record's pixels stay untouched. Without edits the record is read
    // in place.
    if (r.flipV || r.flipH || r.swapRB || r.setAlpha) {
      Scratch* scratch = ScratchOf(r.source);
      if (!scratch) return -2;
      std::memcpy(scratch->bytes, record.pixels, static_cast<std::size_t>(step) * h.height);
      work = HeaderOver(scratch->bytes, h.width, h.height, IPL_DEPTH_8U, step);
      if (const int code = FlipSwapAlpha(r, work)) return code;
      current = &work;
    }
    IplImage floats;
    if (r.depth == 32) {
      Scratch* scratch = ScratchOf(r.source);
      if (!scratch) return -2;
      // The float row step is 4 channels of 4 bytes per pixel.
      floats = HeaderOver(scratch->floats, h.width, h.height, IPL_DEPTH_32F, h.width * 4 * 4);
      // Scaling by 1/255 maps 255 to 1.0 and 128 to about 0.502.
      cvConvertScale(current, &floats, 1.0 / 255.0, 0);
      current = &floats;
    }
    IplImage destination =
        HeaderOver(out, r.width, r.height, r.depth == 8 ? IPL_DEPTH_8U : IPL_DEPTH_32F, r.rowStep);
    // Set from the request: for example, 320×240 at depth 8 gives 320·1·240·4 = 307200.
    destination.imageSize = r.width * (r.depth / 8) * r.height * r.channels;
    // Nearest-neighbour resizing maps the record's size to the requested one, and equal sizes just
    // copy.
    cvResize(current, &destination, CV_INTER_NN);
  } catch (const std::exception&) {
    // OpenCV reports its failures, and its own allocations', by exceptions.
    return -2;
  }
  return 0;
}

void FreeImageRecords() {
  // The next ImageRecordOf call creates a fresh, zeroed record.
  for (auto& r : g_records) r.reset();
  for (auto& s : g_scratch) s.reset();
}

}  // namespace gzx
