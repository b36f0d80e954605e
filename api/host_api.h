// The host's plug-in interface, as this project declares it: the records the host and a
// plug-in exchange, the host's service functions, the plug-in's exported entry points and
// the constants both sides use. Both the plug-in (shell/, tree/, write/ ...) and the host
// (host/) are built against this header and meet nowhere else.
//
// Field meanings are the host's. On Windows the records are packed to 2 bytes, as the host
// lays them out; built for 32-bit Windows they match the host's binary layout (checked in
// shell/host_layout_checks.cc). Elsewhere pointers are wider and the records naturally
// aligned, which no caller relies on. Fields are read and written by value: no reference or
// pointer to a field wider than 2 bytes, which could be misaligned on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/host_conventions.h"

ORTOLAN_HOST_RECORDS_BEGIN
extern "C" {

// ---------------------------------------------------------------------------------------
// Handles

// A panel instance handle as the plug-in hands it to the host: a small integer (1 or 2)
// carried in a pointer, or PANEL_NONE when no panel was opened.
typedef void* PanelHandle;
#define PANEL_NONE ((PanelHandle)(intptr_t)-1)
// The handle that names the active panel in Control calls.
#define PANEL_ACTIVE ((PanelHandle)(intptr_t)-1)

// A saved screen region, returned by SaveScreen and spent by RestoreScreen.
typedef void* ScreenHandle;

// ---------------------------------------------------------------------------------------
// Dialog items

enum DialogItemType {
  ITEM_TEXT = 0,
  ITEM_SINGLE_BOX = 2,
  ITEM_DOUBLE_BOX = 3,
  ITEM_EDIT = 4,
  ITEM_FIXED_EDIT = 6,
  ITEM_BUTTON = 7,
  ITEM_CHECK_BOX = 8,
  ITEM_RADIO_BUTTON = 9,
};

enum DialogItemFlags {
  ITEM_FLAG_GROUP = 0x400,        // first radio button of a group
  ITEM_FLAG_LEFT_TITLE = 0x800,     // box title left-aligned
  ITEM_FLAG_SEPARATOR = 0x10000,  // text item drawn as a separator line across the box
};

#define DIALOG_DATA_SIZE 512

struct FarDialogItem {
  int Type;
  int X1, Y1, X2, Y2;
  int Focus;  // 1 = initial focus
  // Check box / radio state (0 or 1). For a fixed-width edit field it may instead hold a
  // mask text; the two uses never meet in one item.
  union {
    intptr_t Selected;
    const char* Mask;
  };
  unsigned Flags;
  int DefaultButton;  // 1 = default button
  char Data[DIALOG_DATA_SIZE];  // zero-terminated caption, or an edit field's contents
};

// ---------------------------------------------------------------------------------------
// Panel items

enum FileAttributes : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
};

// A point in time as 100-nanosecond intervals since 1601-01-01 UTC, split in two halves.
struct FileTime {
  uint32_t LowDateTime;
  uint32_t HighDateTime;
};

// Longest file name a panel item carries, terminator included. Every name the local file
// system can hold fits (its names are at most 255 bytes).
#define PANEL_NAME_SIZE 260

struct FileFindData {
  uint32_t FileAttributes;
  FileTime CreationTime;
  FileTime LastAccessTime;
  FileTime LastWriteTime;
  uint32_t FileSizeHigh;
  uint32_t FileSizeLow;
  uint32_t Reserved0;
  uint32_t Reserved1;
  char FileName[PANEL_NAME_SIZE];
  char AlternateFileName[14];
};

enum PanelItemFlags : uint32_t {
  PANEL_ITEM_SELECTED = 0x40000000,
};

struct PluginPanelItem {
  FileFindData FindData;
  uint32_t PackSizeHigh;
  uint32_t PackSize;
  uint32_t Flags;  // PANEL_ITEM_SELECTED: keep the item selected in its panel
  uint32_t NumberOfLinks;
  const char* Description;
  const char* Owner;
  const char** CustomColumnData;
  int CustomColumnNumber;
  intptr_t UserData;
  uint32_t CRC32;
  intptr_t Reserved[2];
};

// ---------------------------------------------------------------------------------------
// Panel information (Control commands CONTROL_GET_PANEL_INFO / CONTROL_GET_OTHER_PANEL_INFO)

// Longest folder text a panel reports, terminator included: the system's path limit.
#define PANEL_DIR_SIZE ORTOLAN_PATH_SIZE

