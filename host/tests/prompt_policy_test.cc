// How the command line answers the plug-in's questions while files are copied in: which
// button each policy presses for each kind of box, the new names it makes up, and asking
// the person at the terminal.
#include "host/scripted/prompt_policy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {

PromptTexts texts() {
  PromptTexts t;
  t.rename = "Rename";
  t.skip = "Skip";
  t.cancel = "Cancel";
  t.new_name_prompt = "New name in the layout:";
  t.overwrite = "Overwrite";
  t.overwrite_all = "Overwrite all";
  t.skip_all = "Skip all";
  return t;
}

MessageBox box_with(const std::string& text, std::vector<std::string> buttons) {
  MessageBox box;
  box.lines = {"Ortolan", "An entry with this name exists already.", text};
  box.button_count = static_cast<int>(buttons.size());
  box.lines.insert(box.lines.end(), buttons.begin(), buttons.end());
  return box;
}

MessageBox clash_box(const std::string& name = "a.txt") {
  return box_with(name, {"Overwrite", "Overwrite all", "Rename", "Skip", "Cancel"});
}
// The clash box as the plug-in asks it now: with "Skip all".
MessageBox clash_box_with_skip_all(const std::string& name = "a.txt") {
  return box_with(name, {"Overwrite", "Overwrite all", "Rename", "Skip", "Skip all", "Cancel"});
}
MessageBox name_box(const std::string& name = "a.txt") {
  return box_with(name, {"Rename", "Skip", "Cancel"});
}
MessageBox other_box() { return box_with("", {"Retry", "Cancel"}); }

// The new-name dialog as the plug-in builds it, its edit field holding `old_name`.
struct NewNameDialog {
  explicit NewNameDialog(const std::string& old_name,
                         const char* prompt = "New name in the layout:") {
    const int types[] = {ITEM_DOUBLE_BOX, ITEM_TEXT,   ITEM_EDIT,
                         ITEM_TEXT,       ITEM_BUTTON, ITEM_BUTTON};
    for (int i = 0; i < 6; ++i) items[i].Type = types[i];
    std::snprintf(items[1].Data, sizeof items[1].Data, "%s", prompt);
    std::snprintf(items[2].Data, sizeof items[2].Data, "%s", old_name.c_str());
    request.items = items;
    request.item_count = 6;
  }
  std::string field() const { return items[2].Data; }
  FarDialogItem items[6] = {};
  DialogRequest request;
};

TEST(ClashPolicy, ParsesTheFourNames) {
  ClashPolicy policy = ClashPolicy::kAsk;
  EXPECT_TRUE(parse_clash_policy("overwrite", &policy));
  EXPECT_EQ(policy, ClashPolicy::kOverwrite);
  for (const char* bad : {"", "Skip", "overwrite-all", "skip "}) {
    EXPECT_FALSE(parse_clash_policy(bad, &policy)) << bad;
  }
}

TEST(PromptTexts, BoxesAreKnownByAllTheirButtons) {
  EXPECT_EQ(classify_box(clash_box(), texts()), BoxKind::kClash);
  EXPECT_EQ(classify_box(clash_box_with_skip_all(), texts()), BoxKind::kClash);
  EXPECT_EQ(classify_box(name_box(), texts()), BoxKind::kName);
  EXPECT_EQ(classify_box(other_box(), texts()), BoxKind::kOther);
  EXPECT_EQ(classify_box(box_with("", {"Skip", "Rename", "Cancel"}), texts()), BoxKind::kOther);
  EXPECT_EQ(classify_box(box_with("", {"Rename", "Skip"}), texts()), BoxKind::kOther);
  // The texts come from the plug-in's language, not from here.
  PromptTexts german = texts();
  german.skip = "Auslassen";
  EXPECT_EQ(classify_box(name_box(), german), BoxKind::kOther);
}

