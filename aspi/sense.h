// Sense data: why a drive refused a command (sense key, additional sense code and its
// qualifier), the refusals this layer's drives give, and the fixed format they travel in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace aspi {

struct Sense {
  uint8_t key;
  uint8_t asc;
  uint8_t ascq;
  friend bool operator==(const Sense&, const Sense&) = default;
};

namespace sense {
constexpr Sense kNoSense{0x0, 0x00, 0x00};
constexpr Sense kNotReady{0x2, 0x04, 0x00};              // logical unit not ready
constexpr Sense kLongWriteInProgress{0x2, 0x04, 0x08};
constexpr Sense kMediumNotPresent{0x2, 0x3A, 0x00};
constexpr Sense kMediumNotPresentTrayOpen{0x2, 0x3A, 0x02};
constexpr Sense kMediumMayHaveChanged{0x6, 0x28, 0x00};  // not ready to ready change
constexpr Sense kWriteError{0x3, 0x0C, 0x00};
constexpr Sense kWriteProtected{0x7, 0x27, 0x00};
constexpr Sense kSpaceAllocationFailed{0x7, 0x27, 0x07};  // the backing space ran out
constexpr Sense kLossOfStreaming{0x3, 0x0C, 0x09};       // buffer underrun while recording
constexpr Sense kUnrecoveredReadError{0x3, 0x11, 0x00};
constexpr Sense kMediumFormatCorrupted{0x3, 0x31, 0x00};
constexpr Sense kInternalTargetFailure{0x4, 0x44, 0x00};
constexpr Sense kParameterListLengthError{0x5, 0x1A, 0x00};
constexpr Sense kInvalidOperationCode{0x5, 0x20, 0x00};
constexpr Sense kLbaOutOfRange{0x5, 0x21, 0x00};
constexpr Sense kInvalidAddressForWrite{0x5, 0x21, 0x02};
constexpr Sense kInvalidFieldInCdb{0x5, 0x24, 0x00};
constexpr Sense kInvalidFieldInParameterList{0x5, 0x26, 0x00};
constexpr Sense kCommandSequenceError{0x5, 0x2C, 0x00};
constexpr Sense kCannotFormatIncompatibleMedium{0x5, 0x30, 0x06};
constexpr Sense kMediumRemovalPrevented{0x5, 0x53, 0x02};
constexpr Sense kSavingParametersNotSupported{0x5, 0x39, 0x00};
constexpr Sense kIllegalModeForThisTrack{0x5, 0x64, 0x00};
constexpr Sense kNoMoreTrackReservations{0x5, 0x72, 0x05};  // no track number left for a new track
}  // namespace sense

// Bytes of fixed-format sense data: response code 0x70, the key in byte 2, additional
// length 10 in byte 7, ASC in byte 12, ASCQ in byte 13.
constexpr size_t kFixedSenseLength = 18;

// `s` in fixed format.
std::array<uint8_t, kFixedSenseLength> fixed_sense(Sense s);

}  // namespace aspi
