// Systems without the SCSI generic driver: "sg:" entries are refused with the reason, and
// without ORTOLAN_DRIVES there are no drives (the system's own ASPI library serves the
// real ones).
#include "aspi/pass_through.h"

namespace aspi {

std::unique_ptr<Drive> open_pass_through_drive(const std::string& /*device*/, std::string* error) {
  *error = "SCSI generic devices exist on Linux only; this library serves virtual:cdr:PATH, "
           "virtual:cdrw:PATH and virtual:disk:PATH drives here";
  return nullptr;
}

std::vector<std::string> find_pass_through_drives() { return {}; }

}  // namespace aspi
