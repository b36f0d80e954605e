#include "host/core/plugin_resources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace host {
namespace {

constexpr const char* kPreferredLanguage = "English";

bool has_extension(const std::filesystem::path& path, const std::string& extension) {
  std::string found = path.extension().string();
  std::transform(found.begin(), found.end(), found.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return found == extension;
}

// The regular files in `dir` whose extension is `extension` (lower case, with the dot),
// sorted by name.
std::vector<std::string> files_with_extension(const std::string& dir,
                                              const std::string& extension) {
  std::vector<std::string> files;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(dir, failed), end; !failed && it != end;
       it.increment(failed)) {
    std::error_code not_regular;
    if (it->is_regular_file(not_regular) && has_extension(it->path(), extension)) {
      files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Loads every file in `paths` with a fresh File, and keeps in *chosen the English one,
// else the first. Returns false with the first failure's reason.
template <typename File>
bool choose_file(const std::vector<std::string>& paths, File* chosen, std::string* error) {
  bool have_choice = false;
  for (const std::string& path : paths) {
    File candidate;
    if (!candidate.load(path, error)) return false;
    bool preferred = candidate.language() == kPreferredLanguage;
    if (!have_choice || (preferred && chosen->language() != kPreferredLanguage)) {
      *chosen = std::move(candidate);
      have_choice = true;
    }
  }
  return true;
}

}  // namespace

bool load_plugin_language(const std::string& dir, LanguageFile* file, std::string* error) {
  std::vector<std::string> paths = files_with_extension(dir, ".lng");
  if (paths.empty()) {
    *error = "no language file (*.lng) beside the plug-in module in " + dir;
    return false;
  }
  LanguageFile chosen;
  if (!choose_file(paths, &chosen, error)) return false;
  *file = std::move(chosen);
  return true;
}

bool load_plugin_help(const std::string& dir, HelpFile* file, bool* found, std::string* error) {
  std::vector<std::string> paths = files_with_extension(dir, ".hlf");
  *found = !paths.empty();
  HelpFile chosen;
  if (!choose_file(paths, &chosen, error)) return false;
  *file = std::move(chosen);
  return true;
}

std::string folder_of(const std::string& path) {
  std::error_code failed;
  std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  if (failed) absolute = path;
  return absolute.lexically_normal().parent_path().string();
}

}  // namespace host
