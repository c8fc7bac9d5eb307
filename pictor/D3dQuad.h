#pragma once
#include <d3d9.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

#include "Color.h"
#include "Rect.h"

// One textured rectangle on one Direct3D 9 device. The texture lives in the
// managed pool and survives a device reset; the vertex buffer and the
// device's shared state block live in the default pool and are remade.
class D3dQuad {
public:
  explicit D3dQuad(IDirect3DDevice9* device);
  D3dQuad(const D3dQuad&) = delete;
  D3dQuad& operator=(const D3dQuad&) = delete;
  virtual ~D3dQuad();

  virtual D3DFORMAT chooseformat();
  virtual void settexture(IDirect3DTexture9* texture, D3DFORMAT format, Size image, Size texturesize);
  virtual HRESULT loadfile(const std::string& filename, bool gray, Color key);
  // The pixel copiers read width x height pixels, row after row; an image
  // larger than any buffer of this process is not read at all.
  virtual void setkeyedpixels(Size image, const uint32_t* pixels, uint32_t key);
  virtual void setpixels(Size image, const uint32_t* pixels);
  virtual void setgraypixels(Size image, const uint8_t* pixels);
  virtual void place(const Rect& dest, const Rect& source, float angle, const float scale[2]);
  virtual void draw();
  virtual void releasedevice();
  virtual void restoredevice(const Rect& dest, const Rect& source, float angle, const float scale[2]);
  virtual int lock(DWORD flags, const Rect* area);
  virtual void setpixel(Point p, Color c);
  virtual Color getpixel(Point p);
  virtual void unlock();

  IDirect3DDevice9* device() const { return device_.Get(); }
  IDirect3DTexture9* texture() const { return texture_.Get(); }
  IDirect3DVertexBuffer9* vertexbuffer() const { return vertices_.Get(); }
  D3DFORMAT format() const { return format_; }
  Size imagesize() const { return image_; }
  Size texturesize() const { return textureSize_; }

  // Users of the shared state block of a device (0 when it has none).
  static int StateUsers(IDirect3DDevice9* device);

private:
  bool sizetexture(Size image, D3DFORMAT format);
  void writevertices(const Rect& dest, const Rect& source, float angle, const float scale[2]);
  uint8_t* pixeladdress(Point p) const;
  bool is32bit() const;

  Microsoft::WRL::ComPtr<IDirect3DDevice9> device_;
  Microsoft::WRL::ComPtr<IDirect3DTexture9> texture_;
  Microsoft::WRL::ComPtr<IDirect3DVertexBuffer9> vertices_;
  D3DLOCKED_RECT locked_ = {};
  Rect lockedArea_;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  int lockCount_ = 0;
  Size image_;
  Size textureSize_;
  bool countedState_ = false;  // this quad is one of its device's state users
};
