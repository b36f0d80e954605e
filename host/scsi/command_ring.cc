#include "host/scsi/command_ring.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "api/scsi_bytes.h"
#include "host/scsi/tcmu_layout.h"

namespace host {
namespace {

constexpr uint8_t kCheckCondition = 0x02;
// Hardware error / internal target failure: what the initiator sees when an entry is
// not one the ring can serve.
const std::vector<uint8_t> kInternalFailure = {0x70, 0, 0x04, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x44, 0x00};

template <typename T>
T load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void store(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

// The mailbox's fields that the kernel and this process share, read and written with
// the ordering the protocol needs: the head is read before the entries it covers, the
// tail written after the answers it releases.
uint32_t mailbox_head(uint8_t* base) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base + tcmu_layout.mailbox_cmd_head))
      .load(std::memory_order_acquire);
}
void set_mailbox_tail(uint8_t* base, uint32_t tail) {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base + tcmu_layout.mailbox_cmd_tail))
      .store(tail, std::memory_order_release);
}

}  // namespace

bool CommandRing::valid() const {
  if (size_ < tcmu_layout.mailbox_size) return false;
  const uint32_t offset = load<uint32_t>(base_ + tcmu_layout.mailbox_cmdr_off);
  const uint32_t ring_size = load<uint32_t>(base_ + tcmu_layout.mailbox_cmdr_size);
  return ring_size > 0 && offset >= tcmu_layout.mailbox_size && uint64_t{offset} + ring_size <= size_;
}

size_t CommandRing::serve_pending(const ScsiHandler& handler) {
  const uint32_t offset = load<uint32_t>(base_ + tcmu_layout.mailbox_cmdr_off);
  const uint32_t ring_size = load<uint32_t>(base_ + tcmu_layout.mailbox_cmdr_size);
  uint32_t tail = load<uint32_t>(base_ + tcmu_layout.mailbox_cmd_tail);
  const uint32_t head = mailbox_head(base_);
  size_t taken = 0;
  while (tail != head && tail < ring_size) {
    uint8_t* entry = base_ + offset + tail;
    const uint32_t len_op = load<uint32_t>(entry + tcmu_layout.entry_len_op);
    const uint32_t length = len_op & ~tcmu_layout.op_mask;
    if (length == 0 || length > ring_size) break;  // a damaged ring: serve nothing more
    const uint32_t op = len_op & tcmu_layout.op_mask;
    if (op == tcmu_layout.op_cmd) {
      serve_command(entry, handler);
    } else if (op != tcmu_layout.op_pad) {
      uint8_t& uflags = entry[tcmu_layout.entry_uflags];
      uflags = static_cast<uint8_t>(uflags | tcmu_layout.uflag_unknown_op);
    }
    tail = (tail + length) % ring_size;
    ++taken;
  }
  if (taken > 0) set_mailbox_tail(base_, tail);
  return taken;
}

void CommandRing::serve_command(uint8_t* entry, const ScsiHandler& handler) {
  const uint32_t iov_count = load<uint32_t>(entry + tcmu_layout.req_iov_cnt);
  const uint64_t cdb_offset = load<uint64_t>(entry + tcmu_layout.req_cdb_off);
  const uint8_t* iov_table = entry + tcmu_layout.req_iov;

  // Every buffer and the CDB must lie inside the mapping before anything is touched.
  struct Piece {
    uint64_t offset, length;
  };
  std::vector<Piece> pieces;
  const size_t iovec_size = tcmu_layout.iovec_size;
  bool inside = cdb_offset < size_ && uint64_t{iov_count} * iovec_size < size_;
  size_t total = 0;
  for (uint32_t i = 0; inside && i < iov_count; ++i) {
    // A buffer's address is its offset from the start of the mapping.
    const uint64_t at = load<uint64_t>(iov_table + i * iovec_size + tcmu_layout.iovec_base);
    const uint64_t length = load<uint64_t>(iov_table + i * iovec_size + tcmu_layout.iovec_len);
    inside = at <= size_ && length <= size_ - at;
    pieces.push_back({at, length});
    total += length;
  }
  const size_t cdb_length = inside ? scsi::cdb_length(base_[cdb_offset]) : 0;
  ScsiAnswer answer{kCheckCondition, kInternalFailure};
  if (inside && cdb_offset + std::max<size_t>(cdb_length, 1) <= size_) {
    uint8_t cdb[16] = {};
    const size_t length = cdb_length == 0 ? 1 : cdb_length;
    std::memcpy(cdb, base_ + cdb_offset, length);
    std::vector<uint8_t> data(total);
    size_t at = 0;
    for (const Piece& piece : pieces) {
      std::memcpy(data.data() + at, base_ + piece.offset, piece.length);
      at += piece.length;
    }
    answer = handler(cdb, length, &data);
    data.resize(total);
    at = 0;
    for (const Piece& piece : pieces) {
      std::memcpy(base_ + piece.offset, data.data() + at, piece.length);
      at += piece.length;
    }
  }
  // The answer overwrites the request's fields (they share the entry).
  entry[tcmu_layout.rsp_scsi_status] = answer.status;
  if (answer.status == kCheckCondition) {
    uint8_t* sense = entry + tcmu_layout.rsp_sense_buffer;
    std::memset(sense, 0, tcmu_layout.sense_buffer_size);
    std::memcpy(sense, answer.sense.data(), std::min(answer.sense.size(), tcmu_layout.sense_buffer_size));
  }
}

}  // namespace host