TEST(PromptAnswerer, EachPolicyPressesItsButtonForEachKindOfBox) {
  const struct {
    ClashPolicy policy;
    int clash, name, other;
    int left_out;
  } cases[] = {
      {ClashPolicy::kSkip, 3, 1, -1, 4},
      {ClashPolicy::kOverwrite, 0, 1, -1, 2},  // a refused name cannot be overwritten
      {ClashPolicy::kRename, 2, 0, -1, 1},
      {ClashPolicy::kAsk, 3, 1, -1, 4},  // no terminal: skip
  };
  for (const auto& c : cases) {
    std::ostringstream notes;
    PromptAnswerer answerer(c.policy, texts(), notes, nullptr);
    EXPECT_EQ(answerer.answer_box(clash_box()), c.clash) << static_cast<int>(c.policy);
    EXPECT_EQ(answerer.answer_box(clash_box_with_skip_all("c")), c.clash)
        << static_cast<int>(c.policy);
    EXPECT_EQ(answerer.answer_box(name_box("b")), c.name) << static_cast<int>(c.policy);
    EXPECT_EQ(answerer.answer_box(other_box()), c.other) << static_cast<int>(c.policy);
    EXPECT_EQ(answerer.left_out(), c.left_out) << static_cast<int>(c.policy);
    EXPECT_NE(notes.str().find("a box the copy does not expect; answered Esc"), std::string::npos);
  }
}

TEST(PromptAnswerer, AskWithoutTerminalSaysItSkipped) {
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kAsk, texts(), notes, nullptr);
  answerer.answer_box(clash_box());
  EXPECT_EQ(notes.str(), "Note: no terminal to ask: skipped\n");
}

TEST(DerivedName, PutsTheCountBeforeTheExtension) {
  const struct {
    std::string old_name;
    int attempt;
    bool refused;
    std::string expected;
  } cases[] = {
      {"report.txt", 1, false, "report~1.txt"},
      {"notes", 2, false, "notes~2"},
      {".bashrc", 1, false, ".bashrc~1"},  // a leading dot starts no extension
      {"archive.tar.gz", 12, false, "archive.tar~12.gz"},
      {"a:b?*.txt", 1, true, "a_b__~1.txt"},
      {"tab\there.txt", 1, true, "tab_here~1.txt"},
      {std::string(70, 'x') + ".txt", 1, true, std::string(58, 'x') + "~1.txt"},  // 64 in all
      // A taken name that is long gets room for its number too.
      {std::string(70, 'x') + ".txt", 1, false, std::string(58, 'x') + "~1.txt"},
      {std::string(60, 'x') + ".txt", 12, false, std::string(57, 'x') + "~12.txt"},
      // A long extension stays whole while the name fits.
      {"x." + std::string(20, 'e'), 1, false, "x~1." + std::string(20, 'e')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derived_name(c.old_name, c.attempt, c.refused), c.expected) << c.old_name;
  }
}

TEST(DerivedName, CutsARefusedNameByCharactersNotBytes) {
  std::string umlauts;
  for (int i = 0; i < 70; ++i) umlauts += "\xC3\xBC";  // ü
  std::string expected;
  for (int i = 0; i < 62; ++i) expected += "\xC3\xBC";
  EXPECT_EQ(derived_name(umlauts, 3, true), expected + "~3");
  // Characters beyond U+FFFF are two UTF-16 units each: 29 emoji, the number and ".txt"
  // make 64 units.
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(derived_name(emoji + ".txt", 1, false), emoji.substr(0, 29 * 4) + "~1.txt");
  // An extension too long to be one is kept in the name and cut with it.
  const std::string long_extension = "x." + std::string(20, 'e');
  EXPECT_EQ(derived_name(long_extension, 1, true), long_extension + "~1");
}

TEST(PromptAnswerer, RenameCountsUpWhileTheSameQuestionComesBack) {
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kRename, texts(), notes, nullptr);
  std::vector<std::string> names;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(answerer.answer_box(clash_box("a.txt")), 2);
    NewNameDialog dialog("a.txt");
    ASSERT_EQ(answerer.answer_dialog(dialog.request), 4);
    names.push_back(dialog.field());
  }
  // Another file starts again at 1; a refused name also loses what is not allowed.
  ASSERT_EQ(answerer.answer_box(name_box("b:c.txt")), 0);
  NewNameDialog refused("b:c.txt");
  ASSERT_EQ(answerer.answer_dialog(refused.request), 4);
  names.push_back(refused.field());
  EXPECT_EQ(names, (std::vector<std::string>{"a~1.txt", "a~2.txt", "a~3.txt", "b_c~1.txt"}));
  EXPECT_EQ(answerer.left_out(), 0);
}

