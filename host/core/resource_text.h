// Reading the plug-in's text resources (language and help files): whole files split into
// lines, and the `.Language=` header line both kinds of file start with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Reads `path` into *lines, one entry per line without its line end ("\n" or "\r\n"); a
// leading UTF-8 byte order mark is dropped. Returns false with a reason in *error when the
// file cannot be read.
bool read_text_lines(const std::string& path, std::vector<std::string>* lines,
                     std::string* error);

// True when `line` is a `.Language=Name,Description` header; *language receives the name
// (the text before the comma, or the whole value when there is no comma). A header with an
// empty name is not a header.
bool parse_language_header(const std::string& line, std::string* language);

// `line` without the blanks (spaces, tabs) at its start.
std::string_view skip_blanks(std::string_view line);

}  // namespace host
