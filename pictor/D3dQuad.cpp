/*
 * Draws one textured rectangle on a Direct3D 9 device and fills its texture from a file or from
 * 32-bit, keyed or grey pixels. Every loader goes through sizetexture, which makes or reuses the
 * managed-pool texture; place and restoredevice write four rotated, scaled vertices into a
 * default-pool buffer, and restoredevice also counts the quad once as a user of the device's
 * shared state block, which draw applies. lock and unlock nest one texture lock, which setpixel
 * and getpixel reuse when a caller already holds it.
 */
#include "D3dQuad.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DeviceStateBlocks.h"
#include "ImageBytes.h"
#include "Utf8.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr UINT kVertexStride = 24;
constexpr uint32_t kPadding = 0xFFFF00FF;  // texture pixels outside the image

struct QuadVertex {
  float x, y, z, rhw, u, v;
};
static_assert(sizeof(QuadVertex) == kVertexStride, "vertex layout");

// Colour and alpha come only from the stage 0 texture, with vertex colour and lighting off and
// stage 1 ending the cascade; null when recording fails.
ComPtr<IDirect3DStateBlock9> RecordQuadState(IDirect3DDevice9* d) {
  if (FAILED(d->BeginStateBlock())) return nullptr;
  d->SetVertexShader(nullptr);
  d->SetFVF(kQuadFvf);
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  SetBlendedScreenStates(d);
  d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  ComPtr<IDirect3DStateBlock9> block;
  if (FAILED(d->EndStateBlock(&block))) return nullptr;
  return block;
}

// One state block per device, shared by every quad drawn on it.
DeviceStateBlocks& QuadStates() {
  static DeviceStateBlocks blocks(RecordQuadState);
  return blocks;
}

}  // namespace

int D3dQuad::StateUsers(IDirect3DDevice9* device) { return QuadStates().users(device); }

D3dQuad::D3dQuad(IDirect3DDevice9* device) : device_(device) {}

// Undoes every nested lock before the quad's state count is given up.
D3dQuad::~D3dQuad() {
  while (lockCount_ > 0) unlock();
  releasedevice();
}

// Tries L8, then P8, on the adapter's current display format; D3DFMT_UNKNOWN when neither passes
// or a query fails.
D3DFORMAT D3dQuad::chooseformat() {
  if (!device_) return D3DFMT_UNKNOWN;
  ComPtr<IDirect3D9> d3d;
  D3DDEVICE_CREATION_PARAMETERS params = {};
  D3DDISPLAYMODE mode = {};
  if (FAILED(device_->GetDirect3D(&d3d)) || FAILED(device_->GetCreationParameters(&params)) ||
      FAILED(d3d->GetAdapterDisplayMode(params.AdapterOrdinal, &mode)))
    return D3DFMT_UNKNOWN;
  for (D3DFORMAT candidate : {D3DFMT_L8, D3DFMT_P8})
    if (SUCCEEDED(d3d->CheckDeviceFormat(params.AdapterOrdinal, params.DeviceType, mode.Format, 0,
                                         D3DRTYPE_TEXTURE, candidate)))
      return candidate;
  return D3DFMT_UNKNOWN;
}

void D3dQuad::settexture(IDirect3DTexture9* texture, D3DFORMAT format, Size image, Size texturesize) {
  texture_ = texture;
  format_ = format;
  image_ = image;
  textureSize_ = texturesize;
}

