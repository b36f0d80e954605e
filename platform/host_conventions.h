// What the host's plug-in interface takes from the system it runs on: the calling
// convention of the calls between host and plug-in, and the longest path a panel reports.
#pragma once

// The Windows API convention (callee pops its arguments) that the 32-bit Windows host uses
// for every call into a plug-in and for its service functions; 64-bit Windows has a single
// convention, which the compiler then ignores this for. It means nothing elsewhere.
#if defined(_WIN32)
#define ORTOLAN_WINAPI __stdcall
#else
#define ORTOLAN_WINAPI
#endif

// Longest path text, terminator included: the Windows path limit (MAX_PATH), or Linux's
// PATH_MAX.
#if defined(_WIN32)
#define ORTOLAN_PATH_SIZE 260
#else
#define ORTOLAN_PATH_SIZE 4096
#endif
