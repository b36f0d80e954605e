// Systems without the Linux kernel's SCSI target: serve-drive says so.
#include <iostream>

#include "host/scsi/serve_drive.h"

namespace host {

std::vector<std::string> serve_drive_obstacles(const std::string&, bool) {
  return {"needs the Linux kernel's SCSI target (configfs, TCM-User, loopback)"};
}

int run_serve_drive(std::ostream&, std::ostream& err, const std::string&) {
  err << "serve-drive: " << serve_drive_obstacles("", false).front() << "\n";
  return 1;
}

}  // namespace host
