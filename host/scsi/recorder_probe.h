// Listing the CD recorders the SCSI layer offers, as the plug-in will see them: the layer
// is bound the same way (ORTOLAN_ASPI, else libwnaspi32.so beside the plug-in module,
// else the system's search path), each adapter is asked for its number of targets, and
// each target answers an INQUIRY. Devices of peripheral type 5 (CD/DVD) are recorders.
// On request each recorder is also asked what disc it holds (disc_status.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/scsi/disc_status.h"

namespace host {

struct FoundRecorder {
  int adapter = 0;
  int target = 0;
  std::string ident;  // the 28 bytes of vendor, product and revision from the INQUIRY
  std::optional<DiscStatus> disc;  // when asked for and the probe got that far
};

struct RecorderProbe {
  std::string layer;    // what was loaded, or tried last when nothing could be
  bool layer_loaded = false;
  std::string problem;  // why the list may be incomplete; empty when all went well
  std::vector<FoundRecorder> recorders;
};

// The SCSI layer the plug-in in `module_dir` binds: ORTOLAN_ASPI when set, else
// libwnaspi32.so beside the module when it is there, else the bare name for the system's
// search path.
std::string scsi_layer_path(const std::string& module_dir);

// Probes the SCSI layer for the plug-in module in `module_dir`; with `read_discs` each
// recorder's disc is read too. Each request waits for its completion at most
// `timeout_ms`; a request that never completes stops the probe and leaves the layer
// loaded (the layer still owns the request's memory).
RecorderProbe probe_recorders(const std::string& module_dir, int timeout_ms = 10000,
                              bool read_discs = false);

// The same, handing each recorder found (by its number in the list) with a sender of
// commands to it to `use`, while the layer is loaded.
using RecorderUse = std::function<void(size_t index, const ScsiSender& send)>;
RecorderProbe probe_recorders_using(const std::string& module_dir, const RecorderUse& use,
                                    int timeout_ms = 10000, bool read_discs = false);

}  // namespace host
