// The raw command tool behind `ortolan scsi [-d N]`: sends SCSI commands typed one per
// line to one drive of the SCSI layer and prints how each ended. It is what a user reaches
// for when a drive misbehaves, and the easiest way to try the layer's drives by hand.
//
// Input, one command per line (blank lines and lines starting with '#' are skipped):
//   CDB-BYTES [-r LEN | -w HEXDATA | -w @FILE]
// CDB-BYTES are 1 to 16 hex bytes separated by spaces; -r reads LEN bytes from the drive,
// -w sends the bytes given in hex (no spaces) or the contents of FILE. Output, one line per
// command sent:
//   status=HH sense=K/AA/QQ data=HEX
// the request status, the sense key, ASC and ASCQ, and the bytes read (empty when none).
#pragma once

#include <iosfwd>
#include <string>

namespace host {

// Loads the SCSI layer at `aspi_library_path` and finds drive `drive_index` as the plug-in
// does: adapters in order, on each the targets in order, counting only the devices whose
// INQUIRY reports a CD/DVD device (type 5); unlike the plug-in it does not stop at four.
// Then runs the commands read from `in`, printing a line for each to `out`; lines that
// cannot be parsed get a message on `err` and are skipped. Returns 0 when every command
// completed with status 01, 1 when one did not or a line could not be parsed, and 2 when
// the layer or the drive could not be found (with a message on `err`).
int run_scsi_tool(std::istream& in, std::ostream& out, std::ostream& err, int drive_index,
                  const std::string& aspi_library_path);

}  // namespace host
