// The local system's rule for paths: which characters separate components, how a folder and
// a name join, and which paths are roots. On Linux '/' separates and "/" is the root; on
// Windows '\' and '/' both separate, and a drive ("C:\") or a share ("\\server\share\") is
// a root as "\" is.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether `c` separates the components of a local path.
bool is_path_separator(char c);

// `name` in `folder`, with one separator between them ('/' on Linux, '\' on Windows) unless
// the folder ends in one already; `name` alone when `folder` is empty.
std::string path_join(std::string_view folder, std::string_view name);

// A path cut before its last component: the folder (without the separator that ends it,
// unless the folder is a root, which keeps its own) and the name. Separators at the end of
// the path are passed over. A path without a folder gives an empty folder; a root gives
// itself and an empty name.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts path_split(std::string_view path);

// Whether `path` is a root: nothing above it to go to.
bool path_is_root(std::string_view path);

// Whether `path` names its place without the current folder: it starts at a root ("/" on
// Linux; "C:\", "\\server\share\" or "\" on Windows).
bool path_is_absolute(std::string_view path);

}  // namespace platform
