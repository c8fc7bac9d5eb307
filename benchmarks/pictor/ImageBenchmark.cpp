// Images and movies: decode and convert throughput of a 1080p MJPEG movie
// (frames per second and as a ratio to its frame rate), the rate at which a
// movie's seek fills its queue as a ratio to that decode rate, the per-draw
// copy of a 1080p frame into a bitmap's texture against a memcpy of the
// same bytes, and JPEG batch images per second at 640 x 480 against a plain
// WIC decode loop. Prints figures; asserts nothing.
//   pictor_image_benchmark [movie frames]
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "../Figures.h"
#include "BitmapGraphic.h"
#include "MediaBuilder.h"
#include "MovieGraphic.h"
#include "PixelConverters.h"
#include "pictor.h"

using Microsoft::WRL::ComPtr;
using MB = MediaBuilder;

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080, kRate = 30;

void PrintSpread(const char* what, const std::vector<double>& seconds) {
  std::printf("%-44s median %8.3f ms  p99 %8.3f ms  max %8.3f ms\n", what, Percentile(seconds, 0.5) * 1e3,
              Percentile(seconds, 0.99) * 1e3, Percentile(seconds, 1.0) * 1e3);
}

// A 1080p frame with some structure for the encoder: bands of the frame's
// colour and gray.
MB::Image Frame1080(uint32_t i) {
  MB::Image img = MB::Solid(kWidth, kHeight, MB::FrameColor(i));
  for (uint32_t y = 0; y < kHeight; y += 64)
    for (uint32_t x = 0; x < kWidth; ++x) img.pixels[size_t(y) * kWidth + x] = 0xFF808080u;
  return img;
}

// The source reader synchronously, as fast as it decodes, each frame
// converted as the movie's callback converts it; frames per second, 0 when
// the movie cannot be decoded.
double MovieThroughput(const std::wstring& path, uint32_t frames) {
  ComPtr<IMFSourceReader> reader;
  ComPtr<IMFMediaType> type;
  if (FAILED(MFCreateSourceReaderFromURL(path.c_str(), nullptr, &reader)) || FAILED(MFCreateMediaType(&type)) ||
      FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) || FAILED(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_I420)) ||
      FAILED(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type.Get()))) {
    std::printf("movie: the reader cannot decode the MJPEG movie\n");
    return 0;
  }
  std::vector<uint32_t> out(size_t(kWidth) * kHeight);
  uint32_t decoded = 0, converted = 0;
  const double start = Seconds();
  for (;;) {
    DWORD flags = 0;
    ComPtr<IMFSample> sample;
    if (FAILED(reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, nullptr, &flags, nullptr, &sample))) break;
    if (sample) {
      ++decoded;
      ComPtr<IMFMediaBuffer> buffer;
      BYTE* data = nullptr;
      DWORD length = 0;
      if (SUCCEEDED(sample->ConvertToContiguousBuffer(&buffer)) && SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
        converted += pixelconvert::I420(data, length, Size(kWidth, kHeight), out.data());
        buffer->Unlock();
      }
    }
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
  }
  const double elapsed = Seconds() - start;
  const double fps = converted / elapsed;
  std::printf("1080p MJPEG decode + I420 convert: %u of %u frames in %.2f s = %.1f frames/s, %.2f x its %u fps\n",
              converted, frames, elapsed, fps, fps / kRate, kRate);
  return fps;
}

// The movie class itself: the frames a seek asks for, decoded ahead by the
// asynchronous reader, against the plain decode rate of the same run.
void MovieFill(const std::string& path, double decoderate) {
  try {
    MovieGraphic movie(path, 0.5, kOnSubject);
    const uint64_t frames = movie.framestobuffer();
    std::vector<double> fills;
    for (double at : {1.0, 0.0, 1.5, 0.5, 1.0, 0.0}) {
      const double start = Seconds();
      if (FAILED(movie.seek(at, true))) break;
      fills.push_back(Seconds() - start);
    }
    if (fills.empty()) return;
    const double median = Percentile(fills, 0.5);
    const double fillrate = frames / median;
    std::printf("MovieGraphic seek filling %llu 1080p frames: median %.1f ms = %.1f frames/s, %.2f x its %u fps\n",
                static_cast<unsigned long long>(frames), median * 1e3, fillrate, fillrate / kRate, kRate);
    if (decoderate > 0) std::printf("seek fill rate / decode rate: %.2f\n", fillrate / decoderate);
  } catch (const std::exception& e) {
    std::printf("MovieGraphic: %s\n", e.what());
  }
}

