// JPEG images held in memory, decoded through WIC into 24-bit BGR: one image
// or a batch of them into one array, as the gateway hands the script camera
// frames.
#include <wincodec.h>
#include <wrl/client.h>

#include <cstring>
#include <limits>

#include "pictor.h"
#include "pictor_error.h"

using Microsoft::WRL::ComPtr;

namespace {

void Check(HRESULT hr, const char* call) {
  if (FAILED(hr)) throw pictor_error("pictor::DecodeJPEG, %s (code: 0x%X)", call, unsigned(hr));
}

}  // namespace

void pictor::DecodeJPEG(const uint8_t* bytes, size_t count, Size size, uint8_t* output) {
  ComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
        "CoCreateInstance()");
  ComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder), "CreateDecoder()");
  // The stream is part of the decoder's initialisation: a stream over bytes
  // that cannot be read fails there, as any unreadable image does.
  ComPtr<IWICStream> stream;
  HRESULT hr = factory->CreateStream(&stream);
  if (SUCCEEDED(hr) && count > std::numeric_limits<DWORD>::max()) hr = E_INVALIDARG;
  if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), DWORD(count));
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
  Check(hr, "Initialize()");
  ComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "GetFrame()");
  ComPtr<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(&converter), "CreateFormatConverter()");
  Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
        "pConverter->Initialize()");
  // The buffer is exactly the asked size, so an image larger than that is
  // refused by the converter rather than written past the end.
  const uint64_t stride = uint64_t(size.width) * 3, bytesOut = stride * size.height;
  if (stride > std::numeric_limits<UINT>::max() || bytesOut > std::numeric_limits<UINT>::max())
    Check(E_INVALIDARG, "pConverter->CopyPixels()");
  Check(converter->CopyPixels(nullptr, UINT(stride), UINT(bytesOut), output), "pConverter->CopyPixels()");
}

uint64_t pictor::JPEGBatchBytes(Size size, uint64_t count) {
  uint64_t total = 0;
  if (__builtin_mul_overflow(uint64_t(size.width) * size.height, uint64_t(3), &total) ||
      __builtin_mul_overflow(total, count, &total) || total > std::numeric_limits<size_t>::max())
    throw pictor_error("pictor::DecodeJPEG, The image batch is too large.");
  return total;
}

std::string pictor::DecodeJPEGBatch(Size size, const std::vector<JPEGBytes>& images, uint8_t* output) {
  const uint64_t image = JPEGBatchBytes(size, 1);
  JPEGBatchBytes(size, images.size());
  std::string last;
  for (size_t i = 0; i < images.size(); ++i) {
    try {
      DecodeJPEG(images[i].bytes, images[i].count, size, output + i * image);
    } catch (const pictor_error& e) {
      last = e.what();
    }
  }
  return last;
}
