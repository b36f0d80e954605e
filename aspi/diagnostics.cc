#include "aspi/diagnostics.h"

#include "platform/diagnostic_output.h"

namespace aspi {

void report(const std::string& line) { platform::write_standard_error("libwnaspi32: " + line + "\n"); }

}  // namespace aspi
