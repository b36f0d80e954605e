// A SCSI layer that exports its support query but not the request entry point: the
// plug-in must treat it as missing.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo(void) {
  return 0x0101;  // ready, one adapter
}
