/*
 * Keeps a line's points in a dynamic vertex ring on a Direct3D 9 device and draws the newest
 * capacity's worth. Making the buffer also counts the line once as a user of the device's shared
 * line state block, which releasedevice gives back; draw applies that block and draws in up to two
 * parts around the wrap.
 */
#include "D3dLine.h"

#include "DeviceStateBlocks.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kLineFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr UINT kStride = sizeof(LineVertex);

// Lines take their colour from each vertex's diffuse with texturing off; null when recording
// fails.
ComPtr<IDirect3DStateBlock9> RecordLineState(IDirect3DDevice9* d) {
  if (FAILED(d->BeginStateBlock())) return nullptr;
  d->SetVertexShader(nullptr);
  d->SetFVF(kLineFvf);
  d->SetPixelShader(nullptr);
  d->SetTexture(0, nullptr);
  SetBlendedScreenStates(d);
  d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  ComPtr<IDirect3DStateBlock9> block;
  if (FAILED(d->EndStateBlock(&block))) return nullptr;
  return block;
}

// One DeviceStateBlocks serves every line, keeping a block per device.
DeviceStateBlocks& LineStates() {
  static DeviceStateBlocks blocks(RecordLineState);
  return blocks;
}

// Primitives that k vertices make.
uint32_t Primitives(D3DPRIMITIVETYPE type, uint32_t k) {
  // For 6 vertices a strip makes 5 primitives, a point list 6 and a line list 3.
  switch (type) {
    case D3DPT_LINESTRIP: return k > 0 ? k - 1 : 0;
    case D3DPT_POINTLIST: return k;
    default: return k / 2;
  }
}

}  // namespace

int D3dLine::StateUsers(IDirect3DDevice9* device) { return LineStates().users(device); }

D3dLine::D3dLine(IDirect3DDevice9* device, uint32_t capacity)
    : device_(device), capacity_(capacity), ringSize_(2 * capacity) {
  makebuffer();
}

D3dLine::~D3dLine() { releasedevice(); }

bool D3dLine::makebuffer() {
  if (vertices_) return true;
  // One vertex beyond the ring holds the copy of vertex 0.
  if (!device_ || FAILED(device_->CreateVertexBuffer((ringSize_ + 1) * kStride, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                     kLineFvf, D3DPOOL_DEFAULT, &vertices_, nullptr))) {
    vertices_.Reset();
    return false;
  }
  if (!countedState_) {
    LineStates().acquire(device_.Get());
    countedState_ = true;
  }
  return true;
}

void D3dLine::releasedevice() {
  vertices_.Reset();
  if (!countedState_) return;
  countedState_ = false;
  LineStates().release(device_.Get());
}

void D3dLine::append(const LineVertex* vertices, uint32_t n) {
  if (!vertices_ || n == 0) return;
  LineVertex* ring = nullptr;
  if (FAILED(vertices_->Lock(0, 0, reinterpret_cast<void**>(&ring), D3DLOCK_NOOVERWRITE)) || !ring) return;
  for (uint32_t i = 0; i < n; ++i) {
    ring[writeIndex_] = vertices[i];
    // Writing index 0 also refreshes its copy at index 2c.
    if (writeIndex_ == 0) ring[ringSize_] = vertices[i];
    writeIndex_ = (writeIndex_ + 1) % ringSize_;
  }
  vertices_->Unlock();
  total_ += n;
}

void D3dLine::refill(const LineVertex* vertices, uint32_t n) {
  writeIndex_ = 0;
  if (!makebuffer()) return;
  LineVertex* ring = nullptr;
  if (FAILED(vertices_->Lock(0, 0, reinterpret_cast<void**>(&ring), D3DLOCK_DISCARD)) || !ring) return;
  // Vertices past 2c are dropped, yet the write index still becomes n mod 2c.
  for (uint32_t i = 0; i < n && i < ringSize_; ++i) ring[i] = vertices[i];
  if (n > 0) ring[ringSize_] = vertices[0];
  vertices_->Unlock();
  writeIndex_ = n % ringSize_;
}

void D3dLine::drawpart(D3DPRIMITIVETYPE type, uint32_t first, uint32_t primitives) {
  if (primitives > 0) device_->DrawPrimitive(type, first, primitives);
}

void D3dLine::draw(D3DPRIMITIVETYPE type, bool wrapped) {
  // total_ counts the vertices appended since the last draw.
  total_ = 0;
  if (!vertices_) return;
  LineStates().apply(device_.Get());
  device_->SetStreamSource(0, vertices_.Get(), 0, kStride);
  const uint32_t n = capacity_, v = writeIndex_;
  // Capacity 4, ring 8: with v 6 the newest four points are 2 to 5, drawn in one part.
  if (v >= n) {
    drawpart(type, v - n, Primitives(type, n));
    return;
  }
  if (wrapped) {
    // The older part runs to the ring's end; a strip goes on to the copy of
    // vertex 0, so the segment across the wrap is drawn too, unless vertex 0
    // is the oldest of the ring (nothing written since the wrap).
    uint32_t older = Primitives(type, n - v);
    if (type == D3DPT_LINESTRIP && v > 0) ++older;
    // With v 2 on a wrapped ring, the strip 6, 7, copy of 0 makes 2 segments, then 0 to 1 one
    // more: the four newest points.
    drawpart(type, v + n, older);
  }
  drawpart(type, 0, Primitives(type, v));
}
