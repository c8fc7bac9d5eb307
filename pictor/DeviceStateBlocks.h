#pragma once
#include <d3d9.h>
#include <wrl/client.h>

#include <map>

// One recorded state block per device, shared by every primitive of one
// kind drawn on it (quads, lines) and counted by its users: the block lives
// in the default pool, so it goes with its last user and is recorded again
// by the first user after a device reset.
class DeviceStateBlocks {
public:
  using Recorder = Microsoft::WRL::ComPtr<IDirect3DStateBlock9> (*)(IDirect3DDevice9* device);
  explicit DeviceStateBlocks(Recorder recorder) : recorder_(recorder) {}

  // One user more; records the block when the device has none yet.
  void acquire(IDirect3DDevice9* device);
  // One user less; the block goes with the last.
  void release(IDirect3DDevice9* device);
  // Applies the device's block, when it has one.
  void apply(IDirect3DDevice9* device) const;
  int users(IDirect3DDevice9* device) const;

private:
  struct Shared {
    int users = 0;
    Microsoft::WRL::ComPtr<IDirect3DStateBlock9> block;
  };
  Recorder recorder_;
  std::map<IDirect3DDevice9*, Shared> blocks_;
};

// Records the states every 2-D primitive draws with: pre-transformed
// vertices, no depth or stencil, source-alpha blending, and an alpha test
// that drops nearly transparent pixels.
void SetBlendedScreenStates(IDirect3DDevice9* d);
