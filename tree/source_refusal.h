// Why a local file or folder is refused when it is copied into the layout: the particulars
// that the refusal's box shows under its message, as "PATH: reason".
#pragma once

#include <cstdint>
#include <string>

namespace ortolan {

// The largest file a directory record can describe: its data length is 32 bits.
constexpr uint64_t SOURCE_SIZE_LIMIT = 0xFFFFFFFFull;

// Examines the local file `path` again and tells why it cannot be added: missing, not
// readable, a FIFO or device, a dangling symbolic link, symbolic links in a loop, or 4 GiB
// or larger. `open_error`, when given, is why opening it failed a moment ago: the reason
// when the file reads as readable again (e.g. no file handle was left then).
std::string source_refusal(const std::string& path, int open_error = 0);

// The local folder `path` could not be listed; `error_number` is the system's reason.
std::string folder_refusal(const std::string& path, int error_number);

// The local folder `path` leads back to a folder that holds it.
std::string folder_loop_refusal(const std::string& path);

}  // namespace ortolan
