// The command line's `image`: its arguments, how it answers the write dialog, and whole
// runs against the fake layout plug-in (the write key and the menu entry, the options in
// the dialog, progress and boxes, failures and exit statuses).
#include "host/cli/image_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/batch_commands.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

const std::string kLayoutPlugin = HOST_TEST_LAYOUT_MODULE;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs `body` with the process's current folder at `dir`, then goes back.
template <typename Body>
void in_folder(const std::string& dir, Body body) {
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  body();
  std::filesystem::current_path(old_cwd);
}

TEST(ImageArguments, OptionsAndPaths) {
  const struct {
    std::vector<std::string> args;
    std::string output;
    std::optional<std::string> label;
    bool joliet, strict_iso, dos_names;
    ClashPolicy policy;
    std::vector<std::string> paths;
    bool quiet;
  } cases[] = {
      {{"-o", "/tmp/x.iso", "a", "b"}, "/tmp/x.iso", {}, true, true, true, ClashPolicy::kSkip,
       {"a", "b"}, false},
      {{"a", "--output=/tmp/y.iso", "--label", "MY DISC", "--no-joliet", "--no-strict-iso",
        "--no-dos-names", "--on-clash", "rename", "-q"},
       "/tmp/y.iso", "MY DISC", false, false, false, ClashPolicy::kRename, {"a"}, true},
      {{"--label=", "--output", "/dev/null", "--on-clash=overwrite", "--quiet"}, "/dev/null", "",
       true, true, true, ClashPolicy::kOverwrite, {}, true},
      {{"-o", "/tmp/../tmp/./z.iso", "--", "-o", "--label", "-q"}, "/tmp/z.iso", {}, true, true,
       true, ClashPolicy::kSkip, {"-o", "--label", "-q"}, false},
  };
  for (const auto& c : cases) {
    ImageOptions options;
    std::string error;
    ASSERT_TRUE(parse_image_arguments(c.args, &options, &error)) << error;
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.label, c.label);
    EXPECT_EQ(options.joliet, c.joliet);
    EXPECT_EQ(options.strict_iso, c.strict_iso);
    EXPECT_EQ(options.dos_names, c.dos_names);
    EXPECT_EQ(options.on_clash, c.policy);
    EXPECT_EQ(options.paths, c.paths);
    EXPECT_EQ(options.quiet, c.quiet);
  }
}

TEST(ImageArguments, ExcludeIsRepeatableAndNeedsAGlob) {
  ImageOptions options;
  std::string error;
  ASSERT_TRUE(parse_image_arguments(
      {"-o", "/x.iso", "--exclude", "*.o", "a/", "--exclude=build/", "b"}, &options, &error))
      << error;
  EXPECT_EQ(options.excludes, (std::vector<std::string>{"*.o", "build/"}));
  EXPECT_EQ(options.paths, (std::vector<std::string>{"a/", "b"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "/x.iso", "--exclude"},
        std::vector<std::string>{"-o", "/x.iso", "--exclude="}}) {
    ImageOptions refused;
    EXPECT_FALSE(parse_image_arguments(args, &refused, &error));
    EXPECT_EQ(error, "--exclude needs GLOB, the names or paths to leave out");
  }
}

TEST(ImageArguments, ARelativeFileIsTakenFromTheCurrentFolder) {
  TempDir dir;
  ImageOptions options;
  std::string error;
  in_folder(dir.path(), [&] {
    ASSERT_TRUE(parse_image_arguments({"-o", "sub/../x.iso"}, &options, &error)) << error;
  });
  EXPECT_EQ(options.output, dir.file("x.iso"));
}