TEST(PromptAnswerer, RenameGivesUpAfterNineTries) {
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kRename, texts(), notes, nullptr);
  for (int round = 0; round < 9; ++round) {
    ASSERT_EQ(answerer.answer_box(name_box("x")), 0) << round;
    NewNameDialog dialog("x");
    answerer.answer_dialog(dialog.request);
  }
  EXPECT_EQ(answerer.answer_box(name_box("x")), 1);
  EXPECT_EQ(answerer.left_out(), 1);
  EXPECT_NE(notes.str().find("after 9 tries: skipped"), std::string::npos) << notes.str();
  // The next file gets its renames again.
  EXPECT_EQ(answerer.answer_box(name_box("y")), 0);
}

// The questions about one file alternate when a new name is refused for another reason
// than the last one (too long, then taken): they show the file by its path or by its bare
// name, either cut at its start to fit the box.
TEST(PromptAnswerer, EveryRenameOfOneFileCountsWhateverTheQuestion) {
  const std::string path = "/home/u/d/" + std::string(70, 'x') + "-two.txt";
  const std::string name = path.substr(path.rfind('/') + 1);
  const struct {
    const char* what;
    std::string too_long_shows, taken_shows;
  } cases[] = {
      {"path both times", path, path},
      {"path, then the bare name", path, name},
      {"both cut at their start", "..." + path.substr(path.size() - 50),
       "..." + name.substr(name.size() - 50)},
      {"cut path, then the bare name", "..." + path.substr(path.size() - 50), name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream notes;
    PromptAnswerer answerer(ClashPolicy::kRename, texts(), notes, nullptr);
    std::vector<std::string> names;
    for (int round = 0; round < 5; ++round) {
      const bool too_long = round % 2 == 0;
      const MessageBox box = too_long ? name_box(c.too_long_shows) : clash_box(c.taken_shows);
      ASSERT_EQ(answerer.answer_box(box), too_long ? 0 : 2) << round;
      NewNameDialog dialog(name);
      ASSERT_EQ(answerer.answer_dialog(dialog.request), 4);
      names.push_back(dialog.field());
    }
    std::vector<std::string> expected;
    for (int n = 1; n <= 5; ++n) expected.push_back(std::string(58, 'x') + "~" + std::to_string(n) + ".txt");
    EXPECT_EQ(names, expected);
    // ... and the limit counts them all: four more, then the file is skipped.
    for (int round = 5; round < 9; ++round) {
      answerer.answer_box(round % 2 == 0 ? name_box(c.too_long_shows) : clash_box(c.taken_shows));
      NewNameDialog dialog(name);
      answerer.answer_dialog(dialog.request);
    }
    EXPECT_EQ(answerer.answer_box(clash_box(c.taken_shows)), 3);
    EXPECT_EQ(answerer.left_out(), 1);
  }
}

TEST(PromptAnswerer, AQuestionAboutAnotherFileStartsItsRenamesAgain) {
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kRename, texts(), notes, nullptr);
  // Each after a rename of the one before: ends that are alike are not the same file.
  const std::string shown[] = {"/d/a.txt", "/d/ba.txt", "/e/ba.txt", "...e/a.txt", "b.txt"};
  for (const std::string& text : shown) {
    SCOPED_TRACE(text);
    answerer.answer_box(clash_box(text));
    NewNameDialog dialog(text.substr(text.rfind('/') + 1));
    answerer.answer_dialog(dialog.request);
    EXPECT_NE(dialog.field().find("~1"), std::string::npos) << dialog.field();
  }
}

