// The write parameters mode page (page 5) a recorder is given with MODE SELECT(10): what
// the virtual recorder supports of it, and the checks that refuse the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "aspi/disc_state.h"
#include "aspi/sense.h"

namespace aspi {

struct WriteParameters {
  uint8_t write_type;       // 1: track at once, the only type supported
  bool test_write;          // simulate: record nothing
  bool buffer_underrun_free;  // BUFE: an empty buffer pauses recording instead of failing it
  uint8_t multisession;     // 0 or 1: no next session; 3: a next session is allowed
  uint8_t track_mode;       // control nibble of a data track recorded uninterrupted (4 or 6)
  uint8_t data_block_type;  // 8: Mode 1; 10: Mode 2 Form 1 (2048 user bytes each); 0-3: raw audio
  uint8_t session_format;   // 0x00 CD-ROM, 0x20 CD-ROM XA
  friend bool operator==(const WriteParameters&, const WriteParameters&) = default;

  bool next_session_allowed() const { return multisession == 3; }
  bool audio() const { return data_block_type <= 3; }
  DataMode data_mode() const { return data_block_type == 10 ? DataMode::kMode2Form1 : DataMode::kMode1; }
};

struct ModeSelectResult {
  std::optional<Sense> refusal;                    // set when the list is refused as a whole
  std::optional<WriteParameters> write_parameters; // page 5 when the list held it
};

// Checks a MODE SELECT(10) parameter list of `length` bytes: the 8-byte header, any block
// descriptors, then mode pages. Only page 5 is known; anything the drive does not support
// refuses the whole list (nothing changes then).
ModeSelectResult parse_mode_select_list(const uint8_t* list, size_t length);

}  // namespace aspi
