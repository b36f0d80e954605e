// Formats a language-file text that takes numbers. The text comes from a file outside the
// program, so it is never handed to printf: only %d, %u, %x and %X (with an optional 0
// flag and width) and %% are understood, each placeholder takes the next number, a
// placeholder without a number left shows "?", and anything else is copied as it stands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace ortolan {

// %u and %x/%X show the number's low 32 bits as unsigned, %d as signed.
std::string format_message(const char* format, std::initializer_list<int64_t> numbers);

}  // namespace ortolan