struct PanelInfo {
  int PanelType;
  int Plugin;  // 1 when the panel belongs to a plug-in
  int PanelRect[4];
  PluginPanelItem* PanelItems;
  int ItemsNumber;
  PluginPanelItem* SelectedItems;
  int SelectedItemsNumber;
  int CurrentItem;
  int TopPanelItem;
  int Visible;
  int Focus;
  int ViewMode;
  char ColumnTypes[80];
  char ColumnWidths[80];
  char CurDir[PANEL_DIR_SIZE];
  int ShortNames;
  int SortMode;
  uint32_t Flags;
  intptr_t Reserved;
};

enum ControlCommand {
  CONTROL_GET_PANEL_INFO = 1,
  CONTROL_GET_OTHER_PANEL_INFO = 2,
  CONTROL_UPDATE_PANEL = 3,
  CONTROL_UPDATE_OTHER_PANEL = 4,
  CONTROL_REDRAW_PANEL = 5,
  CONTROL_REDRAW_OTHER_PANEL = 6,
  CONTROL_SET_OTHER_PANEL_DIR = 7,
};

// ---------------------------------------------------------------------------------------
// Records the plug-in fills for the host

// Labels of the key bar: 12 function keys, plain and with Ctrl, Alt or Shift. A null
// label keeps the host's own; an empty text shows no label.
struct KeyBarTitles {
  const char* Titles[12];
  const char* CtrlTitles[12];
  const char* AltTitles[12];
  const char* ShiftTitles[12];
};

struct PluginInfo {
  int StructSize;
  uint32_t Flags;
  const char* const* DiskMenuStrings;
  const int* DiskMenuNumbers;
  int DiskMenuStringsNumber;
  const char* const* PluginMenuStrings;
  int PluginMenuStringsNumber;
  const char* const* PluginConfigStrings;
  int PluginConfigStringsNumber;
  const char* CommandPrefix;
};

enum OpenPluginInfoFlags : uint32_t {
  PANEL_USE_FILTER = 0x1,
  PANEL_USE_SORT_GROUPS = 0x2,
  PANEL_USE_HIGHLIGHTING = 0x4,
  PANEL_FIND_FOLDERS = 0x200,
};

struct InfoPanelLine {
  char Text[80];
  char Data[80];
  int Separator;
};

struct OpenPluginInfo {
  int StructSize;
  uint32_t Flags;
  const char* HostFile;
  const char* CurDir;
  const char* Format;
  const char* PanelTitle;
  const InfoPanelLine* InfoLines;
  int InfoLinesNumber;
  const char* const* DescrFiles;
  int DescrFilesNumber;
  const void* PanelModesArray;
  int PanelModesNumber;
  int StartPanelMode;
  int StartSortMode;
  int StartSortOrder;
  const KeyBarTitles* KeyBar;
  const char* ShortcutData;
};

// ---------------------------------------------------------------------------------------
// Host services

enum MessageFlags : unsigned {
  MESSAGE_WARNING = 0x1,        // warning colours
  MESSAGE_LOWER = 0x8,           // box placed lower on the screen
  MESSAGE_LEFT_ALIGN = 0x10,     // lines left-aligned
};

// A message line holding only this byte is drawn as a separator.
#define MESSAGE_SEPARATOR "\x01"

enum ViewerFlags : unsigned { VIEWER_NON_MODAL = 0x1 };

enum OperationModes : int {
  OP_MODE_SILENT = 0x1,  // never ask, never show a failure
  OP_MODE_FIND = 0x2,    // called from a file search
};

enum OpenFrom : int { OPEN_FROM_DISK_MENU = 0, OPEN_FROM_PLUGINS_MENU = 1 };

// The host's service functions and the plug-in's entry points use the Windows API calling
// convention on the 32-bit host (ORTOLAN_WINAPI); functions assigned to these pointers, or
// exported under these types, are declared with it.
typedef const char* (ORTOLAN_WINAPI* GetMsgFn)(intptr_t module_number, int msg_id);
// Returns the index of the button chosen (0 = first), -1 for Esc. With 0 buttons the box
// stays drawn and the call returns at once.
typedef int (ORTOLAN_WINAPI* MessageFn)(intptr_t module_number, unsigned flags,
                                        const char* help_topic, const char* const* lines,
                                        int line_count, int button_count);
// X1/Y1 of -1 centre the dialog; X2/Y2 are then its width and height. Returns the index
// of the item that closed the dialog, -1 for Esc; items are updated in place.
typedef int (ORTOLAN_WINAPI* DialogFn)(intptr_t module_number, int x1, int y1, int x2, int y2,
                                       const char* help_topic, FarDialogItem* items,
                                       int item_count);
