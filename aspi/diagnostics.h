// The layer's only voice: one line on standard error per problem a user should know of
// (a skipped ORTOLAN_DRIVES entry, a disc file that cannot be used).
#pragma once

#include <string>

namespace aspi {

// Writes "libwnaspi32: <line>" and a newline to standard error in one piece.
void report(const std::string& line);

}  // namespace aspi
