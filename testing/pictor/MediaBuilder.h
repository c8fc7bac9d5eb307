#pragma once
// Builds image and movie files at test time: BMPs by hand, PNGs and JPEGs
// through WIC's encoders, AVIs written as RIFF (raw RGB24 bottom-up, YUY2,
// I420, and MJPG of WIC-made JPEG frames), and the damaged files a reader
// must survive. Frame i of a movie is one known colour (FrameColor), so a
// test tells a shown frame by the colour it reads back.
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"

class MediaBuilder {
public:
  // Pixels as 0xAARRGGBB (B, G, R, A in memory), rows top first.
  struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  };

  static Image Solid(uint32_t w, uint32_t h, uint32_t rgb) {
    return Image{w, h, std::vector<uint32_t>(size_t(w) * h, 0xFF000000u | rgb)};
  }
  // Red in the top half, blue in the bottom half: shows a picture upside down.
  static Image RedOverBlue(uint32_t w, uint32_t h) {
    Image img = Solid(w, h, 0x0000FF);
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w; ++x) img.pixels[size_t(y) * w + x] = 0xFFFF0000u;
    return img;
  }

  // The colour of frame i: seven levels a channel, 36 apart, so that 343
  // frames have colours of their own and a decoder's rounding cannot turn
  // one into another.
  static uint32_t FrameColor(uint32_t i) {
    auto level = [](uint32_t n) { return 20 + 36 * (n % 7); };
    return level(i) << 16 | level(i / 7) << 8 | level(i / 49);
  }
  // The frame whose colour is nearest to a colour read back; -1 when none
  // is within 12 levels on every channel.
  static int FrameOf(uint32_t rgb) {
    auto index = [](uint32_t c) -> int {
      int n = (int(c) - 20 + 18) / 36;
      if (n < 0 || n > 6 || std::abs(int(c) - (20 + 36 * n)) > 12) return -1;
      return n;
    };
    int r = index((rgb >> 16) & 0xFF), g = index((rgb >> 8) & 0xFF), b = index(rgb & 0xFF);
    if (r < 0 || g < 0 || b < 0) return -1;
    return r + 7 * g + 49 * b;
  }

  // A BMP of 24 (bottom-up, or top-down when asked) or 32 bits a pixel.
  static std::vector<uint8_t> Bmp(const Image& img, int bits = 24, bool topdown = false) {
    const int bytesPerPixel = bits / 8;
    const uint32_t stride = (img.width * bytesPerPixel + 3) & ~3u;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + stride * img.height;
    info.biSize = sizeof info;
    info.biWidth = LONG(img.width);
    info.biHeight = topdown ? -LONG(img.height) : LONG(img.height);
    info.biPlanes = 1;
    info.biBitCount = WORD(bits);
    std::vector<uint8_t> out;
    Append(out, &file, sizeof file);
    Append(out, &info, sizeof info);
    for (uint32_t i = 0; i < img.height; ++i) {
      const uint32_t y = topdown ? i : img.height - 1 - i;
      std::vector<uint8_t> row(stride, 0);
      for (uint32_t x = 0; x < img.width; ++x) std::memcpy(&row[x * bytesPerPixel], &img.pixels[size_t(y) * img.width + x], bytesPerPixel);
      out.insert(out.end(), row.begin(), row.end());
    }
    return out;
  }

  // Through WIC's encoders (COM initialised on the thread): JPEG at quality
  // 1.0 with full-resolution colour where the encoder offers it.
  static std::vector<uint8_t> Png(const Image& img) { return Encode(img, GUID_ContainerFormatPng); }
  static std::vector<uint8_t> Jpeg(const Image& img) { return Encode(img, GUID_ContainerFormatJpeg); }

  enum class Video { Rgb24, Yuy2, I420, Mjpg };
  struct Movie {
    Video format = Video::Rgb24;
    uint32_t width = 72, height = 40;
    uint32_t fps = 25;
    uint32_t frames = 10;
    // Frame i's picture; FrameColor(i) throughout when not given.
    std::function<Image(uint32_t)> picture;
    // The frames the headers claim, when more than are written (a file cut
    // short after `frames` frames, without its index).
    uint32_t claimed = 0;
  };

  static std::vector<uint8_t> Avi(const Movie& m) {
    const bool cut = m.claimed > m.frames;
    const uint32_t claimed = cut ? m.claimed : m.frames;
    std::vector<std::vector<uint8_t>> frames;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < m.frames; ++i) {
      Image img = m.picture ? m.picture(i) : Solid(m.width, m.height, FrameColor(i));
      frames.push_back(FrameBytes(m.format, img));
      largest = std::max(largest, uint32_t(frames.back().size()));
    }
    const char* chunkId = m.format == Video::Rgb24 ? "00db" : "00dc";

    std::vector<uint8_t> avih(56, 0);
    Put32(avih, 0, 1000000 / m.fps);
    Put32(avih, 4, largest * m.fps);
    Put32(avih, 12, cut ? 0 : 0x10);  // AVIF_HASINDEX
    Put32(avih, 16, claimed);
    Put32(avih, 24, 1);
    Put32(avih, 28, largest);
    Put32(avih, 32, m.width);
    Put32(avih, 36, m.height);

    std::vector<uint8_t> strh(56, 0);
    std::memcpy(&strh[0], "vids", 4);
    std::memcpy(&strh[4], Handler(m.format), 4);
    Put32(strh, 20, 1);      // scale
    Put32(strh, 24, m.fps);  // rate
    Put32(strh, 32, claimed);
    Put32(strh, 36, largest);
    Put32(strh, 40, 0xFFFFFFFF);
    Put16(strh, 52, uint16_t(m.width));
    Put16(strh, 54, uint16_t(m.height));

    BITMAPINFOHEADER bih = {};
    bih.biSize = sizeof bih;
    bih.biWidth = LONG(m.width);
    bih.biHeight = LONG(m.height);
    bih.biPlanes = 1;
    bih.biBitCount = m.format == Video::Yuy2 ? 16 : m.format == Video::I420 ? 12 : 24;
    bih.biCompression = m.format == Video::Rgb24 ? BI_RGB : FourCC(Handler(m.format));
    bih.biSizeImage = m.format == Video::Mjpg ? m.width * m.height * 3 : uint32_t(frames.empty() ? 0 : frames[0].size());
    std::vector<uint8_t> strf(sizeof bih);
    std::memcpy(strf.data(), &bih, sizeof bih);

    std::vector<uint8_t> strl = List("strl", Chunk("strh", strh), Chunk("strf", strf));
    std::vector<uint8_t> hdrl = List("hdrl", Chunk("avih", avih), strl);

    std::vector<uint8_t> movi;
    std::vector<uint8_t> idx1;
    uint32_t offset = 4;  // from the 'movi' form type
    for (const auto& f : frames) {
      std::vector<uint8_t> chunk = Chunk(chunkId, f);
      std::vector<uint8_t> entry(16, 0);
      std::memcpy(&entry[0], chunkId, 4);
      Put32(entry, 4, 0x10);  // key frame
      Put32(entry, 8, offset);
      Put32(entry, 12, uint32_t(f.size()));
      idx1.insert(idx1.end(), entry.begin(), entry.end());
      offset += uint32_t(chunk.size());
      movi.insert(movi.end(), chunk.begin(), chunk.end());
    }
    std::vector<uint8_t> body(hdrl);
    std::vector<uint8_t> moviList = List("movi", movi);
    if (cut) {
      // The list and the file claim what the missing frames would add.
      const uint32_t missing = (claimed - m.frames) * uint32_t(frames.empty() ? 0 : frames[0].size() + 8);
      Put32(moviList, 4, uint32_t(moviList.size() - 8) + missing);
      body.insert(body.end(), moviList.begin(), moviList.end());
      std::vector<uint8_t> file = Riff("AVI ", body);
      Put32(file, 4, uint32_t(file.size() - 8) + missing);
      return file;
    }
    body.insert(body.end(), moviList.begin(), moviList.end());
    std::vector<uint8_t> index = Chunk("idx1", idx1);
    body.insert(body.end(), index.begin(), index.end());
    return Riff("AVI ", body);
  }

  // Bytes that are no known file format.
  static std::vector<uint8_t> Garbage(size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t x = 0x12345678;
    for (auto& b : out) {
      x = x * 1664525u + 1013904223u;
      b = uint8_t(x >> 24);
    }
    return out;
  }

  // RGB to BT.601 studio-range Y, U, V: the inverse of what the movie
  // reader's conversion computes.
  static void RgbToYuv(uint32_t rgb, uint8_t& y, uint8_t& u, uint8_t& v) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    y = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    u = uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    v = uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
  }

