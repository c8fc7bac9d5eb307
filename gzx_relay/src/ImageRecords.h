// This process's four eye-image records and the image request transform.
#pragma once

#include <opencv2/core/types_c.h>

#include <cstddef>

#include "Relay.h"

namespace gzx {

constexpr int kImageWidth = 640;
constexpr int kImageHeight = 480;
constexpr std::size_t kImagePixelBytes = kImageWidth * kImageHeight * 4;

// An IplImage header followed by the pixels. The header's pixel pointer is
// never set: the record is copied whole into ring slots, so the pixels are
// always found right after the header.
struct ImageRecord {
  IplImage header;
  unsigned char pixels[kImagePixelBytes];
};
// The header is pointer-sized in places: 112 bytes in the 32-bit build, 144
// in the 64-bit one.
static_assert(sizeof(IplImage) == (sizeof(void*) == 4 ? 112 : 144));
static_assert(sizeof(ImageRecord) == sizeof(IplImage) + kImagePixelBytes);

// Called with the ring lock held. Null only when the record cannot be
// allocated (records are made on first use, each 1.2 MB).
ImageRecord* ImageRecordOf(int source);

// 0 when the request and its destination can be served, else its code.
int ValidateImageRequest(const GZX_GetImageRecord* request, const char* out);

// Tell the tracker's user why a request failed, by a "say" command to the
// command target. A command can take seconds (or show a box), so callers
// report only after leaving the ring lock.
void ReportInvalidRequest();
void ReportMissingImage();

// Transforms one image by a validated request into out; 0 or a result code.
int TransformImage(const GZX_GetImageRecord& request, const ImageRecord& record, char* out);

void FreeImageRecords();

}  // namespace gzx
