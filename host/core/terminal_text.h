// Text made fit for a terminal: what the plug-in shows may carry file names and other
// data, which must neither steer the terminal (control characters, escape sequences) nor
// be mistaken for the data itself when it is shortened for display. Text is in the
// console's code page: UTF-8 on Linux, the OEM code page on Windows.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `text` with every control character (C0, DEL, C1) and every byte that is not part of
// a character of the code page replaced by '?'.
std::string printable(std::string_view text);

// A name made fit for one field of a line of tab-separated output, reversibly: "\\" for
// a backslash; "\t", "\n", "\r" for those; "\xNN" for any other C0 control character, for
// DEL, for "/" (the separator of the paths names are joined into) and for every byte that
// is not part of a character of the code page; "\u00NN" for a C1 control character. Other
// text is kept.
std::string escaped_name(std::string_view name);

// The number of characters (code points) in `text`; a stray byte counts as one.
size_t character_count(std::string_view text);

// `text` cut to at most `limit` characters, ending in "..." when it was cut. A limit of 0
// or less means no limit. For display only.
std::string shorten_for_display(std::string_view text, int limit);

}  // namespace host
