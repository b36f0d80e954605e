/*
 * Parses a help file into a map from topic name to text and answers lookups on it. load() gathers
 * lines under the current topic and joins them once the next '@' line or the end of the file
 * closes it. It works on local variables and moves them into the members after the last check, so
 * a failed load leaves the earlier topics in place. topic() wants the exact name;
 * topic_name_like() turns a name typed in another case into the stored one.
 */
#include "host/core/help_file.h"

#include <algorithm>

#include "host/core/resource_text.h"

namespace host {
namespace {

// Joins a topic's lines, leaving out blank lines at its start and end.
std::string join_topic(const std::vector<std::string>& lines) {
  // The kept lines are [first, last); a topic of blank lines alone ends with both equal and gives
  // an empty text.
  size_t first = 0, last = lines.size();
  while (first < last && skip_blanks(lines[first]).empty()) ++first;
  while (last > first && skip_blanks(lines[last - 1]).empty()) --last;
  std::string text;
  for (size_t i = first; i < last; ++i) text += lines[i] + "\n";
  return text;
}

}  // namespace

bool HelpFile::load(const std::string& path, std::string* error) {
  std::vector<std::string> lines;
  if (!read_text_lines(path, &lines, error)) return false;

  std::string language;
  std::map<std::string, std::string> topics;
  std::string current;  // name of the topic being read; empty before the first
  std::vector<std::string> current_lines;
  auto finish_topic = [&] {
    if (!current.empty()) topics[current] = join_topic(current_lines);
    current_lines.clear();
  };

  bool have_header = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    if (!have_header) {
      if (skip_blanks(line).empty()) continue;
      if (!parse_language_header(line, &language)) {
        *error = where + "not a help file: the first line must be "
                 "\".Language=Name,Description\"";
        return false;
      }
      have_header = true;
      continue;
    }
    if (!line.empty() && line[0] == '@') {
      // Must run before `current` changes, because the gathered lines are stored under that name.
      finish_topic();
      std::string name = line.substr(1);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      if (name.empty()) {
        *error = where + "topic line without a name";
        return false;
      }
      if (topics.count(name) != 0) {
        *error = where + "topic \"" + name + "\" is defined twice";
        return false;
      }
      current = name;
      // operator[] inserts an empty text, which finish_topic later overwrites.
      topics[current];  // reserved, so that a repeat is noticed even for empty topics
      continue;
    }
    // Only a '.' in the first column counts; an indented one stays in the text.
    if (!line.empty() && line[0] == '.') continue;
    if (!current.empty()) current_lines.push_back(line);
  }
  if (!have_header) {
    *error = path + ": not a help file: it has no \".Language=\" header";
    return false;
  }
  // No '@' line follows the last topic to close it.
  finish_topic();
  language_ = std::move(language);
  topics_ = std::move(topics);
  return true;
}

bool HelpFile::has_topic(const std::string& name) const { return topics_.count(name) != 0; }

std::string HelpFile::topic_name_like(const std::string& name) const {
  if (has_topic(name)) return name;
  // Changes A to Z only ('A' is 65, 'a' is 97), so the result does not depend on the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const auto& [topic_name, text] : topics_) {
    if (topic_name.size() == name.size() &&
        std::equal(topic_name.begin(), topic_name.end(), name.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); })) {
      // Among names that differ only in case the first in map order wins: "abc" finds "ABC" before
      // "Abc".
      return topic_name;
    }
  }
  return std::string();
}

std::string HelpFile::topic(const std::string& name) const {
  auto found = topics_.find(name);
  return found == topics_.end() ? std::string() : found->second;
}

std::vector<std::string> HelpFile::topic_names() const {
  std::vector<std::string> names;
  for (const auto& [name, text] : topics_) names.push_back(name);
  return names;
}

void HelpFile::clear() {
  language_.clear();
  topics_.clear();
}

}  // namespace host
