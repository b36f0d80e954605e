// A drive that is not a CD drive: it answers INQUIRY as a direct-access device (type 0)
// and TEST UNIT READY as ready, and refuses everything else. It exists so that tests can
// show that drive discovery passes over devices of other types.
#pragma once

#include "aspi/drive.h"

namespace aspi {

class VirtualDisk : public Drive {
 public:
  ScsiOutcome execute(const ScsiRequest& request) override;
};

}  // namespace aspi