TEST(PromptAnswerer, OnlyTheNewNameDialogIsFilledIn) {
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kRename, texts(), notes, nullptr);
  NewNameDialog other("a.txt", "Name of the new folder:");
  EXPECT_EQ(answerer.answer_dialog(other.request), std::nullopt);
  EXPECT_EQ(other.field(), "a.txt");
  EXPECT_NE(notes.str().find("a dialog the copy does not expect"), std::string::npos);

  // However long the old name, the new one fits a long name, and so the field.
  NewNameDialog full(std::string(DIALOG_DATA_SIZE - 2, 'n'));
  EXPECT_EQ(answerer.answer_dialog(full.request), 4);
  EXPECT_EQ(full.field(), std::string(62, 'n') + "~1");
}

// A terminal that types the given lines (no value: end of input) and records what it was
// shown.
class TypedTerminal {
 public:
  explicit TypedTerminal(std::deque<std::optional<std::string>> lines) : lines_(std::move(lines)) {}
  TerminalQuestion question() {
    return [this](const std::string& context, const std::string& prompt) {
      shown.push_back(context + prompt);
      if (lines_.empty()) return std::optional<std::string>();
      std::optional<std::string> line = lines_.front();
      lines_.pop_front();
      return line;
    };
  }
  std::vector<std::string> shown;

 private:
  std::deque<std::optional<std::string>> lines_;
};

TEST(PromptAnswerer, AskTakesANumberOrTheStartOfAButtonsText) {
  const struct {
    std::deque<std::optional<std::string>> typed;
    int expected;
    size_t questions;
  } cases[] = {
      {{"2"}, 1, 1},
      {{" ren "}, 2, 1},
      {{"o", "overwrite"}, 0, 2},  // "o" starts two buttons; the whole text is one
      {{"OVERWRITE A"}, 1, 1},
      {{"9", "0", "", "x", "s"}, 3, 5},
      {{std::nullopt}, -1, 1},  // end of input: Esc
  };
  for (const auto& c : cases) {
    TypedTerminal terminal(c.typed);
    std::ostringstream notes;
    PromptAnswerer answerer(ClashPolicy::kAsk, texts(), notes, terminal.question());
    EXPECT_EQ(answerer.answer_box(clash_box("a.txt")), c.expected)
        << c.typed.front().value_or("EOF");
    ASSERT_EQ(terminal.shown.size(), c.questions);
    EXPECT_EQ(terminal.shown[0],
              "Ortolan\n  An entry with this name exists already.\n  a.txt\n"
              "Choose 1 Overwrite, 2 Overwrite all, 3 Rename, 4 Skip, 5 Cancel: ");
  }
}

TEST(PromptAnswerer, AskLetsThePersonTypeTheNewName) {
  const std::string too_long(DIALOG_DATA_SIZE, 'n');
  TypedTerminal terminal({"3", "", "3", "mine.txt", "3", std::nullopt, "3", too_long});
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kAsk, texts(), notes, terminal.question());
  std::vector<std::optional<std::string>> results;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(answerer.answer_box(clash_box("a.txt")), 2);
    NewNameDialog dialog("a.txt");
    const std::optional<int> closed = answerer.answer_dialog(dialog.request);
    results.push_back(closed ? std::optional<std::string>(dialog.field()) : std::nullopt);
  }
  // An empty line takes the name proposed; the end of input escapes the dialog, and so
  // does a name the field cannot hold (it is not cut).
  EXPECT_EQ(results, (std::vector<std::optional<std::string>>{"a~1.txt", "mine.txt",
                                                              std::nullopt, std::nullopt}));
  EXPECT_EQ(terminal.shown[1], "New name in the layout: a.txt\nNew name [a~1.txt]: ");
  EXPECT_NE(notes.str().find("longer than the dialog's field holds"), std::string::npos)
      << notes.str();
}

TEST(PromptAnswerer, AskAtATerminalAnswersAnyBox) {
  TypedTerminal terminal({"1"});
  std::ostringstream notes;
  PromptAnswerer answerer(ClashPolicy::kAsk, texts(), notes, terminal.question());
  EXPECT_EQ(answerer.answer_box(other_box()), 0);
  EXPECT_EQ(answerer.left_out(), 0);
}

}  // namespace
}  // namespace host
