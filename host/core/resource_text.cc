#include "host/core/resource_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

bool read_text_lines(const std::string& path, std::vector<std::string>* lines,
                     std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream whole;
  whole << in.rdbuf();
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  std::string text = whole.str();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  lines->clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines->emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return true;
}

bool parse_language_header(const std::string& line, std::string* language) {
  static constexpr std::string_view kHeader = ".Language=";
  std::string_view rest = skip_blanks(line);
  if (rest.substr(0, kHeader.size()) != kHeader) return false;
  rest.remove_prefix(kHeader.size());
  std::string_view name = rest.substr(0, rest.find(','));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  name = skip_blanks(name);
  if (name.empty()) return false;
  language->assign(name);
  return true;
}

std::string_view skip_blanks(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

}  // namespace host
