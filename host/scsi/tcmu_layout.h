// Where the kernel's TCM-User ring keeps its fields, taken from linux/target_core_user.h
// by a C translation unit (the header is C and does not compile as C++).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TcmuLayout {
  size_t mailbox_size;
  size_t mailbox_cmdr_off, mailbox_cmdr_size, mailbox_cmd_head, mailbox_cmd_tail;
  size_t entry_len_op, entry_uflags;
  size_t req_iov_cnt, req_cdb_off, req_iov;
  size_t iovec_size, iovec_base, iovec_len;
  size_t rsp_scsi_status, rsp_sense_buffer, sense_buffer_size;
  uint32_t op_mask, op_pad, op_cmd;
  uint8_t uflag_unknown_op;
};

extern const struct TcmuLayout tcmu_layout;

#ifdef __cplusplus
}
#endif
