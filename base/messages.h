// The numbers of the plug-in's messages in its language file, every one the plug-in shows
// named here. A StatusCode is also the number of the message that describes it (status.h).
#pragma once

namespace ortolan {

enum MessageId : int {
  MSG_WRITE_DONE = 0,
  MSG_OK = 19,
  MSG_CANCEL = 20,
  MSG_NEW_FOLDER_PROMPT = 21,
  MSG_IMPORT_CUT_OFF = 22,  // the last session holds a cut-off volume; an earlier one is continued
  MSG_WARNING_TITLE = 23,
  MSG_DELETE_QUESTION = 24,
  MSG_DELETE_YES = 25,
  MSG_DELETE_NO = 26,
  MSG_CONFIG_TITLE = 27,
  MSG_CONFIG_PRIORITY_CLASS = 28,
  MSG_CONFIG_CLASS_NORMAL = 29,
  MSG_CONFIG_CLASS_HIGH = 31,
  MSG_CONFIG_CLASS_REALTIME = 32,
  MSG_CONFIG_PRODUCER_PRIORITY = 33,
  MSG_CONFIG_THREAD_NORMAL = 34,
  MSG_CONFIG_THREAD_ABOVE_NORMAL = 35,
  MSG_CONFIG_THREAD_HIGHEST = 36,
  MSG_CONFIG_THREAD_TIME_CRITICAL = 37,
  MSG_CONFIG_WRITER_PRIORITY = 38,
  MSG_CONFIG_BUFFER_SIZE = 39,
  MSG_CONFIG_ERASE_KEY = 40,
  MSG_CONFIG_NEW_KEY = 41,
  MSG_CONFIG_WRITE_KEY = 42,
  MSG_CONFIG_ROCK_RIDGE = 114,
  MSG_WRITING_TITLE = 43,
  MSG_REMOVING_TITLE = 44,
  MSG_ADDING_TITLE = 45,
  MSG_RENAME_PROMPT = 46,
  MSG_MOVING_TITLE = 47,
  MSG_MENU_WRITE = 48,
  // The write dialog:
  MSG_WRITE_TITLE = MSG_MENU_WRITE,
  MSG_TARGET_BOX = 49,
  MSG_IMAGE_OPTIONS_BOX = 50,
  MSG_WRITE_BUTTON = 51,
  MSG_TO_FILE = 52,
  MSG_NO_RECORDER = 53,  // an empty recorder line (also of the erase and new-layout dialogs)
  MSG_STRICT_ISO = 54,
  MSG_DOS_COMP = 55,
  MSG_RECORDING_BOX = 56,
  MSG_SPEED = 57,
  MSG_FINALIZE = 58,
  MSG_FORCE_ERASE = 59,
  MSG_MAX_SPEED = 60,
  MSG_VOLUME_LABEL = 61,
  MSG_TEST_MODE = 64,
  MSG_MODE2 = 79,
  MSG_UNDERRUN_FREE = 86,
  MSG_AUTO_EJECT = 87,
  MSG_VERIFY = 134,
  MSG_MEASURING_TITLE = 62,
  MSG_LAYING_OUT_TITLE = 63,
  MSG_PROGRESS_HEADING = 65,
  MSG_PROGRESS_FILL_FORMAT = 66,
  MSG_PROGRESS_FILE_HEADING = 67,
  MSG_CLOSING_TRACK = 68,
  MSG_CLOSING_SESSION = 69,
  MSG_SENSE_CODE_FORMAT = 70,
  MSG_MENU_ERASE = 71,
  // The erase dialog and its box:
  MSG_ERASE_TITLE = MSG_MENU_ERASE,
  MSG_FULL_ERASE = 72,
  MSG_ERASING = 73,  // also before a write that erases first
  // The disc check before a burn and the read-back after it:
  MSG_DISC_CHECK_TITLE = 74,
  MSG_DISC_CLOSED = 75,
  MSG_DISC_TOO_SMALL = 76,
  MSG_DISC_SPACE_FORMAT = 77,
  MSG_VERIFY_DIFFERS = 135,
  MSG_VERIFY_UNREADABLE = 136,
  MSG_VERIFY_SOUND = 137,
  MSG_MENU_NEW_LAYOUT = 78,
  MSG_NEW_LAYOUT_TITLE = MSG_MENU_NEW_LAYOUT,
  MSG_CONTINUE_SESSION = 88,  // the new-layout dialog's check box
  // The prompts for a file being added: a new name, and what to do on a clash.
  MSG_NAME_PROMPT_RENAME = 80,
  MSG_NAME_PROMPT_SKIP = 81,
  MSG_NAME_PROMPT_CANCEL = 82,
  MSG_NEW_NAME_PROMPT = 83,
  MSG_CLASH_OVERWRITE = 84,
  MSG_CLASH_OVERWRITE_ALL = 85,
  MSG_CLOSING_SESSION_LEFT_OPEN = 89,  // box while a session an interrupted burn left open is closed
  MSG_SENSE_KEY_1 = 90,   // sense keys 1..6 are 90..95
  MSG_SESSION_LEFT_OPEN_CLOSED = 96,  // note: that session was closed before the write
  MSG_SESSION_LEFT_OPEN_TEST = 97,    // note: a real write would close it; the test closed nothing
  MSG_SENSE_ABORTED = 98, // sense key 11
  MSG_IMPORT_LEFT_OPEN = 99,  // the last session was left open; the layout continues an earlier one
  MSG_SENSE_OTHER = 100,
  // 101, 102, 106 and 112 are status texts (status.h).
  MSG_IMAGE_FILE_LEFT_OUT = 103,  // the image file being replaced was in the layout
  MSG_LABEL_SHORTENED = 104,      // the volume label was cut to fit its 32 bytes
  MSG_SETTINGS_DAMAGED = 105,     // the settings could not be read; defaults are in use
  MSG_PROGRESS_RECORDED_FORMAT = 107,  // percent recorded, MiB recorded of the image's
  MSG_PROGRESS_SPEED_FORMAT = 108,     // speed in tenths, minutes and seconds left
  MSG_CANCELLING = 109,                // the burn is cancelled; the buffers still drain
  MSG_BUFFERED_FORMAT = 110,           // MiB still to record, in tenths
  MSG_PROGRESS_DRAINING = 111,         // progress box heading once everything is sent
  MSG_IMPORT_LEFT_OUT = 113,           // entries of a disc's last session could not be read
  MSG_CD_R_NOT_ERASED = 120,      // a forced erase asked for a write-once disc
  MSG_TEST_NOT_ERASED = 121,      // a test write leaves the disc it would erase as it is
  // 122 and 123 are status texts (status.h).
  MSG_ERASE_WOULD_LOSE_CONTINUED = 124,  // a forced erase of the disc a layout continues
  MSG_DISC_HOLDS_SESSIONS = 125,  // a session of its own would hide the disc's files; %u
  MSG_NEW_SESSION_BUTTON = 126,
  MSG_CLOSED_DISC_ERASABLE = 127,  // the closed disc is a CD-RW: a forced erase would do
  MSG_CONTINUED_TOO_SMALL = 128,   // no room for the next session of a continued disc
  MSG_CONTINUED_CLOSED = 129,      // a continued disc that is closed
  MSG_SETTINGS_NOT_SAVED = 130,
  // 131 is a status text (status.h).
  MSG_NO_SPACE_FOR_DATA = 132,  // sense 7/27/07: the backing space ran out
  MSG_WRITE_PROTECTED = 133,    // sense 7/27/xx
  MSG_SKIP_ALL = 140,             // clash prompt button: skip all
  MSG_ERASED = 141,               // the box after an erase
};

}  // namespace ortolan
