// The records the 32-bit host and ASPI layer share with the plug-in, checked against their
// binary layout when the plug-in is built for the 32-bit host (the checks hold trivially on
// other targets, where only our own host and SCSI layer meet these records).
#include <cstddef>

#include "api/aspi.h"
#include "api/host_api.h"

namespace {

constexpr bool host_target = sizeof(void*) == 4;

static_assert(!host_target || sizeof(FarDialogItem) == 548, "dialog item: 548 bytes");
static_assert(!host_target || offsetof(FarDialogItem, Selected) == 24, "dialog item: selected");
static_assert(!host_target || offsetof(FarDialogItem, Flags) == 28, "dialog item: flags");
static_assert(!host_target || offsetof(FarDialogItem, Data) == 36, "dialog item: data");

static_assert(!host_target || offsetof(FileFindData, FileName) == 44, "find data: file name");
static_assert(!host_target || offsetof(FileFindData, AlternateFileName) == 304,
              "find data: short name");

static_assert(!host_target || offsetof(AspiExecuteScsi, data_length) == 12, "request: length");
static_assert(!host_target || offsetof(AspiExecuteScsi, data) == 16, "request: buffer");
static_assert(!host_target || offsetof(AspiExecuteScsi, sense_length) == 20, "request: sense");
static_assert(!host_target || offsetof(AspiExecuteScsi, completion_event) == 24,
              "request: the completion event at byte 24");
static_assert(!host_target || offsetof(AspiExecuteScsi, cdb) == 48, "request: command block");
static_assert(!host_target || offsetof(AspiExecuteScsi, sense_area) == 64, "request: sense area");
static_assert(!host_target || sizeof(AspiExecuteScsi) == 80, "request: 80 bytes");

}  // namespace
