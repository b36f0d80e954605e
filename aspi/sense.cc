#include "aspi/sense.h"

namespace aspi {

std::array<uint8_t, kFixedSenseLength> fixed_sense(Sense s) {
  std::array<uint8_t, kFixedSenseLength> bytes{};
  bytes[0] = 0x70;  // current error, fixed format
  bytes[2] = s.key & 0x0F;
  bytes[7] = kFixedSenseLength - 8;
  bytes[12] = s.asc;
  bytes[13] = s.ascq;
  return bytes;
}

}  // namespace aspi
