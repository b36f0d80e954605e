// The command ring of a TCM-User device, as the kernel's SCSI target shares it with the
// process that serves the device (linux/target_core_user.h): a mailbox, a ring of command
// entries the kernel appends to, and a data area the entries' buffers point into. The ring
// takes each pending command out, hands its CDB and data to a handler and writes the
// handler's status and sense back into the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace host {

struct ScsiAnswer {
  uint8_t status = 0;           // SCSI status byte: 0x00 GOOD, 0x02 CHECK CONDITION, ...
  std::vector<uint8_t> sense;   // fixed-format sense data, with CHECK CONDITION
};

// Carries out one command. `data` holds the bytes of the command's buffers, gathered in
// order (what the initiator sends, or zeros to read into); whatever the handler leaves in
// it goes back into those buffers.
using ScsiHandler =
    std::function<ScsiAnswer(const uint8_t* cdb, size_t cdb_length, std::vector<uint8_t>* data)>;

class CommandRing {
 public:
  // `shared` is the device's mapped memory (map 0 of its uio device), `size` bytes.
  CommandRing(void* shared, size_t size) : base_(static_cast<uint8_t*>(shared)), size_(size) {}

  // Whether the mailbox describes a ring that lies inside the mapping.
  bool valid() const;

  // Serves every command the kernel has queued since the last call, in order, and moves
  // the ring's tail past them. Returns how many entries were taken (padding included):
  // the caller tells the kernel when this is not 0. Entries of an unknown kind are marked
  // so and skipped; a command whose entry points outside the mapping is answered with
  // CHECK CONDITION (hardware error) without calling the handler.
  size_t serve_pending(const ScsiHandler& handler);

 private:
  void serve_command(uint8_t* entry, const ScsiHandler& handler);

  uint8_t* base_;
  size_t size_;
};

}  // namespace host
