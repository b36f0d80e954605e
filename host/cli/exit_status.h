// The exit statuses of the command line's commands that copy, list or write (image, ls),
// so that a script can tell a complete result from a partial one.
#pragma once

#include <cstddef>
#include <string>

namespace host {

enum ExitStatus : int {
  kExitDone = 0,     // everything asked for was written (listed)
  kExitFailed = 1,   // nothing was written: a failure or a cancel; the target is untouched
  kExitUsage = 2,    // a bad command line, a PATH that does not exist among them; nothing done
  kExitPartial = 3,  // written, but not everything: something skipped, refused or changed
  kExitVerifyFailed = 4,  // written, but the read-back (burn --verify, check) differs
};

// "1 item left out", "3 items left out".
inline std::string items_left_out(size_t count) {
  return std::to_string(count) + (count == 1 ? " item" : " items") + " left out";
}

}  // namespace host
