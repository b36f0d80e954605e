// A Windows command line made from separate arguments, quoted so that the C runtime (and
// CommandLineToArgvW) splits it into the same arguments again, whatever they hold.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

std::wstring command_line_of(const std::vector<std::string>& argv);

}  // namespace platform::win32
