// Linux paths: '/' separates, and a path of separators only is the root.
#include "platform/paths.h"

namespace platform {

bool is_path_separator(char c) { return c == '/'; }

std::string path_join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

bool path_is_absolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool path_is_root(std::string_view path) {
  return !path.empty() && path.find_first_not_of('/') == std::string_view::npos;
}

PathParts path_split(std::string_view path) {
  if (path_is_root(path)) return {std::string(path), std::string()};
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
  if (slash == std::string_view::npos) return {std::string(), std::string(path.substr(0, end))};
  size_t folder_end = slash;
  while (folder_end > 0 && path[folder_end - 1] == '/') --folder_end;
  const std::string_view folder = folder_end == 0 ? path.substr(0, 1) : path.substr(0, folder_end);
  return {std::string(folder), std::string(path.substr(slash + 1, end - slash - 1))};
}

}  // namespace platform
