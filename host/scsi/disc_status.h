// What disc a recorder holds, as `info` shows it: none, blank, appendable or closed,
// whether it can be erased, its sessions, its free blocks and the pair a multi-session
// image is built from (the last complete session's start and the next writable address).
// Read with TEST UNIT READY, READ DISC INFORMATION, READ TRACK INFORMATION for each track
// and READ TOC (multi-session information): the MMC commands every recording program
// sends, so a real drive is read as a virtual one is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// How one command ended.
struct ScsiReply {
  bool completed = false;  // the drive carried it out; else refused (sense) or not sent
  bool answered = true;    // false: no answer in time; send nothing more to the drive
  uint8_t sense_key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  std::vector<uint8_t> data;  // what it read, `data_in` bytes
};

// Sends `cdb` to the drive, reading `data_in` bytes (none when 0).
using ScsiSender = std::function<ScsiReply(const std::vector<uint8_t>& cdb, size_t data_in)>;

struct DiscSession {
  uint32_t number = 0;
  uint32_t start = 0;   // its first track's first block
  uint32_t blocks = 0;  // from its start to the end of its last recorded block
  bool complete = true;
  friend bool operator==(const DiscSession&, const DiscSession&) = default;
};

struct DiscStatus {
  enum Kind { kUnknown, kNone, kBlank, kAppendable, kClosed };
  Kind kind = kUnknown;
  std::string problem;  // kUnknown: why the disc could not be told
  bool erasable = false;
  std::vector<DiscSession> sessions;  // those holding recorded blocks, in order
  uint32_t free_blocks = 0;
  // The last session is still open and holds recorded blocks: a burn that was cut off
  // before it closed the session (readers do not see that session).
  bool interrupted = false;
  // What a multi-session image needs (what `wodim -msinfo` prints): the start of the last
  // complete session and the next writable address. Only on an appendable disc with a
  // complete session.
  std::optional<uint32_t> last_session_start;
  std::optional<uint32_t> next_writable_address;
};

// Asks the drive behind `send` about its disc.
DiscStatus read_disc_status(const ScsiSender& send);

// The lines `info` prints of `status`, without indentation; the first starts "disc: ".
std::vector<std::string> describe_disc_status(const DiscStatus& status);

}  // namespace host
