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

// Called with the ring lock held. Null only when the record cannot be
// allocated (records are made on first use, each 1.2 MB).
ImageRecord* ImageRecordOf(int source);

// Transforms one image by the request into out; 0 or a result code.
int TransformImage(const GZX_GetImageRecord* request, const ImageRecord* record, char* out);

void FreeImageRecords();

}  // namespace gzx