private:
  static std::vector<uint8_t> Encode(const Image& img, REFGUID container) {
    using Microsoft::WRL::ComPtr;
    std::vector<uint8_t> none;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IStream> memory;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory)) ||
        FAILED(factory->CreateEncoder(container, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, &options)))
      return none;
    if (container == GUID_ContainerFormatJpeg && options) {
      PROPBAG2 quality = {};
      quality.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
      VARIANT q;
      VariantInit(&q);
      q.vt = VT_R4;
      q.fltVal = 1.0f;
      options->Write(1, &quality, &q);
      PROPBAG2 sampling = {};
      sampling.pstrName = const_cast<LPOLESTR>(L"JpegYCrCbSubsampling");
      VARIANT s;
      VariantInit(&s);
      s.vt = VT_UI1;
      s.bVal = WICJpegYCrCbSubsampling444;
      options->Write(1, &sampling, &s);  // not every encoder offers it
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    std::vector<uint8_t> bgr(size_t(img.width) * img.height * 3);
    for (size_t i = 0; i < img.pixels.size(); ++i) std::memcpy(&bgr[i * 3], &img.pixels[i], 3);
    if (FAILED(frame->Initialize(options.Get())) || FAILED(frame->SetSize(img.width, img.height)) ||
        FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR ||
        FAILED(frame->WritePixels(img.height, img.width * 3, UINT(bgr.size()), bgr.data())) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
      return none;
    HGLOBAL global = nullptr;
    STATSTG stat = {};
    if (FAILED(GetHGlobalFromStream(memory.Get(), &global)) || FAILED(memory->Stat(&stat, STATFLAG_NONAME))) return none;
    const auto* data = static_cast<const uint8_t*>(GlobalLock(global));
    std::vector<uint8_t> out(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(global);
    return out;
  }

  static std::vector<uint8_t> FrameBytes(Video format, const Image& img) {
    const uint32_t w = img.width, h = img.height;
    std::vector<uint8_t> out;
    switch (format) {
      case Video::Rgb24: {
        const uint32_t stride = (w * 3 + 3) & ~3u;
        out.assign(size_t(stride) * h, 0);
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) std::memcpy(&out[size_t(h - 1 - y) * stride + x * 3], &img.pixels[size_t(y) * w + x], 3);
        break;
      }
      case Video::Yuy2:
        out.assign(size_t(w) * h * 2, 0);
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x + 1 < w; x += 2) {
            uint8_t y0, y1, u, v;
            RgbToYuv(img.at(x, y), y0, u, v);
            RgbToYuv(img.at(x + 1, y), y1, u, v);
            uint8_t* at = &out[(size_t(y) * w + x) * 2];
            at[0] = y0, at[1] = u, at[2] = y1, at[3] = v;
          }
        break;
      case Video::I420: {
        out.assign(size_t(w) * h * 3 / 2, 0);
        uint8_t* us = out.data() + size_t(w) * h;
        uint8_t* vs = us + size_t(w / 2) * (h / 2);
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x) {
            uint8_t yy, u, v;
            RgbToYuv(img.at(x, y), yy, u, v);
            out[size_t(y) * w + x] = yy;
            if (x % 2 == 0 && y % 2 == 0) {
              us[size_t(y / 2) * (w / 2) + x / 2] = u;
              vs[size_t(y / 2) * (w / 2) + x / 2] = v;
            }
          }
        break;
      }
      case Video::Mjpg:
        out = Jpeg(img);
        break;
    }
    return out;
  }

  static const char* Handler(Video format) {
    switch (format) {
      case Video::Yuy2: return "YUY2";
      case Video::I420: return "I420";
      case Video::Mjpg: return "MJPG";
      default: return "DIB ";
    }
  }
  static DWORD FourCC(const char* c) { return DWORD(c[0]) | DWORD(c[1]) << 8 | DWORD(c[2]) << 16 | DWORD(c[3]) << 24; }
  static void Append(std::vector<uint8_t>& v, const void* p, size_t n) {
    v.insert(v.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  }
  static void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(&v[at], &x, 2); }
  static void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }
  static std::vector<uint8_t> Chunk(const char id[4], const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(8, 0);
    std::memcpy(&out[0], id, 4);
    Put32(out, 4, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);  // chunks are word-aligned
    return out;
  }
  template <typename... Parts>
  static std::vector<uint8_t> List(const char type[4], const Parts&... parts) {
    std::vector<uint8_t> body(type, type + 4);
    (body.insert(body.end(), parts.begin(), parts.end()), ...);
    return Chunk("LIST", body);
  }
  static std::vector<uint8_t> Riff(const char form[4], const std::vector<uint8_t>& body) {
    std::vector<uint8_t> all(form, form + 4);
    all.insert(all.end(), body.begin(), body.end());
    return Chunk("RIFF", all);
  }
};
