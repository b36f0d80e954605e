// Binding the SCSI layer at start-up, and the fallbacks used when it is missing.
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

// File name of the SCSI layer's library on the system at hand, as the build sets it:
// libwnaspi32.so on Linux, WNASPI32.DLL (the system's ASPI library) on Windows.
constexpr const char* ASPI_LIBRARY_NAME = ORTOLAN_ASPI_LIBRARY_NAME;

// Where the SCSI layer is looked for: the path in ORTOLAN_ASPI when that is set, else the
// library beside the plug-in module when it is there, else the bare name for the system's
// own search (on Windows the normal DLL search, which finds the system's WNASPI32.DLL).
std::string aspi_library_path();
// The same for a plug-in module in `module_folder` (empty: not known).
std::string aspi_library_path(const std::string& module_folder);

// Loads the SCSI layer into aspi_library and points aspi_support_info and
// aspi_send_command at its entry points. When the library or either entry point is
// missing, shows the start-up warning and points both at the fallbacks; a library that
// loaded stays loaded until release_aspi. Returns true when the real layer is bound.
bool bind_aspi();

// Unloads the SCSI layer (nothing when it did not load).
void release_aspi();

// Fallback for the support query: reads as "ASPI unusable" (status 0, 4 adapters).
uint32_t support_info_stub();

// Fallback for requests: signals an execute request's completion event when it asked for
// one, leaves its status as it was, and returns 4.
uint32_t send_command_stub(void* request);

}  // namespace ortolan
