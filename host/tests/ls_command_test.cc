// The command line's `ls`: its arguments and whole
// runs against the fake layout plug-in (listing, summary, questions answered by policy,
// exit statuses).
#include "host/cli/ls_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/batch_commands.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

const std::string kLayoutPlugin = HOST_TEST_LAYOUT_MODULE;
const std::string kModuleDir = HOST_TEST_MODULE_DIR;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LsArguments, OptionsAndPaths) {
  const struct {
    std::vector<std::string> args;
    bool ok;
    ClashPolicy policy;
    bool summary;
    std::vector<std::string> paths;
  } cases[] = {
      {{"a", "b"}, true, ClashPolicy::kSkip, false, {"a", "b"}},
      {{"--summary", "a", "--on-clash=rename"}, true, ClashPolicy::kRename, true, {"a"}},
      {{"--on-clash", "overwrite", "-", "a"}, true, ClashPolicy::kOverwrite, false, {"-", "a"}},
      {{"--on-clash=ask", "--", "--summary", "-x"},
       true,
       ClashPolicy::kAsk,
       false,
       {"--summary", "-x"}},
  };
  for (const auto& c : cases) {
    LsOptions options;
    std::string error;
    ASSERT_TRUE(parse_ls_arguments(c.args, &options, &error)) << error;
    EXPECT_EQ(options.on_clash, c.policy);
    EXPECT_EQ(options.summary, c.summary);
    EXPECT_EQ(options.paths, c.paths);
  }
}

// --disc needs no PATH; -d chooses its recorder.
TEST(LsArguments, DiscAndItsRecorder) {
  LsOptions options;
  std::string error;
  ASSERT_TRUE(parse_ls_arguments({"--disc"}, &options, &error)) << error;
  EXPECT_TRUE(options.disc);
  EXPECT_EQ(options.drive, 0);
  EXPECT_TRUE(options.paths.empty());
  LsOptions chosen;
  ASSERT_TRUE(parse_ls_arguments({"-d", "3", "--disc", "new.txt"}, &chosen, &error)) << error;
  EXPECT_EQ(chosen.drive, 3);
  EXPECT_EQ(chosen.paths, std::vector<std::string>{"new.txt"});
}

