// The catalogue of message numbers against the language file: every message the plug-in
// names, every status that is a message and every sense key's message has its line, and
// the check finds a file that lost one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/status.h"
#include "host/core/language_file.h"
#include "tests/support/temp_dir.h"

namespace ortolan {
namespace {

struct NamedNumber {
  std::string name;
  int number;
};

std::string source_text(const std::string& relative) {
  std::ifstream in(std::string(ORTOLAN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The enumerators of a header given as a number ("MSG_OK = 19,"): the catalogue and the
// status codes. Negative ones name no message; aliases ("= MSG_MENU_WRITE") repeat one
// read already.
std::vector<NamedNumber> numbered_names(const std::string& header) {
  static const std::regex entry(R"(\b((?:MSG|STATUS)_[A-Z0-9_]+)\s*=\s*(-?[0-9]+)\s*,)");
  std::vector<NamedNumber> names;
  const std::string text = source_text(header);
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
    const int number = std::atoi((*it)[2].str().c_str());
    if (number >= 0) names.push_back({(*it)[1].str(), number});
  }
  return names;
}

// Every message number the plug-in shows by name: the catalogue, the statuses and the
// messages of every sense byte (the sense keys' messages are numbered from the first).
std::vector<NamedNumber> shown_numbers() {
  std::vector<NamedNumber> numbers = numbered_names("base/messages.h");
  for (const NamedNumber& status : numbered_names("base/status.h")) numbers.push_back(status);
  std::set<int> sense_messages;
  for (int32_t sense_byte = 0; sense_byte < 0x100; ++sense_byte) {
    sense_messages.insert(sense_message(sense_byte << 16));
  }
  for (const int32_t packed : {PACKED_DRIVE_BUSY, 0x072707, 0x072700}) {
    sense_messages.insert(sense_message(packed));
  }
  for (const int number : sense_messages) {
    numbers.push_back({"the message of a sense code", number});
  }
  return numbers;
}

// What is wrong with the language file at `path` for `numbers`: a number it has no text
// for, and a text under a comment that names another number (a line lost above it has
// moved every text after it to the number before).
std::vector<std::string> language_file_problems(const std::string& path,
                                                const std::vector<NamedNumber>& numbers) {
  std::vector<std::string> problems;
  host::LanguageFile file;
  std::string error;
  if (!file.load(path, &error)) return {error};
  for (const NamedNumber& named : numbers) {
    if (!file.has(named.number)) {
      problems.push_back(named.name + " (" + std::to_string(named.number) + ") has no line");
    }
  }
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string comment;
  int text_number = 0;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    if (line.compare(start, 2, "//") == 0) {
      comment = line.substr(start + 2);
    } else if (line[start] == '"') {
      if (std::atoi(comment.c_str()) != text_number || comment.empty()) {
        problems.push_back("text " + std::to_string(text_number) + " is under \"//" + comment +
                           "\"");
      }
      comment.clear();
      ++text_number;
    }
  }
  return problems;
}

const std::string LANGUAGE_FILE = std::string(ORTOLAN_SOURCE_DIR) + "/resources/OrtolanEng.lng";

TEST(MessageCatalogue, EveryNumberHasItsLineInTheLanguageFile) {
  const std::vector<NamedNumber> numbers = shown_numbers();
  // The catalogue is read from its header: a header the pattern no longer matches would
  // check nothing.
  ASSERT_GT(numbered_names("base/messages.h").size(), 100u);
  ASSERT_GT(numbered_names("base/status.h").size(), 20u);
  const std::vector<std::string> problems = language_file_problems(LANGUAGE_FILE, numbers);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// What a damaged copy lost: the text under a message's comment, or both.
enum class Cut { TEXT, COMMENT_AND_TEXT };

struct DamageCase {
  const char* name;
  const char* comment;  // the start of the comment above the text taken out
  Cut cut;
  const char* problem;  // part of a problem then found
};

TEST(MessageCatalogue, FindsALanguageFileThatLostALine) {
  const DamageCase cases[] = {
      {"LastText", "// 141 ", Cut::TEXT, "MSG_ERASED (141) has no line"},
      {"TextAndItsComment", "// 88 ", Cut::COMMENT_AND_TEXT, "text 88 is under \"// 89 "},
      {"TextUnderItsComment", "// 53 ", Cut::TEXT, "text 53 is under \"// 54 "},
  };
  const std::string original = test_support::read_file(LANGUAGE_FILE).value_or("");
  ASSERT_FALSE(original.empty());
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(original);
    std::string damaged;
    std::string line;
    bool found_comment = false;
    bool cutting = false;
    while (std::getline(in, line)) {
      if (!found_comment && line.rfind(c.comment, 0) == 0) {
        found_comment = cutting = true;
        if (c.cut == Cut::COMMENT_AND_TEXT) continue;
      } else if (cutting && line.rfind("\"", 0) == 0) {
        cutting = false;
        continue;
      }
      damaged += line + "\n";
    }
    ASSERT_TRUE(found_comment);
    test_support::TempDir dir;
    ASSERT_TRUE(test_support::write_file(dir.file("x.lng"), damaged));
    const std::vector<std::string> problems =
        language_file_problems(dir.file("x.lng"), shown_numbers());
    bool found = false;
    for (const std::string& problem : problems) {
      found |= problem.find(c.problem) != std::string::npos;
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(problems);
  }
}

}  // namespace
}  // namespace ortolan
