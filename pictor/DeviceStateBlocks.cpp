#include "DeviceStateBlocks.h"

void DeviceStateBlocks::acquire(IDirect3DDevice9* device) {
  Shared& shared = blocks_[device];
  if (!shared.block) shared.block = recorder_(device);
  ++shared.users;
}

void DeviceStateBlocks::release(IDirect3DDevice9* device) {
  auto it = blocks_.find(device);
  if (it == blocks_.end()) return;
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
