// Text a library writes for people rather than for the program using it: lines on
// standard error, and log files it appends to.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Writes `text` to standard error in one piece (one system call where it fits), so that
// lines from several threads or processes do not interleave. Errors are ignored: there is
// nowhere else to tell them.
void write_standard_error(const std::string& text);

// Opens `path` (UTF-8 on Windows) for appending, creating it when missing; the stream is
// not handed on to child processes. Null with errno set on failure.
std::FILE* append_file_open(const char* path);

}  // namespace platform
