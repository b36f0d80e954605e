// The plug-in's language and help files: what is read from them, what is refused, and
// which file of several is chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/help_file.h"
#include "host/core/language_file.h"
#include "host/core/plugin_resources.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::TempDir;
using test_support::write_file;

struct LanguageCase {
  const char* name;
  std::string contents;
  bool loads;
  std::string language;
  std::vector<std::string> texts;
  std::string error_part;  // part of the reason when refused
};

TEST(LanguageFile, ReadsTextsOrRefusesWithReason) {
  const LanguageCase cases[] = {
      {"Plain", ".Language=English,English\n\"One\"\n\"Two\"\n", true, "English",
                   {"One", "Two"}, ""},
      {"CommentsBlanksAndIndent",
                   "\n\n.Language=German,Deutsch\n// c\n\n   \"A\"\n\t\"B\"\n  // c2\n", true,
                   "German", {"A", "B"}, ""},
      {"QuotesInsideAreKept", ".Language=English,E\n\"Say \"hi\" now\"\n", true,
                   "English", {"Say \"hi\" now"}, ""},
      {"AfterLastQuoteIsDropped", ".Language=English,E\n\"a\" trailing\n", true,
                   "English", {"a"}, ""},
      {"EmptyTextAndVerbatimBackslash", ".Language=English,E\n\"\"\n\"C:\\n\"\n",
                   true, "English", {"", "C:\\n"}, ""},
      {"CrLfAndByteOrderMark",
                   "\xEF\xBB\xBF.Language=English,E\r\n\"x\"\r\n\"y\"\r\n", true, "English",
                   {"x", "y"}, ""},
      {"NoCommaNamesTheLanguage", ".Language=English\n\"x\"\n", true, "English",
                   {"x"}, ""},
      {"HeaderOnly", ".Language=English,E\n", true, "English", {}, ""},
      {"NoHeader", "\"One\"\n", false, "", {}, "not a language file"},
      {"EmptyFile", "", false, "", {}, "no \".Language=\" header"},
      {"EmptyLanguageName", ".Language=,E\n\"x\"\n", false, "", {},
                   "not a language file"},
      {"UnclosedQuoteWouldShiftNumbers", ".Language=English,E\n\"a\n\"b\"\n", false,
                   "", {}, ":2: text has no closing quote"},
      {"UnquotedLine", ".Language=English,E\n\"a\"\nb\n", false, "", {},
                   ":3: expected a text in quotes"}};
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("x.lng"), c.contents));
    LanguageFile file;
    std::string error;
    ASSERT_EQ(file.load(dir.file("x.lng"), &error), c.loads) << error;
    if (!c.loads) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
      EXPECT_EQ(file.size(), 0u);
      continue;
    }
    EXPECT_EQ(file.language(), c.language);
    ASSERT_EQ(file.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(file.text(static_cast<int>(i)), c.texts[i]);
    }
  }
}

TEST(LanguageFile, UnknownNumbersGiveEmptyText) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("x.lng"), ".Language=English,E\n\"a\"\n"));
  LanguageFile file;
  std::string error;
  ASSERT_TRUE(file.load(dir.file("x.lng"), &error));
  EXPECT_STREQ(file.text(-1), "");
  EXPECT_STREQ(file.text(1), "");
  EXPECT_FALSE(file.has(1));
}

TEST(LanguageFile, FailedLoadKeepsTheTextsLoadedBefore) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("good.lng"), ".Language=English,E\n\"a\"\n"));
  ASSERT_TRUE(write_file(dir.file("bad.lng"), "garbage\n"));
  LanguageFile file;
  std::string error;
  ASSERT_TRUE(file.load(dir.file("good.lng"), &error));
  const char* text = file.text(0);
  EXPECT_FALSE(file.load(dir.file("bad.lng"), &error));
  EXPECT_FALSE(file.load(dir.file("missing.lng"), &error));
  EXPECT_NE(error.find("missing.lng"), std::string::npos);
  EXPECT_EQ(file.text(0), text);
  EXPECT_STREQ(file.text(0), "a");
}