// Sizes the texture for an image; true when the quad has a texture after it.
bool D3dQuad::sizetexture(Size image, D3DFORMAT format) {
  if (!device_) return false;
  // An unchanged image size keeps the texture even if another format is asked for.
  if (texture_ && image == image_) return true;
  UINT width = image.width, height = image.height, levels = 1;
  D3DFORMAT chosen = format;
  // The size and format may be rounded to what the device takes, e.g. a 100x50 image becomes
  // 128x64 where powers of two are needed; on failure any existing texture stays.
  if (FAILED(D3DXCheckTextureRequirements(device_.Get(), &width, &height, &levels, 0, &chosen, D3DPOOL_MANAGED)))
    return static_cast<bool>(texture_);
  image_ = image;
  // A new image size that rounds to the current texture size reuses that texture, format included.
  if (texture_ && Size(width, height) == textureSize_) return true;
  texture_.Reset();
  textureSize_ = Size(width, height);
  if (FAILED(device_->CreateTexture(width, height, 1, 0, chosen, D3DPOOL_MANAGED, &texture_, nullptr))) {
    texture_.Reset();
    return false;
  }
  format_ = chosen;
  return true;
}

bool D3dQuad::is32bit() const { return format_ == D3DFMT_A8R8G8B8 || format_ == D3DFMT_X8R8G8B8; }

HRESULT D3dQuad::loadfile(const std::string& filename, bool gray, Color key) {
  const std::wstring name = pictor_detail::Wide(filename);
  D3DXIMAGE_INFO info = {};
  HRESULT hr = D3DXGetImageInfoFromFileW(name.c_str(), &info);
  if (FAILED(hr)) return hr;
  D3DFORMAT requested = format_;
  // An existing texture keeps its format; otherwise grey images ask for L8 or P8 and others for
  // A8R8G8B8.
  if (!texture_) requested = gray ? chooseformat() : D3DFMT_A8R8G8B8;
  if (!sizetexture(Size(info.Width, info.Height), requested)) return E_FAIL;
  ComPtr<IDirect3DSurface9> surface;
  hr = texture_->GetSurfaceLevel(0, &surface);
  if (FAILED(hr)) return hr;
  PALETTEENTRY palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 255};
  RECT dest = {0, 0, LONG(info.Width), LONG(info.Height)};
  // Only the image's rectangle is written, unfiltered; pixels equal to the key become transparent
  // black.
  return D3DXLoadSurfaceFromFileW(surface.Get(), palette, &dest, name.c_str(), nullptr, D3DX_FILTER_NONE,
                                  key.value(), nullptr);
}

void D3dQuad::setkeyedpixels(Size image, const uint32_t* pixels, uint32_t key) {
  // An existing 8-bit texture that still fits makes this copier write nothing.
  if (!pixels || !ImageBytes(image, 4) || !sizetexture(image, D3DFMT_A8R8G8B8) || !is32bit()) return;
  D3DLOCKED_RECT lr;
  if (FAILED(texture_->LockRect(0, &lr, nullptr, 0))) return;
  for (uint32_t y = 0; y < textureSize_.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch);
    for (uint32_t x = 0; x < textureSize_.width; ++x) {
      if (x < image.width && y < image.height) {
        uint32_t p = pixels[size_t(y) * image.width + x];
        // A key pixel keeps its colour with alpha 0 and any other is made opaque: with key
        // 0x00FF00FF that pixel stays 0x00FF00FF, while 0x00123456 becomes 0xFF123456.
        row[x] = p == key ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
      } else {
        row[x] = kPadding;
      }
    }
  }
  texture_->UnlockRect(0);
}

void D3dQuad::setpixels(Size image, const uint32_t* pixels) {
  if (!pixels || !ImageBytes(image, 4) || !sizetexture(image, D3DFMT_A8R8G8B8) || !is32bit()) return;
  D3DLOCKED_RECT lr;
  if (FAILED(texture_->LockRect(0, &lr, nullptr, 0))) return;
  // Source alpha is copied unchanged; texels beyond the image are left as they were.
  uint32_t rows = std::min(image.height, textureSize_.height);
  uint32_t columns = std::min(image.width, textureSize_.width);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, pixels + size_t(y) * image.width,
                size_t(columns) * 4);
  texture_->UnlockRect(0);
}

