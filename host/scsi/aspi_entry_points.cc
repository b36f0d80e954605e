/*
 * Opens the SCSI layer's library and looks up its two entry points by name; the object keeps the
 * library open until it is destroyed, so neither pointer may be called after that.
 */
#include "host/scsi/aspi_entry_points.h"

namespace host {

AspiEntryPoints::~AspiEntryPoints() { platform::library_close(library_); }

bool AspiEntryPoints::load(const std::string& path, std::string* error) {
  library_ = platform::library_open(path.c_str());
  if (library_ == nullptr) {
    *error = "cannot load the SCSI layer " + path;
    return false;
  }
  support_info = reinterpret_cast<GetAspiSupportInfoFn>(
      platform::library_symbol(library_, ASPI_SUPPORT_INFO_NAME));
  send = reinterpret_cast<SendAspiCommandFn>(
      platform::library_symbol(library_, ASPI_SEND_COMMAND_NAME));
  if (support_info == nullptr || send == nullptr) {
    *error = "the SCSI layer " + path + " lacks its entry points";
    return false;
  }
  return true;
}

}  // namespace host
