#include "host/scsi/tcmu_layout.h"

#include <linux/target_core_user.h>

const struct TcmuLayout tcmu_layout = {
    .mailbox_size = sizeof(struct tcmu_mailbox),
    .mailbox_cmdr_off = offsetof(struct tcmu_mailbox, cmdr_off),
    .mailbox_cmdr_size = offsetof(struct tcmu_mailbox, cmdr_size),
    .mailbox_cmd_head = offsetof(struct tcmu_mailbox, cmd_head),
    .mailbox_cmd_tail = offsetof(struct tcmu_mailbox, cmd_tail),
    .entry_len_op = offsetof(struct tcmu_cmd_entry, hdr.len_op),
    .entry_uflags = offsetof(struct tcmu_cmd_entry, hdr.uflags),
    .req_iov_cnt = offsetof(struct tcmu_cmd_entry, req.iov_cnt),
    .req_cdb_off = offsetof(struct tcmu_cmd_entry, req.cdb_off),
    .req_iov = offsetof(struct tcmu_cmd_entry, req.iov),
    .iovec_size = sizeof(struct iovec),
    .iovec_base = offsetof(struct iovec, iov_base),
    .iovec_len = offsetof(struct iovec, iov_len),
    .rsp_scsi_status = offsetof(struct tcmu_cmd_entry, rsp.scsi_status),
    .rsp_sense_buffer = offsetof(struct tcmu_cmd_entry, rsp.sense_buffer),
    .sense_buffer_size = TCMU_SENSE_BUFFERSIZE,
    .op_mask = TCMU_OP_MASK,
    .op_pad = TCMU_OP_PAD,
    .op_cmd = TCMU_OP_CMD,
    .uflag_unknown_op = TCMU_UFLAG_UNKNOWN_OP,
};
