/*
 * Loads quoted texts that are looked up by their position in the file. load() fills local
 * variables and replaces the members only on success, so a failed load keeps the earlier texts.
 */
#include "host/core/language_file.h"

#include "host/core/resource_text.h"

namespace host {

bool LanguageFile::load(const std::string& path, std::string* error) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, &lines, error)) return false;

  std::string language;
  std::vector<std::string> texts;
  bool have_header = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = skip_blanks(lines[i]);
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    if (!have_header) {
      if (!parse_language_header(lines[i], &language)) {
        *error = where + "not a language file: the first line must be "
                 "\".Language=Name,Description\"";
        return false;
      }
      have_header = true;
      continue;
    }
    // Comments and blank lines use up no id; the first quoted text is id 0.
    if (line.substr(0, 2) == "//") continue;
    if (line.front() != '"') {
      *error = where + "expected a text in quotes or a // comment";
      return false;
    }
    // The last quote ends the text, so inner quotes need no escape and what follows is ignored: "a
    // "b" c" x gives a "b" c.
    size_t last = line.rfind('"');
    // Position 0 is the opening quote itself. An empty pair "" has its last quote at 1 and still
    // takes an id.
    if (last == 0) {
      *error = where + "text has no closing quote";
      return false;
    }
    texts.emplace_back(line.substr(1, last - 1));
  }
  if (!have_header) {
    *error = path + ": not a language file: it has no \".Language=\" header";
    return false;
  }
  language_ = std::move(language);
  texts_ = std::move(texts);
  return true;
}

const char* LanguageFile::text(int id) const {
  static const char kEmpty[] = "";
  // The pointer refers into texts_, so it holds only until the next successful load or clear().
  return has(id) ? texts_[static_cast<size_t>(id)].c_str() : kEmpty;
}

void LanguageFile::clear() {
  language_.clear();
  texts_.clear();
}

}  // namespace host