typedef int (ORTOLAN_WINAPI* ControlFn)(PanelHandle panel, int command, void* param);
typedef ScreenHandle (ORTOLAN_WINAPI* SaveScreenFn)(int x1, int y1, int x2, int y2);
typedef void (ORTOLAN_WINAPI* RestoreScreenFn)(ScreenHandle screen);
typedef int (ORTOLAN_WINAPI* ViewerFn)(const char* path, const char* title, int x1, int y1,
                                       int x2, int y2, unsigned flags);
typedef int (ORTOLAN_WINAPI* EditorFn)(const char* path, const char* title, int x1, int y1,
                                       int x2, int y2, unsigned flags, int start_line,
                                       int start_char);

struct PluginStartupInfo {
  int StructSize;                   // bytes of this record the host filled in
  char ModuleName[PANEL_DIR_SIZE];  // path of the plug-in module
  intptr_t ModuleNumber;            // the host's number for this plug-in; first argument of the
                                    // GetMsg, Message and Dialog services
  GetMsgFn GetMsg;
  MessageFn Message;
  DialogFn Dialog;
  ControlFn Control;
  SaveScreenFn SaveScreen;
  RestoreScreenFn RestoreScreen;
  ViewerFn Viewer;
  EditorFn Editor;
  // The host's further services, which the plug-in does not call: on the 32-bit host the
  // record is 336 bytes.
  void* Reserved[9];
};

// ---------------------------------------------------------------------------------------
// Key codes seen by ProcessKey: virtual-key codes; letters are their upper-case ASCII code.

enum KeyCodes : int {
  KEY_ENTER = 0x0D,
  KEY_ESC = 0x1B,
  KEY_F1 = 0x70,
  KEY_F2 = 0x71,
  KEY_F3 = 0x72,
  KEY_F4 = 0x73,
  KEY_F5 = 0x74,
  KEY_F6 = 0x75,
  KEY_F7 = 0x76,
  KEY_F8 = 0x77,
};

enum ControlState : unsigned {
  KEY_STATE_CTRL = 0x1,
  KEY_STATE_ALT = 0x2,
  KEY_STATE_SHIFT = 0x4,
};

// ---------------------------------------------------------------------------------------
// The plug-in's exported entry points. A plug-in exports any subset; the host treats a
// missing one as "not handled".

#define PLUGIN_ENTRY_POINT_NAMES                                                          \
  X(SetStartupInfo) X(GetPluginInfo) X(OpenPlugin) X(ClosePlugin) X(Configure) X(ExitFAR) \
  X(GetFindData) X(FreeFindData) X(SetDirectory) X(GetOpenPluginInfo) X(MakeDirectory)    \
  X(PutFiles) X(DeleteFiles) X(ProcessKey)

typedef void (ORTOLAN_WINAPI* SetStartupInfoFn)(const PluginStartupInfo* info);
typedef void (ORTOLAN_WINAPI* GetPluginInfoFn)(PluginInfo* info);
// Returns a panel instance handle, or PANEL_NONE.
typedef PanelHandle (ORTOLAN_WINAPI* OpenPluginFn)(int open_from, intptr_t item);
typedef void (ORTOLAN_WINAPI* ClosePluginFn)(PanelHandle panel);
typedef int (ORTOLAN_WINAPI* ConfigureFn)(int item);
typedef void (ORTOLAN_WINAPI* ExitFARFn)(void);
typedef int (ORTOLAN_WINAPI* GetFindDataFn)(PanelHandle panel, PluginPanelItem** items,
                                            int* item_count, int op_mode);
typedef void (ORTOLAN_WINAPI* FreeFindDataFn)(PanelHandle panel, PluginPanelItem* items,
                                              int item_count);
typedef int (ORTOLAN_WINAPI* SetDirectoryFn)(PanelHandle panel, const char* dir, int op_mode);
typedef void (ORTOLAN_WINAPI* GetOpenPluginInfoFn)(PanelHandle panel, OpenPluginInfo* info);
// name is a buffer of at least MAKE_DIRECTORY_NAME_SIZE bytes, in and out.
typedef int (ORTOLAN_WINAPI* MakeDirectoryFn)(PanelHandle panel, char* name, int op_mode);
typedef int (ORTOLAN_WINAPI* PutFilesFn)(PanelHandle panel, PluginPanelItem* items,
                                         int item_count, int move, int op_mode);
typedef int (ORTOLAN_WINAPI* DeleteFilesFn)(PanelHandle panel, PluginPanelItem* items,
                                            int item_count, int op_mode);
typedef int (ORTOLAN_WINAPI* ProcessKeyFn)(PanelHandle panel, int key, unsigned control_state);

#define MAKE_DIRECTORY_NAME_SIZE 512

}  // extern "C"
ORTOLAN_HOST_RECORDS_END
