#pragma once
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>
#include <wrl/client.h>

// The keyboard as the script reads it: DirectInput 8's system keyboard with
// an event buffer of 256 key events, read one key press at a time. One per
// gateway module; used on MATLAB's thread only.
class kbd {
public:
  kbd() = default;
  kbd(const kbd&) = delete;
  kbd& operator=(const kbd&) = delete;
  ~kbd() { release(); }

  // Opens the keyboard (a live reader lets go of its device first) and
  // returns the result of sizing its event buffer.
  HRESULT init();
  // Lets go of the device and of DirectInput; nothing when there is none.
  void release();
  // Drops every buffered event; opens the keyboard first when needed.
  HRESULT flush();
  // The scan code of the next buffered key press (key releases are
  // skipped), or -1 when none is buffered; opens the keyboard first when
  // needed.
  int nextkey();

  bool initialized() const { return device_ != nullptr; }

  static constexpr DWORD kBufferedEvents = 256;

private:
  // Acquires the device after a read that failed (not acquired yet, or the
  // keyboard was taken away) so the caller can read once more.
  void reacquire();

  Microsoft::WRL::ComPtr<IDirectInput8W> input_;
  Microsoft::WRL::ComPtr<IDirectInputDevice8W> device_;
};
