// What the host looks for in the plug-in's boxes and dialogs when it drives the plug-in as
// a user would: the numbers of the plug-in's messages (the lines of its language file,
// counted from 0) and where the items of its dialogs lie. In one place, so that a change to
// the plug-in's language file or to a dialog is followed here once.
#pragma once

#include "host/core/front_end.h"

namespace host::plugin_ui {

// Messages.
constexpr int kDoneMessage = 0;                  // the write's "done" box
constexpr int kNoTableOfContentsMessage = 12;    // the import's box for a blank disc
constexpr int kTooDeepMessage = 14;
constexpr int kWritingMessage = 43;              // the title of the write's progress boxes
constexpr int kWriteTitleMessage = 48;           // the write dialog and its menu entry
constexpr int kEraseTitleMessage = 71;           // the erase dialog and its menu entry
constexpr int kDiscCheckTitle = 74;
constexpr int kDiscClosedMessage = 75;           // the disc check: a closed disc
constexpr int kNewLayoutTitleMessage = 78;       // the new-layout dialog and its menu entry
// A session an interrupted burn left open: closed before the write, or would be (a test).
constexpr int kLeftOpenClosedMessage = 96;
constexpr int kLeftOpenTestMessage = 97;
constexpr int kSourceChangedMessage = 102;
constexpr int kFirstNoteMessage = 103;           // image file left out
constexpr int kLastNoteMessage = 105;            // settings damaged
constexpr int kLeftOutMessage = 113;             // entries of the disc left out, one a line after it
// Notes of the recorder write: a forced erase asked of a CD-R, a test write that erased
// nothing; and settings that could not be saved.
constexpr int kLaterNoteMessages[] = {120, 121, 130};
// The read-back after a burn found a block that differs, or one it could not read.
constexpr int kVerifyFailedMessages[] = {135, 136};
constexpr int kRockRidgeMessage = 114;           // the configuration dialog's Rock Ridge box
// The disc check: a disc whose sessions a session of its own would hide; a closed disc that
// is a CD-RW; a continued disc that is closed.
constexpr int kDiscHoldsSessionsMessage = 125;
constexpr int kClosedDiscErasableMessage = 127;
constexpr int kContinuedDiscClosedMessage = 129;
constexpr int kErasedMessage = 141;              // the box that tells the erase has ended

// The write dialog.
namespace write_dialog {
constexpr int kItems = 26;
constexpr int kWriteButton = 3;
constexpr int kFirstRecorderLine = 5;
constexpr int kImageFileBox = 9;
constexpr int kImagePath = 10;
constexpr int kJolietBox = 11;
constexpr int kStrictIsoBox = 12;
constexpr int kDosNamesBox = 13;
constexpr int kLabel = 15;
constexpr int kSpeed = 18;
constexpr int kMaxSpeedBox = 19;
constexpr int kFinalizeBox = 20;
constexpr int kBurnFreeBox = 21;
constexpr int kForceEraseBox = 22;
constexpr int kTestBox = 23;
constexpr int kMode2Box = 24;
constexpr int kEjectBox = 25;
constexpr int kVerifyBox = 26;  // in a dialog that has it, the last item
}  // namespace write_dialog

// The dialogs that choose a recorder, new layout and erase, have one shape: the title, the
// confirm button, a line for each of the first four recorders, and a check box (continue
// the disc's last session; erase the whole disc).
namespace recorder_dialog {
constexpr int kItems = 8;
constexpr int kConfirmButton = 1;
constexpr int kFirstRecorderLine = 3;
constexpr int kCheckBox = 7;
}  // namespace recorder_dialog

// The recorder lines of the plug-in's dialogs (write, erase, new layout): the first four
// recorders the SCSI layer offers are all a user of the plug-in can choose.
constexpr int kDialogRecorderLines = 4;

}  // namespace host::plugin_ui

namespace host {

// Ticks recorder line `number` of a dialog whose recorder lines are the items `first` to
// `first` + `lines` - 1 (radio buttons, or texts where no recorder is) and unticks the
// others. False, with the reason in *problem and the items untouched, when that line is
// no radio button.
bool tick_recorder_line(const DialogRequest& request, int first, int lines, int number,
                        std::string* problem);

}  // namespace host
