#include "aspi/drive_set.h"

#include "aspi/diagnostics.h"
#include "aspi/drive_config.h"
#include "aspi/pass_through.h"
#include "aspi/virtual_disk.h"
#include "aspi/virtual_recorder.h"
#include "platform/library.h"

namespace aspi {

std::vector<std::unique_ptr<Drive>> make_drives() {
  std::vector<std::unique_ptr<Drive>> drives;
  bool listed = false;
  const std::string entries = platform::environment("ORTOLAN_DRIVES", &listed);
  if (!listed) {
    for (const std::string& device : find_pass_through_drives()) {
      std::string error;
      if (auto drive = open_pass_through_drive(device, &error)) drives.push_back(std::move(drive));
      if (drives.size() == kMaxDrives) break;
    }
    return drives;
  }
  DriveList list = parse_drive_list(entries);
  for (const std::string& problem : list.problems) report(problem);
  for (const DriveConfig& config : list.drives) {
    if (const auto* sg = std::get_if<SgDriveConfig>(&config)) {
      std::string error;
      if (auto drive = open_pass_through_drive(sg->device, &error)) {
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
