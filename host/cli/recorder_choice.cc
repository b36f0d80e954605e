/*
 * Turns the N of -d into a number, names the recorder it stands for and tells the user why it
 * cannot be used. The parser checks only the form; recorder_exists compares the number with the
 * probe's list, and recorder_offered builds on that with the limit of the plug-in's dialogs.
 */
#include "host/cli/recorder_choice.h"

#include <algorithm>
#include <limits>

#include "host/core/terminal_text.h"

namespace host {

bool parse_recorder_number(const std::string& text, int* number) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  long long value = 0;
  for (char digit : text) {
    // Capping at each digit keeps the next value * 10 far inside a long long, however long the
    // text. "99999999999" ends as 2147483647.
    value = std::min<long long>(value * 10 + (digit - '0'), std::numeric_limits<int>::max());
  }
  *number = static_cast<int>(value);
  return true;
}

std::string recorder_name(const RecorderProbe& probe, int number) {
  std::string name = "recorder " + std::to_string(number);
  // A number outside the list keeps the bare "recorder N", so this may be called before the number
  // is checked.
  if (number >= 0 && static_cast<size_t>(number) < probe.recorders.size()) {
    std::string ident = probe.recorders[static_cast<size_t>(number)].ident;
    // The INQUIRY pads its fields with blanks; one blank between words reads better.
    std::string compact;
    // A blank is kept only after a non-blank, which drops leading ones and joins runs; the loop
    // after it cuts the last. "  AB   CD " becomes "AB CD".
    for (char c : ident) {
      if (c != ' ' || (!compact.empty() && compact.back() != ' ')) compact += c;
    }
    while (!compact.empty() && compact.back() == ' ') compact.pop_back();
    if (!compact.empty()) name += " (" + printable(compact) + ")";
  }
  return name;
}

bool recorder_exists(const RecorderProbe& probe, int number, std::ostream& err) {
  const size_t count = probe.recorders.size();
  if (number >= 0 && static_cast<size_t>(number) < count) return true;
  if (count == 0) {
    err << "ortolan: no recorder found"
        << (probe.problem.empty() ? std::string() : " (" + printable(probe.problem) + ")")
        << ".\n"
           "Name one in ORTOLAN_DRIVES: sg:/dev/sgN for a drive (ortolan info lists what is\n"
           "found), or a virtual recorder to rehearse on, whose disc is a file:\n"
           "  ORTOLAN_DRIVES=virtual:cdr:$PWD/disc (a CD-R), virtual:cdrw:$PWD/disc (a CD-RW)\n";
    return false;
  }
  err << "ortolan: there is no recorder " << number << "; the recorders are:\n";
  for (size_t i = 0; i < count; ++i) {
    err << "  -d " << i << "  " << recorder_name(probe, static_cast<int>(i)) << '\n';
  }
  return false;
}

bool recorder_offered(const RecorderProbe& probe, int number, std::ostream& err) {
  if (!recorder_exists(probe, number, err)) return false;
  // Numbers count from 0, so the last one offered is kDialogRecorderLines - 1.
  if (number < kDialogRecorderLines) return true;
  err << "ortolan: " << recorder_name(probe, number) << " is not offered by the plug-in, whose "
      << "dialogs list only the first " << kDialogRecorderLines << " recorders (-d 0 to -d "
      << kDialogRecorderLines - 1 << "); name it earlier in ORTOLAN_DRIVES to use it\n";
  return false;
}

}  // namespace host
