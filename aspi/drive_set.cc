#include "aspi/drive_set.h"

#include <cstdlib>

#include "aspi/diagnostics.h"
#include "aspi/drive_config.h"
#include "aspi/sg_device.h"
#include "aspi/virtual_disk.h"
#include "aspi/virtual_recorder.h"

namespace aspi {

std::vector<std::unique_ptr<Drive>> make_drives() {
  std::vector<std::unique_ptr<Drive>> drives;
  const char* listed = std::getenv("ORTOLAN_DRIVES");
  if (listed == nullptr) {
    for (const std::string& device : scan_cd_devices()) {
      std::string error;
      if (auto drive = SgDevice::open(device, &error)) drives.push_back(std::move(drive));
      if (drives.size() == kMaxDrives) break;
    }
    return drives;
  }
  DriveList list = parse_drive_list(listed);
  for (const std::string& problem : list.problems) report(problem);
  for (const DriveConfig& config : list.drives) {
    if (const auto* sg = std::get_if<SgDriveConfig>(&config)) {
      std::string error;
      if (auto drive = SgDevice::open(sg->device, &error)) {
        drives.push_back(std::move(drive));
      } else {
        report("ORTOLAN_DRIVES entry 'sg:" + sg->device + "' skipped: " + error);
      }
      continue;
    }
    const auto& virtual_drive = std::get<VirtualDriveConfig>(config);
    if (virtual_drive.kind == VirtualKind::kDisk) {
      drives.push_back(std::make_unique<VirtualDisk>());
    } else {
      drives.push_back(std::make_unique<VirtualRecorder>(virtual_drive));
    }
  }
  return drives;
}

}  // namespace aspi
