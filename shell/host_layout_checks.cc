// The records the 32-bit host and ASPI layer share with the plug-in, checked against their
// binary layout when the plug-in is built for the 32-bit host (the checks hold trivially on
// other targets, where only our own host and SCSI layer meet these records), and the
// plug-in's own packed write record.
#include <cstddef>
#include <type_traits>

#include "api/aspi.h"
#include "api/host_api.h"
#include "recorder/write_job.h"
#include "shell/entry_points.h"

namespace {

constexpr bool host_target = sizeof(void*) == 4;

static_assert(!host_target || sizeof(FarDialogItem) == 548, "dialog item: 548 bytes");
static_assert(!host_target || offsetof(FarDialogItem, Selected) == 24, "dialog item: selected");
static_assert(!host_target || offsetof(FarDialogItem, Flags) == 28, "dialog item: flags");
static_assert(!host_target || offsetof(FarDialogItem, Data) == 36, "dialog item: data");

static_assert(!host_target || offsetof(FileFindData, FileName) == 44, "find data: file name");
static_assert(!host_target || offsetof(FileFindData, AlternateFileName) == 304,
              "find data: short name");
static_assert(!host_target || sizeof(FileFindData) == 318, "find data: 318 bytes, no padding");

// Packed to 2 bytes: the item's own fields follow the 318-byte find data without a gap.
static_assert(!host_target || sizeof(PluginPanelItem) == 366, "panel item: 366 bytes");
static_assert(!host_target || offsetof(PluginPanelItem, PackSizeHigh) == 318,
              "panel item: pack size");
static_assert(!host_target || offsetof(PluginPanelItem, Flags) == 326, "panel item: flags");
static_assert(!host_target || offsetof(PluginPanelItem, Description) == 334,
              "panel item: description");
static_assert(!host_target || offsetof(PluginPanelItem, CustomColumnNumber) == 346,
              "panel item: custom column count");
static_assert(!host_target || offsetof(PluginPanelItem, UserData) == 350, "panel item: user data");
static_assert(!host_target || offsetof(PluginPanelItem, Reserved) == 358, "panel item: reserved");

static_assert(!host_target || PANEL_DIR_SIZE == 260, "panel folder: the Windows path limit");
static_assert(!host_target || offsetof(PanelInfo, PanelItems) == 24, "panel info: items");
static_assert(!host_target || offsetof(PanelInfo, SelectedItems) == 32,
              "panel info: selected items");
static_assert(!host_target || offsetof(PanelInfo, CurrentItem) == 40, "panel info: current item");
static_assert(!host_target || offsetof(PanelInfo, CurDir) == 220, "panel info: folder");
static_assert(!host_target || offsetof(PanelInfo, ShortNames) == 480, "panel info: after folder");
static_assert(!host_target || sizeof(PanelInfo) == 496, "panel info: 496 bytes");

// The start-up record: its size, and where the plug-in takes the fields it uses.
static_assert(!host_target || sizeof(PluginStartupInfo) == 336, "start-up record: 336 bytes");
static_assert(offsetof(PluginStartupInfo, StructSize) == 0, "start-up record: its size first");
static_assert(!host_target || offsetof(PluginStartupInfo, ModuleNumber) == 264,
              "start-up record: module number");
static_assert(!host_target || offsetof(PluginStartupInfo, GetMsg) == 268, "start-up: GetMsg");
static_assert(!host_target || offsetof(PluginStartupInfo, Message) == 272, "start-up: Message");
static_assert(!host_target || offsetof(PluginStartupInfo, Dialog) == 276, "start-up: Dialog");
static_assert(!host_target || offsetof(PluginStartupInfo, Control) == 280, "start-up: Control");
static_assert(!host_target || offsetof(PluginStartupInfo, SaveScreen) == 284,
              "start-up record: SaveScreen");
static_assert(!host_target || offsetof(PluginStartupInfo, RestoreScreen) == 288,
              "start-up record: RestoreScreen");
static_assert(!host_target || offsetof(PluginStartupInfo, Viewer) == 292, "start-up: Viewer");
static_assert(!host_target || offsetof(PluginStartupInfo, Editor) == 296, "start-up: Editor");

// The key-bar record: the plain labels and those with Ctrl, Alt and Shift, 12 each.
static_assert(sizeof(KeyBarTitles) == 4 * 12 * sizeof(const char*), "key bar: four rows");
static_assert(offsetof(KeyBarTitles, ShiftTitles) == 3 * 12 * sizeof(const char*),
              "key bar: the Shift labels last");
static_assert(!host_target || sizeof(KeyBarTitles) == 192, "key bar: 192 bytes");

static_assert(!host_target || offsetof(AspiExecuteScsi, data_length) == 12, "request: length");
static_assert(!host_target || offsetof(AspiExecuteScsi, data) == 16, "request: buffer");
static_assert(!host_target || offsetof(AspiExecuteScsi, sense_length) == 20, "request: sense");
static_assert(!host_target || offsetof(AspiExecuteScsi, completion_event) == 24,
              "request: the completion event at byte 24");
static_assert(!host_target || offsetof(AspiExecuteScsi, cdb) == 48, "request: command block");
static_assert(!host_target || offsetof(AspiExecuteScsi, sense_area) == 64, "request: sense area");
static_assert(!host_target || sizeof(AspiExecuteScsi) == 80, "request: 80 bytes");

// Each entry point has exactly the type the host calls it through, calling convention
// included (on the 32-bit host a plain C function would not match).
#define X(name) \
  static_assert(std::is_same_v<decltype(&name), name##Fn>, #name ": the host's type");
PLUGIN_ENTRY_POINT_NAMES
#undef X

// The write record is packed on every target.
using ortolan::WriteJob;
static_assert(offsetof(WriteJob, buf_size) == offsetof(WriteJob, track_number) + 2,
              "write job: the ring size directly after the 16-bit track number");
static_assert(!host_target || offsetof(WriteJob, track_number) == 40, "write job: track");
static_assert(!host_target || offsetof(WriteJob, priority_class) == 46, "write job: priority");
static_assert(!host_target || sizeof(WriteJob) == 86, "write job: 86 bytes");

}  // namespace
