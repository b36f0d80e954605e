// Naming a recorder on the command line (burn and erase: -d N): the number checked against
// the recorders the SCSI layer offers before anything else is done, and the recorder line
// ticked in a plug-in dialog that lists them as radio buttons.
#pragma once

#include <ostream>
#include <string>

#include "host/core/front_end.h"
#include "host/scripted/plugin_dialogs.h"
#include "host/scsi/recorder_probe.h"

namespace host {

using plugin_ui::kDialogRecorderLines;

// Reads N of "-d N": decimal digits, any number of them (a number too large for an int
// reads as the largest, which names no recorder); false for anything else.
bool parse_recorder_number(const std::string& text, int* number);

// "recorder 0 (ORTOLAN VIRTUAL CD-R 1.0)": the number and the drive's ident, blanks cut.
std::string recorder_name(const RecorderProbe& probe, int number);

// Whether recorder `number` is among those `probe` found. When it is not, says so on `err`
// ("ortolan: ..."): with no recorder at all, how to name one (ORTOLAN_DRIVES, a virtual
// recorder for a rehearsal); else which numbers there are.
bool recorder_exists(const RecorderProbe& probe, int number, std::ostream& err);

// Whether recorder `number` exists and is one the plug-in's dialogs offer. When it is
// not, says why on `err` as recorder_exists does, or that the dialogs list only the first
// kDialogRecorderLines recorders.
bool recorder_offered(const RecorderProbe& probe, int number, std::ostream& err);

}  // namespace host
