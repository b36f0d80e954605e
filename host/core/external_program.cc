/*
 * Splits a command line taken from the environment into words, and keeps file names from being
 * read as options.
 */
#include "host/core/external_program.h"

#include <sstream>

#include "platform/library.h"

namespace host {

std::vector<std::string> command_from_environment(const char* variable, const char* fallback) {
  std::vector<std::string> words;
  const std::string value = platform::environment(variable);
  if (!value.empty()) {
    std::istringstream split(value);
    for (std::string word; split >> word;) words.push_back(word);
  }
  // Also reached when the value holds only blanks; the fallback goes in as one word, unsplit.
  if (words.empty()) words.push_back(fallback);
  return words;
}

std::string path_argument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

}  // namespace host