void D3dQuad::setgraypixels(Size image, const uint8_t* pixels) {
  if (!pixels || !ImageBytes(image, 1)) return;
  D3DFORMAT requested = format_;
  if (!texture_) {
    requested = chooseformat();
    // Without an 8-bit format on this adapter, grey is expanded to 32 bits.
    if (requested == D3DFMT_UNKNOWN) requested = D3DFMT_A8R8G8B8;
  }
  if (!sizetexture(image, requested)) return;
  D3DLOCKED_RECT lr;
  if (FAILED(texture_->LockRect(0, &lr, nullptr, 0))) return;
  if (is32bit()) {
    for (uint32_t y = 0; y < textureSize_.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch);
      // Each grey byte fills red, green and blue under full alpha: 0x80 gives 0xFF808080.
      for (uint32_t x = 0; x < textureSize_.width; ++x)
        row[x] = (x < image.width && y < image.height)
                     ? 0xFF000000u + pixels[size_t(y) * image.width + x] * 0x010101u
                     : kPadding;
    }
  } else if (format_ == D3DFMT_L8 || format_ == D3DFMT_P8) {
    // An 8-bit texture takes the bytes as they are; any other format is left unwritten.
    uint32_t rows = std::min(image.height, textureSize_.height);
    uint32_t columns = std::min(image.width, textureSize_.width);
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, pixels + size_t(y) * image.width, columns);
  }
  texture_->UnlockRect(0);
}

void D3dQuad::writevertices(const Rect& d, const Rect& s, float angle, const float scale[2]) {
  const float hx = static_cast<float>(d.right - d.left) * scale[0] * 0.5f;
  const float hy = static_cast<float>(d.bottom - d.top) * scale[1] * 0.5f;
  const float radians = angle * 0.017453292f;
  const float c = std::cos(radians), sn = std::sin(radians);
  // The centre is moved half a pixel up and left so texels meet pixels under Direct3D 9's
  // rasterisation rules: dest (0,0)-(100,50) at scale 1 gives hx 50, hy 25 and centre (49.5,
  // 24.5).
  const float cx = static_cast<float>(d.right - d.left) * 0.5f + static_cast<float>(d.left) - 0.5f;
  const float cy = static_cast<float>(d.bottom - d.top) * 0.5f + static_cast<float>(d.top) - 0.5f;
  const float tw = textureSize_.width ? static_cast<float>(textureSize_.width) : 1.0f;
  const float th = textureSize_.height ? static_cast<float>(textureSize_.height) : 1.0f;
  // Texture coordinates are the source rectangle over the texture size: source right 100 in a
  // 128-wide texture gives 0.78125.
  const float u0 = s.left / tw, u1 = s.right / tw, v0 = s.top / th, v1 = s.bottom / th;
  const float corners[4][4] = {{-hx, -hy, u0, v0}, {hx, -hy, u1, v0}, {hx, hy, u1, v1}, {-hx, hy, u0, v1}};
  QuadVertex* v = nullptr;
  if (FAILED(vertices_->Lock(0, 0, reinterpret_cast<void**>(&v), D3DLOCK_DISCARD)) || !v) return;
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1];
    // Rotation about the centre: at angle 0 the first corner of the example lands on (-0.5, -0.5);
    // at 90 degrees a corner offset (x, y) becomes (y, -x).
    v[i] = {x * c + y * sn + cx, y * c - x * sn + cy, 1.0f, 1.0f, corners[i][2], corners[i][3]};
  }
  vertices_->Unlock();
}

void D3dQuad::place(const Rect& dest, const Rect& source, float angle, const float scale[2]) {
  // With no buffer yet, or after releasedevice, restoredevice makes the buffer and joins the state
  // users.
  if (!vertices_) {
    restoredevice(dest, source, angle, scale);
    return;
  }
  writevertices(dest, source, angle, scale);
}

