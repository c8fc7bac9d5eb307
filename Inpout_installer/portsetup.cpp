// portsetup: run once with administrator rights (its manifest asks for
// them) so that the InpOut32 library can install and open its port driver,
// and tell the user whether the driver is open. The library does the
// installing when it opens the driver elevated; this program writes nothing
// itself.
#include <cstdio>
#include <cwchar>

#include "PortDriver.h"

namespace {

void Report()
{
    // %ls: mingw's C99 wprintf reads %s as a narrow text.
    std::wprintf(L"%ls", PortDriverOpen() ? L"The Inpout32 driver is installed.\n"
                                          : L"The Inpout32 driver is not installed.\n");
}

} // namespace

int wmain(int, wchar_t**)
{
    // Each line reports its own check: the first open may be the one that
    // installs the driver.
    Report();
    Report();
    std::fflush(stdout);
    return 0;
}
