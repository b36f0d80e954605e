// The plug-in's language file (.lng): the texts the GetMsg service hands out, one per
// message number.
//
// Format: the first non-empty line is `.Language=Name,Description`; after it every line
// that starts (after blanks) with `"` is the next message, numbered from 0, its text being
// everything between the first and the last `"` of the line, taken verbatim (no escapes,
// so a text may hold quotes). Blank lines and lines starting with `//` are ignored; any
// other line is an error, since a text that lost its quote would shift every number after
// it.
#pragma once

#include <string>
#include <vector>

namespace host {

class LanguageFile {
 public:
  // Reads `path`. Returns false (with a reason in *error) when it cannot be read or is not
  // a language file; the texts loaded before are then kept.
  bool load(const std::string& path, std::string* error);
  // The text of message `id`; an empty text for a number the file does not have. The text
  // stays valid as long as this object and until the next successful load.
  const char* text(int id) const;
  bool has(int id) const { return id >= 0 && static_cast<size_t>(id) < texts_.size(); }
  size_t size() const { return texts_.size(); }
  const std::string& language() const { return language_; }
  void clear();

 private:
  std::string language_;
  std::vector<std::string> texts_;
};

}  // namespace host
