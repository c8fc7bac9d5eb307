/*
 * Turns DirectInput scan codes into SendInput keyboard events, and collects a kbd reader's keys
 * until the sentinel arrives or a deadline passes.
 */
#include "KeyFeeder.h"

#include "kbd.h"

namespace KeyFeeder {

namespace {

void Send(int scan, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = WORD(scan & 0x7F);
  // Bit 0x80 picks the extended flag: 0xC8 goes out as scan 0x48 with KEYEVENTF_EXTENDEDKEY.
  input.ki.dwFlags = KEYEVENTF_SCANCODE | (scan & 0x80 ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
  SendInput(1, &input, sizeof(input));
}

}  // namespace

void Down(int scan) { Send(scan, false); }
void Up(int scan) { Send(scan, true); }

void Tap(int scan) {
  Down(scan);
  Up(scan);
}

std::vector<int> ReadUntilSentinel(kbd& reader, DWORD deadlineMs) {
  std::vector<int> keys;
  const ULONGLONG end = GetTickCount64() + deadlineMs;
  for (;;) {
    const int key = reader.nextkey();
    if (key == kSentinel) return keys;
    if (key >= 0) {
      keys.push_back(key);
      continue;
    }
    // The deadline is checked only when no key is waiting.
    if (GetTickCount64() > end) {
      keys.push_back(-1);
      return keys;
    }
    Sleep(5);
  }
}

}  // namespace KeyFeeder