void D3dQuad::restoredevice(const Rect& dest, const Rect& source, float angle, const float scale[2]) {
  if (!device_) return;
  // A failed creation leaves the quad undrawable until a later restore succeeds.
  if (!vertices_ && FAILED(device_->CreateVertexBuffer(4 * kVertexStride, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                        kQuadFvf, D3DPOOL_DEFAULT, &vertices_, nullptr))) {
    vertices_.Reset();
    return;
  }
  writevertices(dest, source, angle, scale);
  if (countedState_) return;
  QuadStates().acquire(device_.Get());
  countedState_ = true;
}

void D3dQuad::releasedevice() {
  vertices_.Reset();
  // Counted once per quad, so that a quad released twice (device lost, then
  // destroyed before the reset) cannot take the block from the others.
  if (!countedState_) return;
  countedState_ = false;
  QuadStates().release(device_.Get());
}

void D3dQuad::draw() {
  if (!texture_ || !vertices_) return;
  QuadStates().apply(device_.Get());
  device_->SetTexture(0, texture_.Get());
  device_->SetStreamSource(0, vertices_.Get(), 0, kVertexStride);
  device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}

int D3dQuad::lock(DWORD flags, const Rect* area) {
  if (!texture_) return lockCount_;
  // Only the outermost call locks; nested calls count and keep the first area. Without a texture
  // the count is not raised.
  if (lockCount_++ > 0) return lockCount_;
  RECT r;
  const RECT* pr = nullptr;
  lockedArea_ = Rect(0, 0, int32_t(textureSize_.width), int32_t(textureSize_.height));
  if (area && area->width() > 0 && area->height() > 0) {
    r = {area->left, area->top, area->right, area->bottom};
    pr = &r;
    lockedArea_ = *area;
  }
  // A failed lock still counts, leaving pBits null so pixeladdress finds nothing to write.
  if (FAILED(texture_->LockRect(0, &locked_, pr, flags))) locked_ = {};
  return lockCount_;
}

void D3dQuad::unlock() {
  if (lockCount_ == 0) return;
  // Only the last unlock releases the texture; extra unlocks are ignored.
  if (--lockCount_ > 0) return;
  if (locked_.pBits) texture_->UnlockRect(0);
  locked_ = {};
  lockedArea_ = Rect();
}

uint8_t* D3dQuad::pixeladdress(Point p) const {
  if (!locked_.pBits || p.x < lockedArea_.left || p.y < lockedArea_.top || p.x >= lockedArea_.right ||
      p.y >= lockedArea_.bottom)
    return nullptr;
  size_t bytes = is32bit() ? 4 : 1;
  // pBits points at the locked area's top-left texel: with area (10,20)-(11,21), point (10,20) is
  // at offset 0.
  return static_cast<uint8_t*>(locked_.pBits) + size_t(p.y - lockedArea_.top) * locked_.Pitch +
         size_t(p.x - lockedArea_.left) * bytes;
}

void D3dQuad::setpixel(Point p, Color c) {
  Rect one(p.x, p.y, p.x + 1, p.y + 1);
  // Inside an outer lock this changes nothing, so a pixel outside the outer area is skipped.
  lock(D3DLOCK_DISCARD, &one);
  if (uint8_t* at = pixeladdress(p)) {
    if (is32bit()) {
      uint32_t v = c.value();
      std::memcpy(at, &v, 4);
    } else {
      *at = c.r;
    }
  }
  unlock();
}

Color D3dQuad::getpixel(Point p) {
  Rect one(p.x, p.y, p.x + 1, p.y + 1);
  // Opaque black when the pixel cannot be reached.
  Color result(0u);
  lock(D3DLOCK_READONLY, &one);
  if (uint8_t* at = pixeladdress(p)) {
    if (is32bit()) {
      uint32_t v;
      std::memcpy(&v, at, 4);
      result = Color(v);
    } else {
      // An 8-bit texel reads back as opaque grey; setpixel writes only red there.
      result = Color(255, *at, *at, *at);
    }
  }
  unlock();
  return result;
}
