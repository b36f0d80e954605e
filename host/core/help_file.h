// The plug-in's help file (.hlf): named topics of text the user reads with "help TOPIC"
// and that message boxes and dialogs point at.
//
// Format: the first non-empty line is `.Language=Name,Description`; a line `@Name` starts
// topic Name (names are case-sensitive), which runs to the next `@` line or the end of the
// file. Lines starting with `.` are directives and are not part of any text; lines before
// the first topic belong to none.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace host {

class HelpFile {
 public:
  // Reads `path`. Returns false (with a reason in *error) when it cannot be read, lacks
  // the header, or names a topic twice or not at all; the topics loaded before are kept.
  bool load(const std::string& path, std::string* error);
  bool has_topic(const std::string& name) const;
  // The name of the topic that is `name` with ASCII letters of either case ("iso_notes"
  // finds "ISO_Notes"); the exact name wins over others that differ only in case. Empty
  // when there is none.
  std::string topic_name_like(const std::string& name) const;
  // The topic's text (its lines, each ending in "\n", without blank lines at either end),
  // or empty when there is no such topic.
  std::string topic(const std::string& name) const;
  // Every topic's name, sorted.
  std::vector<std::string> topic_names() const;
  const std::string& language() const { return language_; }
  void clear();

 private:
  std::string language_;
  std::map<std::string, std::string> topics_;
};

}  // namespace host
