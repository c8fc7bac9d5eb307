/*
 * Reorders a column-major H-by-W-by-3 uint8 array into top-down rows of blue-green-red triples,
 * then writes them through a WIC stream, a PNG encoder and a single frame. Each step goes through
 * check, so the first failing call becomes the exception's text. COM must already be initialised
 * on the calling thread, or CoCreateInstance fails.
 */
#include "FramePng.h"

#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

void check(HRESULT hr, const char* call) {
  if (FAILED(hr)) {
    char text[128];
    snprintf(text, sizeof text, "%s failed (0x%08lX)", call, static_cast<unsigned long>(hr));
    throw std::runtime_error(text);
  }
}

}  // namespace

void WriteFramePng(const mxArray* frame, const std::wstring& path) {
  if (!frame || !mxIsUint8(frame) || mxGetNumberOfDimensions(frame) != 3 || mxGetDimensions(frame)[2] != 3)
    throw std::runtime_error("not an H-by-W-by-3 uint8 frame");
  const size_t h = mxGetDimensions(frame)[0], w = mxGetDimensions(frame)[1], plane = h * w;
  const uint8_t* rgb = static_cast<const uint8_t*>(mxGetData(frame));
  // MATLAB keeps each colour plane column by column; WIC takes rows of
  // blue, green, red.
  std::vector<uint8_t> rows(plane * 3);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      // Pixel (y, x) of a plane lies at x*h + y; for h = 480, pixel (1, 2) is at 961.
      const size_t at = x * h + y;
      uint8_t* px = &rows[(y * w + x) * 3];
      px[0] = rgb[2 * plane + at];
      px[1] = rgb[plane + at];
      px[2] = rgb[at];
    }
  ComPtr<IWICImagingFactory> factory;
  check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
        "CoCreateInstance(WICImagingFactory)");
  ComPtr<IWICStream> stream;
  check(factory->CreateStream(&stream), "CreateStream");
  check(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "InitializeFromFilename");
  ComPtr<IWICBitmapEncoder> encoder;
  check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "CreateEncoder");
  check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Initialize");
  ComPtr<IWICBitmapFrameEncode> png;
  check(encoder->CreateNewFrame(&png, nullptr), "CreateNewFrame");
  check(png->Initialize(nullptr), "frame Initialize");
  check(png->SetSize(UINT(w), UINT(h)), "SetSize");
  // SetPixelFormat may change the format to the nearest one the encoder supports, so the format is
  // checked again after the call.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  check(png->SetPixelFormat(&format), "SetPixelFormat");
  if (format != GUID_WICPixelFormat24bppBGR) throw std::runtime_error("the PNG encoder refused 24-bit BGR");
  // The stride is w*3 bytes with no padding, because rows was packed without any.
  check(png->WritePixels(UINT(h), UINT(w * 3), UINT(rows.size()), rows.data()), "WritePixels");
  check(png->Commit(), "frame Commit");
  // The frame is committed before the encoder, and the file is complete only after both commits.
  check(encoder->Commit(), "Commit");
}