void DrawCopy(pictor& engine) {
  Screen s;
  s.adapter = 0;
  s.rect = Rect(0, 0, 320, 240);
  engine.CreateSubjectScreen(s, true);
  std::vector<uint32_t> a(size_t(kWidth) * kHeight, 0xFF203040), b(a.size(), 0xFF405060);
  auto* bitmap = new BitmapGraphic(Size(kWidth, kHeight), a.data(), Color(0u), kOnSubject);
  engine.AddGraphic(bitmap);
  std::vector<double> copies, memcpys;
  std::vector<uint32_t> target(a.size());
  for (int i = 0; i < 60; ++i) {
    const std::vector<uint32_t>& from = i % 2 ? a : b;
    double start = Seconds();
    bitmap->setpixels(Size(kWidth, kHeight), from.data());
    copies.push_back(Seconds() - start);
    start = Seconds();
    std::memcpy(target.data(), from.data(), from.size() * 4);
    memcpys.push_back(Seconds() - start);
  }
  PrintSpread("per-draw copy of a 1080p frame (setpixels)", copies);
  PrintSpread("memcpy of the same 8.3 MB", memcpys);
  std::printf("copy / memcpy (medians): %.2f\n", Percentile(copies, 0.5) / Percentile(memcpys, 0.5));
  engine.DestroyScreens();
}

void JpegBatch(int count) {
  std::vector<std::vector<uint8_t>> files;
  std::vector<pictor::JPEGBytes> images;
  for (int i = 0; i < count; ++i) files.push_back(MB::Jpeg(MB::Solid(640, 480, MB::FrameColor(uint32_t(i)))));
  for (const auto& f : files) images.push_back({f.data(), f.size()});
  const Size size(640, 480);
  std::vector<uint8_t> out(pictor::JPEGBatchBytes(size, images.size()));
  double start = Seconds();
  const std::string message = pictor::DecodeJPEGBatch(size, images, out.data());
  const double batch = Seconds() - start;
  if (!message.empty()) std::printf("JPEG batch: %s\n", message.c_str());

  // The plain loop: one factory, one decode and conversion per image.
  ComPtr<IWICImagingFactory> factory;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  start = Seconds();
  for (size_t i = 0; i < images.size() && factory; ++i) {
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    factory->CreateStream(&stream);
    stream->InitializeFromMemory(const_cast<BYTE*>(images[i].bytes), DWORD(images[i].count));
    factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    decoder->GetFrame(0, &frame);
    factory->CreateFormatConverter(&converter);
    converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom);
    converter->CopyPixels(nullptr, 640 * 3, 640 * 480 * 3, out.data() + i * 640 * 480 * 3);
  }
  const double plain = Seconds() - start;
  std::printf("JPEG batch 640x480: %.1f images/s; plain WIC loop %.1f images/s; ratio %.2f\n", count / batch,
              count / plain, plain / batch);
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t frames = argc > 1 ? uint32_t(std::atoi(argv[1])) : 90;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  MFStartup(MF_VERSION, MFSTARTUP_FULL);
  int status = 0;
  try {
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"pictor_image_benchmark.avi";
    MB::Movie m;
    m.format = MB::Video::Mjpg;
    m.width = kWidth, m.height = kHeight, m.fps = kRate, m.frames = frames;
    m.picture = Frame1080;
    WriteFileBytes(pictor_detail::Utf8(path.c_str()), MB::Avi(m));
    const double decoderate = MovieThroughput(path, frames);
    MovieFill(pictor_detail::Utf8(path.c_str()), decoderate);
    DeleteFileW(path.c_str());
    pictor engine;
    DrawCopy(engine);
    JpegBatch(100);
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    status = 1;
  }
  MFShutdown();
  CoUninitialize();
  return status;
}
