#pragma once

// The test side of the stand-in dinput8.dll. The controllers it lists come
// from the environment variable STIMGATE_FAKE_JOYSTICKS, read when
// DirectInput8Create runs: entries "product name,axes,buttons" separated by
// ";", axes the letters of the axes it has (X, Y, Z), e.g.
// "Pad One,XY,12;Wheel,X,4". The functions below are found with
// GetProcAddress on the loaded dinput8.dll.

#include <windows.h>

extern "C" {
// Sets what controller `index` reports from now on: axes x and y, and the
// pressed buttons as a mask (bit i is button i).
typedef void(__cdecl* FakeJoystickSetFn)(int index, LONG x, LONG y, DWORD buttons);
// How many axes of controller `index` were given the range -10000 to 10000.
typedef int(__cdecl* FakeJoystickRangedAxesFn)(int index);
}
