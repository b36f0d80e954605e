// Binding the SCSI layer at start-up, and the fallbacks used when it is missing.
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

// File name of the SCSI layer's library on this system, from the build.
#ifndef ORTOLAN_SCSI_LAYER_FILE
#define ORTOLAN_SCSI_LAYER_FILE "libwnaspi32.so"
#endif
constexpr const char* ASPI_LIBRARY_NAME = ORTOLAN_SCSI_LAYER_FILE;

// Where the SCSI layer is looked for: the path in ORTOLAN_ASPI when that is set, else the
// library beside the plug-in module when it is there, else the bare name for the system's
// search path.
std::string aspi_library_path();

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
