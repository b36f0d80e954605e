// The command line's --exclude GLOB: which local files and folders are left out when PATHs
// are copied into a layout. A glob is matched (as fnmatch does, "*" and "?" not crossing a
// "/") both against an entry's name alone and against its path below the PATH named on the
// command line, so "*.o" leaves out every object file at any depth and "build/*.o" only
// those in the folder build of a named folder. A glob ending in "/" matches folders only.
// A PATH named on the command line is matched by its name alone.
#pragma once

#include <string>
#include <vector>

namespace host {

class ExcludePatterns {
 public:
  ExcludePatterns() = default;
  explicit ExcludePatterns(const std::vector<std::string>& globs);

  bool empty() const { return patterns_.empty(); }

  // True when the entry `name`, at `relative_path` below the named PATH (its name for the
  // PATH itself), is to be left out.
  bool excludes(const std::string& name, const std::string& relative_path, bool is_folder) const;

 private:
  struct Pattern {
    std::string glob;
    bool folders_only;
  };
  std::vector<Pattern> patterns_;
};

}  // namespace host
