#pragma once
// Feeds key presses to the desktop with SendInput, by DirectInput scan code
// (codes from 0x80 are the extended keys, sent as their low seven bits with
// the extended flag). They reach every process on the Wine desktop, so the
// tests that feed keys hold the "input" lock; and they reach DirectInput a
// little later, so a fed sequence ends with the sentinel key, which a
// reader waits for.
#include <windows.h>

#include <vector>

class kbd;

namespace KeyFeeder {

constexpr int kSentinel = 0x58;  // F12

void Down(int scan);
void Up(int scan);
void Tap(int scan);

// Reads key presses until the sentinel's comes (it is not returned), or the
// deadline passes (then the returned keys end with -1).
std::vector<int> ReadUntilSentinel(kbd& reader, DWORD deadlineMs);

}  // namespace KeyFeeder
