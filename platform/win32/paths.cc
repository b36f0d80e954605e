// Windows paths: '\' and '/' separate; roots are "\" (the current drive's), a drive ("C:\")
// and a share ("\\server\share\"). A drive without a separator ("C:") stands for that
// drive's current folder: it is a folder, not a root.
#include "platform/paths.h"

namespace platform {
namespace {

bool is_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Length of the root at the start of `path`, its separator included; 0 when the path is
// relative. A drive without a separator ("C:x") counts its two characters.
size_t root_length(std::string_view path) {
  if (is_drive(path)) return path.size() > 2 && is_path_separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
    // "\\server\share\": up to and including the separator after the share's name.
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !is_path_separator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  return !path.empty() && is_path_separator(path[0]) ? 1 : 0;
}

}  // namespace

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

std::string path_join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // "C:" + "x" is "C:x": a name in the drive's current folder.
  if (!path.empty() && !is_path_separator(path.back()) && !(path.size() == 2 && is_drive(path))) {
    path += '\\';
  }
  path += name;
  return path;
}

bool path_is_absolute(std::string_view path) {
  const size_t root = root_length(path);
  return root > 0 && !(root == 2 && is_drive(path));
}

bool path_is_root(std::string_view path) {
  const size_t root = root_length(path);
  if (root == 0 || (root == 2 && is_drive(path))) return false;
  for (size_t at = root; at < path.size(); ++at) {
    if (!is_path_separator(path[at])) return false;
  }
  return true;
}

PathParts path_split(std::string_view path) {
  const size_t root = root_length(path);
  size_t end = path.size();
  while (end > root && is_path_separator(path[end - 1])) --end;
  if (end == root) return {std::string(path.substr(0, end)), std::string()};
  size_t start = end;
  while (start > root && !is_path_separator(path[start - 1])) --start;
  size_t folder_end = start;
  while (folder_end > root && is_path_separator(path[folder_end - 1])) --folder_end;
  return {std::string(path.substr(0, folder_end)), std::string(path.substr(start, end - start))};
}

}  // namespace platform
