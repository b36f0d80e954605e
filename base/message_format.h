// Formats a language-file text that takes numbers. The text comes from a file outside the
// program, so it is never handed to printf: only %d, %u, %x and %X (with an optional 0
// flag and width) and %% are understood, each placeholder takes the next number, a
// placeholder without a number left shows "?", and anything else is copied as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace ortolan {

// Longest line, in characters, of a number formatted into a box (a sense code, the space
// on a disc), and of the progress box's fill line.
constexpr size_t MESSAGE_LINE_MAX = 99;
constexpr size_t PROGRESS_LINE_MAX = 79;

// %u and %x/%X show the number's low 32 bits as unsigned, %d as signed.
std::string format_message(const char* format, std::initializer_list<int64_t> numbers);

// The same, cut to at most `max_characters` characters (at a whole character): a line of
// a box whose text comes from a translated language file stays within its bounds.
std::string format_message(const char* format, std::initializer_list<int64_t> numbers,
                           size_t max_characters);

}  // namespace ortolan
