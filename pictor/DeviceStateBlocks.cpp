/*
 * Keeps one recorder-made state block per device in a map keyed by the device pointer, counted by
 * acquire and release, and sets the fixed render states of blended 2-D drawing.
 */
#include "DeviceStateBlocks.h"

void DeviceStateBlocks::acquire(IDirect3DDevice9* device) {
  // The first acquire for a device makes its entry with no users and no block.
  Shared& shared = blocks_[device];
  // Later acquires reuse the block, so the recorder runs once per entry.
  if (!shared.block) shared.block = recorder_(device);
  ++shared.users;
}

void DeviceStateBlocks::release(IDirect3DDevice9* device) {
  auto it = blocks_.find(device);
  if (it == blocks_.end()) return;
  // Two acquires then two releases go 2, 1, 0: only the last erases the entry and drops its block.
  // A device with no entry is ignored.
  if (--it->second.users <= 0) blocks_.erase(it);
}

void DeviceStateBlocks::apply(IDirect3DDevice9* device) const {
  auto it = blocks_.find(device);
  if (it != blocks_.end() && it->second.block) it->second.block->Apply();
}

int DeviceStateBlocks::users(IDirect3DDevice9* device) const {
  auto it = blocks_.find(device);
  return it == blocks_.end() ? 0 : it->second.users;
}

void SetBlendedScreenStates(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // With the greater-or-equal test, alpha values below 8 out of 255 are not drawn.
  d->SetRenderState(D3DRS_ALPHAREF, 8);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_CLIPPING, TRUE);
  d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
}
