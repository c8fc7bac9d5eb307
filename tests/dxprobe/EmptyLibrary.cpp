// A library that loads and does nothing: stands in for a media library
// that is present.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
