// What the host's plug-in interface takes from the system it runs on: the calling
// convention of the calls between host and plug-in, the packing of the records they
// exchange, and the longest path a panel reports.
#pragma once

// The Windows API convention (callee pops its arguments) that the 32-bit Windows host uses
// for every call into a plug-in and for its service functions; 64-bit Windows has a single
// convention, which the compiler then ignores this for. It means nothing elsewhere.
#if defined(_WIN32)
#define ORTOLAN_WINAPI __stdcall
#else
#define ORTOLAN_WINAPI
#endif

// The Windows host's records are packed to 2 bytes (a 318-byte find-data record is followed
// by the next field without padding). Elsewhere only our own host reads them, and they keep
// their natural alignment, so that no field is ever read at a misaligned address.
#if defined(_WIN32)
#define ORTOLAN_HOST_RECORDS_BEGIN _Pragma("pack(push, 2)")
#define ORTOLAN_HOST_RECORDS_END _Pragma("pack(pop)")
#else
#define ORTOLAN_HOST_RECORDS_BEGIN
#define ORTOLAN_HOST_RECORDS_END
#endif

// Longest path text, terminator included: the Windows path limit (MAX_PATH), or Linux's
// PATH_MAX.
#if defined(_WIN32)
#define ORTOLAN_PATH_SIZE 260
#else
#define ORTOLAN_PATH_SIZE 4096
#endif
