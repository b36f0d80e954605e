// The SCSI layer as the tools that talk to it directly bind it (`scsi`, `serve-drive`): its
// library and its two entry points.
#pragma once

#include <string>

#include "api/aspi.h"
#include "platform/library.h"

namespace host {

class AspiEntryPoints {
 public:
  AspiEntryPoints() = default;
  ~AspiEntryPoints();
  AspiEntryPoints(const AspiEntryPoints&) = delete;
  AspiEntryPoints& operator=(const AspiEntryPoints&) = delete;

  // Loads the layer at `path` and binds both entry points. False, with the reason in *error
  // ("cannot load the SCSI layer PATH", "the SCSI layer PATH lacks its entry points").
  bool load(const std::string& path, std::string* error);

  // Null until load() has bound them.
  GetAspiSupportInfoFn support_info = nullptr;
  SendAspiCommandFn send = nullptr;

 private:
  platform::Library* library_ = nullptr;
};

}  // namespace host