TEST(ImageArguments, ProblemsAreNamed) {
  const std::string longest = "/" + std::string(kDialogTextLimit - 1, 'f');
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"a"}, "image needs -o FILE, the image file to write"},
      {{"a", "-o"}, "-o needs FILE, the image file to write"},
      {{"-o", ""}, "-o needs FILE, the image file to write, not an empty text"},
      {{"-o", "/a", "--output=/b"}, "image writes one file: -o is given twice"},
      {{"-o", "/a", "--label"}, "--label needs TEXT, the volume label"},
      {{"-o", "/a", "--on-clash=merge"},
       "--on-clash takes ask, skip, overwrite or rename, not \"merge\""},
      {{"-o", "/a", "--joliet"}, "unknown option for image: --joliet"},
      {{"-o", longest + "f"},
       "the image file's path is 512 bytes long; the write dialog takes at most 511"},
      {{"-o", "/a", "--label", std::string(512, 'L')},
       "the label is 512 bytes long; the write dialog takes at most 511"},
  };
  for (const auto& c : cases) {
    ImageOptions options;
    std::string error;
    EXPECT_FALSE(parse_image_arguments(c.args, &options, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // The longest texts that fit are taken whole.
  ImageOptions options;
  std::string error;
  EXPECT_TRUE(parse_image_arguments({"-o", longest, "--label", std::string(511, 'L')}, &options,
                                    &error))
      << error;
  EXPECT_EQ(options.output, longest);
}

// "-o -" is standard output, written directly; a terminal there is refused.
TEST(ImageArguments, DashIsStandardOutputUnlessThatIsATerminal) {
  ImageOptions options;
  std::string error;
  const bool taken = parse_image_arguments({"-o", "-", "a"}, &options, &error);
  if (isatty(STDOUT_FILENO)) {
    EXPECT_FALSE(taken);
    EXPECT_EQ(error, "standard output is a terminal: send the image (-o -) to a file or a pipe");
  } else {
    ASSERT_TRUE(taken) << error;
    EXPECT_EQ(options.output, "/dev/stdout");
    EXPECT_EQ(options.paths, std::vector<std::string>{"a"});
  }
}

// The write dialog as the plug-in builds it, with the texts of a previous write.
struct WriteDialog {
  WriteDialog() {
    const int types[26] = {3, 2, 2, 7, 7, 9, 0, 0, 0, 8, 4, 8, 8,
                           8, 0, 4, 2, 0, 6, 8, 8, 8, 8, 8, 8, 8};
    for (int i = 0; i < 26; ++i) items[i].Type = types[i];
    std::snprintf(items[0].Data, sizeof items[0].Data, "Write it");
    std::snprintf(items[10].Data, sizeof items[10].Data, "old.iso");
    std::snprintf(items[15].Data, sizeof items[15].Data, "OLD");
    items[11].Selected = 0;
    items[12].Selected = 1;
    items[13].Selected = 1;
    request.items = items;
    request.item_count = 26;
  }
  FarDialogItem items[26] = {};
  DialogRequest request;
};

TEST(WriteDialog, RecognisedByItsSizeAndTitle) {
  WriteDialog dialog;
  EXPECT_TRUE(is_write_dialog(dialog.request, "Write it"));
  EXPECT_FALSE(is_write_dialog(dialog.request, "Write"));
  dialog.request.item_count = 25;
  EXPECT_FALSE(is_write_dialog(dialog.request, "Write it"));
  // With the verify check box as its last item.
  dialog.request.item_count = 27;
  EXPECT_TRUE(is_write_dialog(dialog.request, "Write it"));
  dialog.request.item_count = 28;
  EXPECT_FALSE(is_write_dialog(dialog.request, "Write it"));
}

TEST(WriteDialog, AnsweredFromTheOptions) {
  WriteDialog dialog;
  ImageOptions options;
  options.output = "/images/new.iso";
  options.joliet = true;
  options.strict_iso = false;
  options.dos_names = false;
  std::string problem;
  EXPECT_EQ(answer_write_dialog(dialog.request, options, &problem), 3);
  EXPECT_EQ(dialog.items[9].Selected, 1);
  EXPECT_STREQ(dialog.items[10].Data, "/images/new.iso");
  EXPECT_EQ(dialog.items[11].Selected, 1);
  EXPECT_EQ(dialog.items[12].Selected, 0);
  EXPECT_EQ(dialog.items[13].Selected, 0);
  EXPECT_STREQ(dialog.items[15].Data, "OLD");  // no label given: the dialog's stays

  options.label = "HOLIDAY";
  EXPECT_EQ(answer_write_dialog(dialog.request, options, &problem), 3);
  EXPECT_STREQ(dialog.items[15].Data, "HOLIDAY");
}

TEST(WriteDialog, AnItemOfAnotherTypeIsNotTouched) {
  WriteDialog dialog;
  dialog.items[15].Type = ITEM_TEXT;
  ImageOptions options;
  options.output = "/images/new.iso";
  options.label = "NEW";
  std::string problem;
  EXPECT_EQ(answer_write_dialog(dialog.request, options, &problem), std::nullopt);
  EXPECT_EQ(problem, "item 15 of the write dialog is not the volume label's edit field");
  EXPECT_EQ(dialog.items[9].Selected, 0);
  EXPECT_STREQ(dialog.items[10].Data, "old.iso");
}

class ImageCommandTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    BatchFrontEnd::Options options;
    options.clock = [] { return uint64_t{0}; };
    BatchFrontEnd front(err, options);
    BatchCommands commands(out, err, front, "/nowhere");
    commands.set_terminal(nullptr);
    commands.set_progress_sources({[this] { return clock_ms += clock_step; },
                                   [this]() -> std::optional<uint64_t> {
                                     if (bytes) *bytes += bytes_step;
                                     return bytes;
                                   }});
    args.insert(args.begin(), {"--plugin", kLayoutPlugin, "image"});
    const int status = commands.run(args);
    front.finish();
    return status;
  }
  std::string local(const std::string& name) const { return source.file(name); }
  // The fake image's text, without its padding.
  std::string image_text(const std::string& path) const {
    const std::string image = read_file(path).value_or("");
    return image.substr(0, image.find('\0'));
  }

  // The progress's clock and bytes written: each reading moves them on by a step. No
  // bytes: the progress shows only the plug-in's lines.
  uint64_t clock_ms = 0;
  uint64_t clock_step = 0;
  std::optional<uint64_t> bytes;
  uint64_t bytes_step = 0;

  TempDir config;
  ScopedEnv config_home{"XDG_CONFIG_HOME", config.path()};
  ScopedEnv no_fault{"FAKE_LAYOUT_FAULT", std::nullopt};
  TempDir source;
  TempDir target;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ImageCommandTest, WritesTheCopiedLayoutWithTheDialogsOwnLabel) {
  std::filesystem::create_directories(local("src/sub"));
  ASSERT_TRUE(write_file(local("src/sub/a.txt"), "hello"));
  const std::string image = target.file("out.iso");
  ASSERT_EQ(run({"-o", image, local("src")}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  const std::string text = image_text(image);
  EXPECT_TRUE(contains(text, "label=OLD LABEL\njoliet=1\nstrict_iso=1\ndos_names=1\n")) << text;
  EXPECT_TRUE(contains(text, "src\t-\nsrc/sub\t-\nsrc/sub/a.txt\t5\n")) << text;
  EXPECT_EQ(read_file(image)->size() % 2048, 0u);
  // The dialog and its answer, then the progress, on standard error.
  EXPECT_TRUE(contains(err.str(), "Write the fake layout\n")) << err.str();
  EXPECT_TRUE(
      contains(err.str(), "Set: [x] To a file:\nTyped: [" + image + "]\nAnswer: [ Write it ]\n"))
      << err.str();
  EXPECT_TRUE(contains(err.str(), "Fake writing  Sector 1 of 2\n")) << err.str();
  EXPECT_TRUE(contains(err.str(), "Fake writing  Sector 2 of 2\n")) << err.str();
}

TEST_F(ImageCommandTest, TheOptionsReachTheDialog) {
  ASSERT_TRUE(write_file(local("a.txt"), "x"));
  const std::string image = target.file("out.iso");
  ASSERT_EQ(run({"-o", image, "--label", "HOLIDAY 2023", "--no-joliet", "--no-strict-iso",
                 "--no-dos-names", local("a.txt")}),
            0)
      << err.str();
  EXPECT_TRUE(contains(image_text(image),
                       "label=HOLIDAY 2023\njoliet=0\nstrict_iso=0\ndos_names=0\n"));
  EXPECT_TRUE(contains(err.str(), "Typed: [HOLIDAY 2023]\n")) << err.str();
}

TEST_F(ImageCommandTest, WithoutPathsTheLayoutIsWrittenAsItIs) {
  const std::string image = target.file("empty.iso");
  ASSERT_EQ(run({"-o", image}), 0) << err.str();
  EXPECT_TRUE(contains(image_text(image), "label=OLD LABEL\n"));
}

TEST_F(ImageCommandTest, WithoutTheWriteKeyThePluginsMenuEntryWrites) {
  ScopedEnv fault("FAKE_LAYOUT_FAULT", "no-write-key");
  ASSERT_TRUE(write_file(local("a.txt"), "x"));
  const std::string image = target.file("out.iso");
  ASSERT_EQ(run({"-o", image, local("a.txt")}), 0) << err.str();
  EXPECT_TRUE(contains(image_text(image), "a.txt\t1\n"));
}

TEST_F(ImageCommandTest, AFailedWriteExitsWithOneAndItsText) {
  ASSERT_TRUE(write_file(local("a.txt"), "x"));
  const std::string image = target.file("out.iso");
  const struct {
    const char* fault;
    std::string last_line;  // what standard error ends with
  } cases[] = {
      {"write-fails", "ortolan: the write failed: The image cannot be written: " + image + "\n"},
      {"write-question", "ortolan: the write failed: The image cannot be written:\n"},
      {"no-write",
       "ortolan: the plug-in showed no write dialog (\"Write the fake layout\") for its write "
       "key Ctrl+G or its plug-ins menu; nothing was written\n"},
      {"odd-dialog",
       "ortolan: the write dialog was not answered: item 10 of the write dialog is not the "
       "image file's edit field\n"},
      {"no-image", "ortolan: the plug-in reported no failure, but " + image + " does not exist\n"},
  };
  for (const auto& c : cases) {
    ScopedEnv fault("FAKE_LAYOUT_FAULT", c.fault);
    EXPECT_EQ(run({"-o", image, local("a.txt")}), 1) << c.fault << "\n" << err.str();
    const std::string printed = err.str();
    ASSERT_GE(printed.size(), c.last_line.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - c.last_line.size()), c.last_line)
        << c.fault << "\n"
        << printed;
    EXPECT_FALSE(std::filesystem::exists(image)) << c.fault;
  }
  // The failure's box is printed in full; a question while writing is answered Esc.
  ScopedEnv fault("FAKE_LAYOUT_FAULT", "write-question");
  run({"-o", image, local("a.txt")});
  EXPECT_TRUE(contains(err.str(), "Fake layout\n  The image cannot be written:\n[ Fine ] [ Stop ]\n"
                                  "Answer: Esc\n"))
      << err.str();
}

TEST_F(ImageCommandTest, QuietPrintsOnlyWhatWentWrong) {
  ASSERT_TRUE(write_file(local("a.txt"), "x"));
  const std::string image = target.file("out.iso");
  EXPECT_EQ(run({"-q", "-o", image, local("a.txt")}), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(contains(image_text(image), "a.txt\t1\n"));

  // A failure's box and its line; a dialog that could not be answered, in full.
  ScopedEnv fault("FAKE_LAYOUT_FAULT", "write-fails");
  EXPECT_EQ(run({"--quiet", "-o", image, local("a.txt")}), 1);
  EXPECT_TRUE(contains(err.str(), "Fake layout\n  The image cannot be written:\n  " + image))
      << err.str();
  EXPECT_TRUE(err.str().ends_with("ortolan: the write failed: The image cannot be written: " +
                                  image + "\n"))
      << err.str();
  EXPECT_FALSE(contains(err.str(), "Write the fake layout")) << err.str();
  ScopedEnv odd("FAKE_LAYOUT_FAULT", "odd-dialog");
  EXPECT_EQ(run({"-q", "-o", image, local("a.txt")}), 1);
  EXPECT_TRUE(contains(err.str(), "Write the fake layout\n")) << err.str();
  EXPECT_TRUE(contains(err.str(), "Answer: Esc\n")) << err.str();
}

// Quiet: one line per item left out (the box's "PATH: reason" line, or the name and the
// message), one per note, and the count at the end; nothing for a question answered
// without leaving anything out.
TEST_F(ImageCommandTest, QuietNamesEachItemLeftOutOnALine) {
  std::filesystem::create_directories(local("docs"));
  ASSERT_TRUE(write_file(local("docs/readme.txt"), "taken in the layout"));
  ASSERT_TRUE(write_file(local("bad;name"), "x"));
  ASSERT_TRUE(write_file(local("a.txt"), "x"));
  const std::string image = target.file("out.iso");
  const struct {
    const char* fault;
    const char* policy;
    int status;
    std::string printed;
  } cases[] = {
      {"", "skip", 3,
       local("docs/readme.txt") + ": That name is in use\n"
       "bad;name: That name cannot be used\n"
       "ortolan: 2 items left out; the image was written without them\n"},
      {"", "rename", 0, ""},
      {"source-changed", "rename", 3, "/src/log.txt: shrank while read\n"},
      {"notes", "rename", 0,
       "Left out of its own image: " + image + "\nThe label was shortened.\n"
       "The settings were damaged.\n"},
  };
  for (const auto& c : cases) {
    ScopedEnv fault("FAKE_LAYOUT_FAULT", c.fault);
    EXPECT_EQ(run({"-q", "--on-clash", c.policy, "-o", image, local("docs"), local("bad;name"),
                   local("a.txt")}),
              c.status)
        << c.fault << " " << c.policy << "\n"
        << err.str();
    EXPECT_EQ(err.str(), c.printed) << c.fault << " " << c.policy;
  }
}

// Without -q the write's progress shows percent, MiB, rate and time left, and a last line
// tells what was written.
TEST_F(ImageCommandTest, ProgressShowsTheFiguresAndTheEndWhatWasWritten) {
  std::filesystem::create_directories(local("src/sub"));
  ASSERT_TRUE(write_file(local("src/sub/a.txt"), "hello"));
  const std::string image = target.file("out.iso");
  bytes = 0;
  bytes_step = 3 * 1024 * 1024;
  clock_step = 1000;
  ASSERT_EQ(run({"-o", image, local("src")}), 0) << err.str();
  // The layout holds a 5 GB file from a disc: the image is far from done.
  EXPECT_TRUE(contains(err.str(), "Fake writing  0%  3.0 MiB  3.0 MiB/s  ")) << err.str();
  EXPECT_TRUE(contains(err.str(), " left  Sector 1 of 2\n")) << err.str();
  EXPECT_TRUE(err.str().ends_with("Wrote " + image + ": 2 KiB (2048 bytes), 4 files in 4 folders\n"))
      << err.str();
}

TEST_F(ImageCommandTest, AnImageFileLeftAsItWasIsAFailure) {
  ScopedEnv fault("FAKE_LAYOUT_FAULT", "no-image");
  const std::string image = target.file("out.iso");
  ASSERT_TRUE(write_file(image, std::string(4096, 'x')));
  EXPECT_EQ(run({"-o", image}), 1);
  EXPECT_TRUE(contains(err.str(), "ortolan: the plug-in reported no failure, but " + image +
                                      " is as it was before the write\n"))
      << err.str();
}

// The exit status tells a script what became of the image; the target is untouched
// whenever nothing was written.
TEST_F(ImageCommandTest, TheExitStatusTellsWhatWasWritten) {
  std::filesystem::create_directories(local("docs"));
  ASSERT_TRUE(write_file(local("docs/readme.txt"), "taken in the layout"));
  ASSERT_TRUE(write_file(local("a.txt"), "x"));
  const std::string image = target.file("out.iso");
  const struct {
    const char* fault;
    std::vector<std::string> args;
    int status;
    bool written;
    std::string told;  // a line standard error holds
  } cases[] = {
      {"", {local("a.txt")}, 0, true, ""},
      // Notes after the write do not change the status.
      {"notes", {local("a.txt")}, 0, true, "  Left out of its own image: " + image + "\n"},
      // Something left out while copying in: written without it.
      {"", {local("docs"), local("a.txt")}, 3, true,
       "ortolan: 1 item left out; the image was written without them\n"},
      {"source-changed", {local("a.txt")}, 3, true, "  /src/log.txt: shrank while read\n"},
      // A PATH that does not exist: nothing is opened or written.
      {"", {local("missing"), local("a.txt")}, 2, false,
       "ortolan: " + local("missing") + ": no such file or folder\n"},
      // Everything left out: an empty image would only replace the target.
      {"", {local("docs")}, 1, false,
       "ortolan: nothing to write: every PATH was left out; " + image + " is left as it was\n"},
      {"write-fails", {local("a.txt")}, 1, false,
       "ortolan: the write failed: The image cannot be written: " + image + "\n"},
      {"too-deep", {local("a.txt")}, 1, false,
       "ortolan: use --no-strict-iso to allow folders nested deeper than 8 levels\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.status));
    ScopedEnv fault("FAKE_LAYOUT_FAULT", c.fault);
    ASSERT_TRUE(write_file(image, "kept"));
    std::vector<std::string> args = {"-o", image};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), c.status) << err.str();
    EXPECT_EQ(read_file(image) != "kept", c.written);
    if (!c.told.empty()) {
      EXPECT_TRUE(contains(err.str(), c.told)) << err.str();
    }
    if (c.status == 2) {
      EXPECT_FALSE(contains(err.str(), "Write the fake layout")) << err.str();
    }
  }
}

TEST_F(ImageCommandTest, TheStrictIsoHintOnlyWhenStrictIsoIsOn) {
  ScopedEnv fault("FAKE_LAYOUT_FAULT", "too-deep");
  const std::string image = target.file("out.iso");
  EXPECT_EQ(run({"-o", image}), 1);
  EXPECT_TRUE(contains(err.str(), "--no-strict-iso")) << err.str();
  EXPECT_EQ(run({"--no-strict-iso", "-o", image}), 1);
  EXPECT_FALSE(contains(err.str(), "--no-strict-iso")) << err.str();
  EXPECT_TRUE(contains(err.str(), "ortolan: the write failed: Folders nest too deep:")) << err.str();
}

TEST_F(ImageCommandTest, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"dir"}, {"-o", "/tmp/x.iso", "--no-such-option"}}) {
    EXPECT_EQ(run(args), 2);
    EXPECT_TRUE(contains(err.str(), "Usage: ")) << err.str();
  }
  BatchFrontEnd front(err, BatchFrontEnd::Options{});
  BatchCommands commands(out, err, front, "/nowhere");
  out.str("");
  ASSERT_EQ(commands.run({"--help"}), 0);
  for (const char* part : {"image -o FILE [OPTIONS] [PATH...]", "--no-strict-iso", "--label TEXT",
                           "With no PATH"}) {
    EXPECT_TRUE(contains(out.str(), part)) << part;
  }
}

}  // namespace
}  // namespace host
