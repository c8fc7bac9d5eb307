#pragma once
#include <d3d9.h>
#include <wrl/client.h>

#include <cstdint>

// A vertex of a line: screen position and colour.
struct LineVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};
static_assert(sizeof(LineVertex) == 20, "XYZRHW plus DIFFUSE");

// The vertex ring of a line on one Direct3D 9 device: 2c vertices for a
// capacity of c points, plus a copy of vertex 0 at index 2c, so that a strip
// drawn across the ring's end reaches the vertex after the wrap. The buffer
// lives in the default pool and is refilled by the line after a reset.
class D3dLine {
public:
  D3dLine(IDirect3DDevice9* device, uint32_t capacity);
  D3dLine(const D3dLine&) = delete;
  D3dLine& operator=(const D3dLine&) = delete;
  ~D3dLine();

  // Writes the vertices at the write index, wrapping at 2c.
  void append(const LineVertex* vertices, uint32_t n);
  // Writes the vertices from index 0 into a discarded buffer, making the
  // buffer first when it is missing; the write index becomes n.
  void refill(const LineVertex* vertices, uint32_t n);
  // Draws the last points: the capacity's worth, or all since the ring was
  // last refilled or cleared. `wrapped`: the ring has been filled.
  void draw(D3DPRIMITIVETYPE type, bool wrapped);
  void clear() { writeIndex_ = 0, total_ = 0; }
  void releasedevice();

  uint32_t writeindex() const { return writeIndex_; }
  uint64_t total() const { return total_; }
  IDirect3DVertexBuffer9* vertexbuffer() const { return vertices_.Get(); }
  // Lines sharing the device's line state block (0 when it has none).
  static int StateUsers(IDirect3DDevice9* device);

private:
  bool makebuffer();
  void drawpart(D3DPRIMITIVETYPE type, uint32_t first, uint32_t primitives);

  Microsoft::WRL::ComPtr<IDirect3DDevice9> device_;
  Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> vertices_;
  uint32_t capacity_;
  uint32_t ringSize_;  // 2c
  uint32_t writeIndex_ = 0;
  uint64_t total_ = 0;
  bool countedState_ = false;
};
