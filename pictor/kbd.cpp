#include "kbd.h"

#include <stdexcept>

HRESULT kbd::init() {
  release();
  Microsoft::WRL::ComPtr<IDirectInput8W> input;
  if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
                                reinterpret_cast<void**>(input.GetAddressOf()), nullptr)))
    throw std::runtime_error("Could not initialize DirectInput");
  Microsoft::WRL::ComPtr<IDirectInputDevice8W> device;
  if (FAILED(input->CreateDevice(GUID_SysKeyboard, &device, nullptr)))
    throw std::runtime_error("Could not create keyboard device");
  if (FAILED(device->SetDataFormat(&c_dfDIKeyboard))) throw std::runtime_error("Could not set keyboard data format");
  // Without a window DirectInput may refuse the level (Wine does, with
  // E_HANDLE); the buffered reads work either way, so the answer is not
  // an error.
  device->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
  DIPROPDWORD size = {};
  size.diph.dwSize = sizeof(size);
  size.diph.dwHeaderSize = sizeof(size.diph);
  size.diph.dwObj = 0;
  size.diph.dwHow = DIPH_DEVICE;
  size.dwData = kBufferedEvents;
  const HRESULT result = device->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
  input_ = std::move(input);
  device_ = std::move(device);
  return result;
}

void kbd::release() {
  if (device_) device_->Unacquire();
  device_.Reset();
  input_.Reset();
}

void kbd::reacquire() {
  const HRESULT hr = device_->Acquire();
  if (hr != DI_OK && hr != S_FALSE) throw std::runtime_error("Could not acquire keyboard");
}

HRESULT kbd::flush() {
  if (!device_) init();
  DWORD count = INFINITE;
  HRESULT hr = device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0);
  if (hr == DI_OK || hr == DI_BUFFEROVERFLOW) return hr;
  reacquire();
  count = INFINITE;
  hr = device_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0);
  if (hr != DI_OK && hr != DI_BUFFEROVERFLOW) throw std::runtime_error("Could not get keyboard device data");
  return hr;
}

int kbd::nextkey() {
  if (!device_) init();
  for (;;) {
    DIDEVICEOBJECTDATA event = {};
    DWORD count = 1;
    HRESULT hr = device_->GetDeviceData(sizeof(event), &event, &count, 0);
    // An overflow is read again too: the event it came with is dropped
    // and the reads after it give the rest of the buffer.
    if (hr != DI_OK) {
      reacquire();
      count = 1;
      hr = device_->GetDeviceData(sizeof(event), &event, &count, 0);
      if (hr != DI_OK) throw std::runtime_error("Could not get keyboard device data");
    }
    if (count == 0) return -1;
    if (event.dwData & 0x80) return static_cast<int>(event.dwOfs);
  }
}