TEST(HelpFile, ReadsTopicsSkippingDirectivesAndOuterBlankLines) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("x.hlf"),
                         ".Language=English,English\n.Options x\nnot in a topic\n"
                         "@Contents\n\nFirst line.\n.directive\n  indented\n\n@Empty\n"
                         "@contents\nLower case is another topic.\n"));
  HelpFile file;
  std::string error;
  ASSERT_TRUE(file.load(dir.file("x.hlf"), &error)) << error;
  EXPECT_EQ(file.language(), "English");
  EXPECT_EQ(file.topic("Contents"), "First line.\n  indented\n");
  EXPECT_TRUE(file.has_topic("Empty"));
  EXPECT_EQ(file.topic("Empty"), "");
  EXPECT_EQ(file.topic("contents"), "Lower case is another topic.\n");
  EXPECT_FALSE(file.has_topic("CONTENTS"));
  EXPECT_EQ(file.topic("Missing"), "");
  EXPECT_EQ(file.topic_names(), (std::vector<std::string>{"Contents", "Empty", "contents"}));
}

TEST(HelpFile, RefusesBrokenFilesWithReason) {
  const struct {
    std::string contents;
    std::string error_part;
  } cases[] = {
      {"@Contents\ntext\n", "not a help file"},
      {"", "no \".Language=\" header"},
      {".Language=English,E\n@A\nx\n@A\ny\n", ":4: topic \"A\" is defined twice"},
      {".Language=English,E\n@\nx\n", ":2: topic line without a name"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("x.hlf"), c.contents));
    HelpFile file;
    std::string error;
    EXPECT_FALSE(file.load(dir.file("x.hlf"), &error)) << c.contents;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    EXPECT_TRUE(file.topic_names().empty());
  }
}

TEST(PluginResources, PrefersEnglishElseTheFirstByName) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("a.lng"), ".Language=German,D\n\"Hallo\"\n"));
  ASSERT_TRUE(write_file(dir.file("b.LNG"), ".Language=English,E\n\"Hello\"\n"));
  ASSERT_TRUE(write_file(dir.file("c.lng"), ".Language=French,F\n\"Salut\"\n"));
  LanguageFile file;
  std::string error;
  ASSERT_TRUE(load_plugin_language(dir.path(), &file, &error)) << error;
  EXPECT_STREQ(file.text(0), "Hello");

  TempDir no_english;
  ASSERT_TRUE(write_file(no_english.file("z.lng"), ".Language=German,D\n\"Hallo\"\n"));
  ASSERT_TRUE(write_file(no_english.file("y.lng"), ".Language=French,F\n\"Salut\"\n"));
  ASSERT_TRUE(load_plugin_language(no_english.path(), &file, &error)) << error;
  EXPECT_STREQ(file.text(0), "Salut");
}

TEST(PluginResources, ABrokenFileIsReportedNotSkipped) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("a.lng"), ".Language=English,E\n\"Hello\"\n"));
  ASSERT_TRUE(write_file(dir.file("b.lng"), "\"no header\"\n"));
  LanguageFile file;
  std::string error;
  EXPECT_FALSE(load_plugin_language(dir.path(), &file, &error));
  EXPECT_NE(error.find("b.lng"), std::string::npos) << error;
}

TEST(PluginResources, MissingLanguageFileIsAnErrorMissingHelpIsNot) {
  TempDir dir;
  LanguageFile language;
  HelpFile help;
  std::string error;
  EXPECT_FALSE(load_plugin_language(dir.path(), &language, &error));
  EXPECT_NE(error.find("no language file"), std::string::npos) << error;
  bool found = true;
  EXPECT_TRUE(load_plugin_help(dir.path(), &help, &found, &error));
  EXPECT_FALSE(found);
  EXPECT_TRUE(help.topic_names().empty());
}

}  // namespace
}  // namespace host
