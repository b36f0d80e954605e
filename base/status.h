// Status codes, the global last status and the particulars of the last failure.
//
// Every operation of the tree, the image builder and the settings store returns a status
// (0 is success) and also leaves it in last_status. A status is also the number of the
// language-file message that describes it.
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

enum StatusCode : int32_t {
  STATUS_OK = 0,
  STATUS_NO_NAME = 1,             // a required name or path was not given
  STATUS_TREE_EXISTS = 2,
  STATUS_NO_TREE = 3,
  STATUS_NO_MEMORY = 4,
  STATUS_SOURCE_UNREADABLE = 5,   // a local file or folder cannot be found or opened
  STATUS_NOT_FOUND = 6,           // a path or entry of the layout was not found
  STATUS_NAME_TAKEN = 7,
  STATUS_NAME_TOO_LONG = 8,
  STATUS_MOVE_UNSUPPORTED = 9,
  STATUS_WRITE_FAILED = 10,
  STATUS_READ_FAILED = 11,
  STATUS_TOC_UNREADABLE = 12,
  STATUS_NO_ISO_VOLUME = 13,
  STATUS_TOO_DEEP = 14,
  STATUS_PATH_TOO_LONG = 15,
  STATUS_BAD_CHARACTER = 16,
  STATUS_NO_ASPI = 17,
  STATUS_CANCELLED = 18,
  // Beyond the classic catalogue (message numbers above 100):
  STATUS_IMAGE_TOO_LARGE = 101,   // the layout needs more sectors than a volume can number
  STATUS_SOURCE_CHANGED = 102,    // written, but source files changed while they were read
  STATUS_TOO_MANY_FOLDERS = 106,  // more folders than a path table can number (65,535)
  STATUS_FOLDER_IN_THE_WAY = 112, // a file's name is taken by a folder, which it never replaces
  STATUS_NOT_ERASABLE = 122,      // the disc to be erased is write-once (a CD-R)
  STATUS_DRIVE_BUSY = 123,        // another program is using the drive
  STATUS_NO_HANDLES = 131,        // the process may open no more files or events
  STATUS_WRITE_PROTECTED = 133,   // the drive reads its disc as write-protected (7/27/xx)
  STATUS_SETTINGS_FAILED = -1,    // also: the user skipped this entry while adding
  STATUS_SKIPPED = -1,
  STATUS_CANCEL_ALL = -2,
};

// What a refused file, event or buffer stands for, from errno just after the refusal: 131
// when the process or the system has no more file handles (EMFILE, ENFILE), else 4.
int32_t refused_resource_status();

// The packed sense of a command the drive refused as busy (target status BUSY, no sense
// data): above the sense byte, where no sense data can reach.
constexpr int32_t PACKED_DRIVE_BUSY = 0x08 << 24;

extern int32_t last_status;

// Stores `status` in last_status and returns it.
inline int32_t set_status(int32_t status) {
  last_status = status;
  return status;
}

// The particulars of the last failure, shown as one more line of the box that reports it:
// the path concerned and the system's reason ("/home/u/a.txt: Permission denied"). Set
// where the failure is found, on any thread (the box is shown on the host's thread after that
// work has ended); the boxes that show a status take it and clear it.
void set_status_detail(const std::string& detail);
// The detail set since the last take, then cleared; empty when none.
std::string take_status_detail();

// The help topic that explains `status`, or null for none.
const char* help_topic_of(int32_t status);

// The message number that names the sense key of a packed sense code.
int sense_message(int32_t packed_sense);

}  // namespace ortolan
