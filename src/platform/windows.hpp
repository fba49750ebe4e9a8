// <windows.h> for the Windows units of this layer only: nothing outside
// platform/ includes it, so its macros (CREATE_NO_WINDOW, min, max…) never
// meet the rest of the program.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