TEST(LsArguments, ProblemsAreNamed) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "ls needs at least one PATH to copy into the layout, or --disc"},
      {{"--summary"}, "ls needs at least one PATH to copy into the layout, or --disc"},
      {{"-d", "1", "a"}, "-d N chooses the recorder of --disc; give --disc too"},
      {{"--disc", "-d"}, "-d needs N, the recorder's number (ortolan info lists them, from 0)"},
      {{"--disc", "-d", "-1"}, "-d needs N, the recorder's number (ortolan info lists them, from 0)"},
      {{"--on-clash=merge", "a"}, "--on-clash takes ask, skip, overwrite or rename, not \"merge\""},
      {{"a", "--on-clash"}, "--on-clash needs a policy: ask, skip, overwrite or rename"},
      {{"-r", "a"}, "unknown option for ls: -r"},
  };
  for (const auto& c : cases) {
    LsOptions options;
    std::string error;
    EXPECT_FALSE(parse_ls_arguments(c.args, &options, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(LsArguments, ExcludeIsRepeatableAndNeedsAGlob) {
  LsOptions options;
  std::string error;
  ASSERT_TRUE(
      parse_ls_arguments({"--exclude", "*.o", "a/", "--exclude=build/", "b"}, &options, &error))
      << error;
  EXPECT_EQ(options.excludes, (std::vector<std::string>{"*.o", "build/"}));
  EXPECT_EQ(options.paths, (std::vector<std::string>{"a/", "b"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a", "--exclude"}, std::vector<std::string>{"a", "--exclude="}}) {
    LsOptions refused;
    EXPECT_FALSE(parse_ls_arguments(args, &refused, &error));
    EXPECT_EQ(error, "--exclude needs GLOB, the names or paths to leave out");
  }
}

class LsCommandTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args, std::optional<TerminalQuestion> terminal = {}) {
    out.str("");
    err.str("");
    BatchFrontEnd::Options options;
    options.clock = [] { return uint64_t{0}; };
    BatchFrontEnd front(err, options);
    BatchCommands commands(out, err, front, "/nowhere");
    if (terminal) commands.set_terminal(*terminal);
    args.insert(args.begin(), {"--plugin", kLayoutPlugin, "ls"});
    const int status = commands.run(args);
    front.finish();
    return status;
  }
  std::string local(const std::string& name) const { return source.file(name); }

  TempDir config;
  ScopedEnv config_home{"XDG_CONFIG_HOME", config.path()};
  ScopedEnv no_fault{"FAKE_LAYOUT_FAULT", std::nullopt};
  TempDir source;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(LsCommandTest, CopiesThePathsInAndListsTheLayout) {
  std::filesystem::create_directories(local("src/sub"));
  ASSERT_TRUE(write_file(local("src/a.txt"), "hello"));
  ASSERT_TRUE(write_file(local("src/sub/b\tc.txt"), "x"));
  ASSERT_TRUE(write_file(local("top.txt"), "1234"));
  ASSERT_EQ(run({local("src"), local("top.txt")}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "big.iso\t5000000000\t---sa\n"
            "docs/\t-\td----\n"
            "docs/old/\t-\td----\n"
            "docs/readme.txt\t12\t----a\n"
            "odd\\tname\\n.txt\t3\t----a\n"
            "src/\t-\td----\n"
            "src/a.txt\t5\t----a\n"
            "src/sub/\t-\td----\n"
            "src/sub/b\\tc.txt\t1\t----a\n"
            "top.txt\t4\t----a\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(LsCommandTest, SummaryCountsFoldersFilesAndBytes) {
  ASSERT_TRUE(write_file(local("top.txt"), "1234"));
  ASSERT_EQ(run({"--summary", local("top.txt")}), 0) << err.str();
  EXPECT_EQ(out.str(), "folders\t2\nfiles\t4\nbytes\t5000000019\n");
}

TEST_F(LsCommandTest, AMissingPathIsABadCommandLineAndNothingIsListed) {
  ASSERT_TRUE(write_file(local("top.txt"), ""));
  EXPECT_EQ(run({local("missing"), local("top.txt")}), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ortolan: " + local("missing") + ": no such file or folder\n");
}

TEST_F(LsCommandTest, QuestionsAreAnsweredByThePolicy) {
  // docs/readme.txt is taken in the layout; "bad;name" is not allowed there.
  std::filesystem::create_directories(local("docs"));
  ASSERT_TRUE(write_file(local("docs/readme.txt"), "new text"));
  ASSERT_TRUE(write_file(local("bad;name"), "x"));
  const struct {
    const char* policy;
    int status;
    std::vector<std::string> lines;  // the layout's lines that tell the answer
    std::string answers;             // the answers as printed, in order
  } cases[] = {
      {"skip", 3, {"docs/readme.txt\t12\t----a"}, "[ Leave out ]|[ Leave out ]"},
      {"overwrite", 3, {"docs/readme.txt\t8\t----a"}, "[ Replace ]|[ Leave out ]"},
      {"rename",
       0,
       {"bad_name~1\t1\t----a", "docs/readme.txt\t12\t----a", "docs/readme~1.txt\t8\t----a"},
       "[ Give another name ]|[ Fine ]|[ Give another name ]|[ Fine ]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({std::string("--on-clash=") + c.policy, local("docs"), local("bad;name")}),
              c.status)
        << c.policy << "\n"
        << err.str();
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(contains(out.str(), line + "\n")) << c.policy << ": " << line << "\n"
                                                    << out.str();
    }
    std::string answers;
    std::istringstream printed(err.str());
    for (std::string line; std::getline(printed, line);) {
      if (line.rfind("Answer: ", 0) == 0) answers += (answers.empty() ? "" : "|") + line.substr(8);
    }
    EXPECT_EQ(answers, c.answers) << c.policy << "\n" << err.str();
    if (c.status != 0) {
      EXPECT_TRUE(contains(err.str(), " left out\n")) << err.str();
    }
  }
  // Both questions were shown in full, with the plug-in's own button texts.
  run({"--on-clash=skip", local("docs"), local("bad;name")});
  EXPECT_TRUE(contains(err.str(), "Fake layout\n  That name is in use:\n  " +
                                      local("docs/readme.txt") +
                                      "\n[ Replace ] [ Replace all ] [ Give another name ] "
                                      "[ Leave out ] [ Stop ]\n"))
      << err.str();
  EXPECT_TRUE(contains(err.str(), "ortolan: 2 items left out\n")) << err.str();
}

TEST_F(LsCommandTest, AskUsesTheTerminalElseSkips) {
  ASSERT_TRUE(write_file(local("big.iso"), "x"));
  std::vector<std::string> asked;
  TerminalQuestion terminal = [&](const std::string&, const std::string& prompt) {
    asked.push_back(prompt);
    return std::optional<std::string>("replace");
  };
  EXPECT_EQ(run({"--on-clash=ask", local("big.iso")}, terminal), 0) << err.str();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(contains(out.str(), "big.iso\t1\t----a\n")) << out.str();

  EXPECT_EQ(run({"--on-clash=ask", local("big.iso")}, TerminalQuestion()), 3);
  EXPECT_TRUE(contains(err.str(), "Note: no terminal to ask: skipped\n")) << err.str();
  EXPECT_TRUE(contains(out.str(), "big.iso\t5000000000\t---sa\n")) << out.str();
}

TEST_F(LsCommandTest, AnIncompleteListingFails) {
  ASSERT_TRUE(write_file(local("top.txt"), ""));
  ScopedEnv fault("FAKE_LAYOUT_FAULT", "enter");
  EXPECT_EQ(run({local("top.txt")}), 1);
  EXPECT_TRUE(contains(out.str(), "top.txt\t0\t----a\n")) << out.str();
  EXPECT_EQ(err.str(),
            "ortolan: cannot enter /docs/\n"
            "ortolan: the listing of the layout is incomplete\n");
}

TEST_F(LsCommandTest, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--on-clash=never", "x"}, {"--recursive", "x"}}) {
    EXPECT_EQ(run(args), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(contains(err.str(), "Usage: ")) << err.str();
  }
  // A PATH that looks like an option goes after "--".
  ASSERT_TRUE(write_file(local("-dash"), ""));
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(source.path());
  const int status = run({"--", "-dash"});
  std::filesystem::current_path(old_cwd);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_TRUE(contains(out.str(), "-dash\t0\t----a\n")) << out.str();
}

TEST_F(LsCommandTest, APluginThatOpensNoPanelFails) {
  out.str("");
  err.str("");
  BatchFrontEnd front(err, BatchFrontEnd::Options{});
  BatchCommands commands(out, err, front, "/nowhere");
  EXPECT_EQ(commands.run({"--plugin", kModuleDir + "/fake_plugin_minimal.so", "ls", "/tmp"}), 1);
  EXPECT_EQ(err.str(), "ortolan: the plug-in opened no panel from its disk menu\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(LsCommandTest, HelpDescribesTheOutputAndThePolicies) {
  BatchFrontEnd front(err, BatchFrontEnd::Options{});
  BatchCommands commands(out, err, front, "/nowhere");
  ASSERT_EQ(commands.run({"--help"}), 0);
  for (const char* part : {"ls [OPTIONS] PATH...", "PATH IN THE LAYOUT<tab>SIZE<tab>ATTRIBUTES",
                           "d folder, r read-only, h hidden, s system", "--on-clash=POLICY",
                           "rename     take a new name: name~1.ext", "--summary",
                           "Exit status of image, burn and ls:",
                           "3  written, but not everything"}) {
    EXPECT_TRUE(contains(out.str(), part)) << part;
  }
}

}  // namespace
}  // namespace host
