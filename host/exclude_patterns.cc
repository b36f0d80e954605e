#include "host/exclude_patterns.h"

#include <fnmatch.h>

namespace host {

ExcludePatterns::ExcludePatterns(const std::vector<std::string>& globs) {
  for (std::string glob : globs) {
    const bool folders_only = glob.size() > 1 && glob.back() == '/';
    while (glob.size() > 1 && glob.back() == '/') glob.pop_back();
    if (!glob.empty()) patterns_.push_back({glob, folders_only});
  }
}

bool ExcludePatterns::excludes(const std::string& name, const std::string& relative_path,
                               bool is_folder) const {
  for (const Pattern& pattern : patterns_) {
    if (pattern.folders_only && !is_folder) continue;
    if (fnmatch(pattern.glob.c_str(), name.c_str(), 0) == 0) return true;
    if (fnmatch(pattern.glob.c_str(), relative_path.c_str(), FNM_PATHNAME) == 0) return true;
  }
  return false;
}

}  // namespace host
