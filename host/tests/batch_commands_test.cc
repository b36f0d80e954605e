// The command line's subcommands, run in-process against the fake plug-in and the fake
// SCSI layer.
#include <gtest/gtest.h>

#include <algorithm>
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

const std::string kModuleDir = HOST_TEST_MODULE_DIR;
const std::string kFakePlugin = kModuleDir + "/fake_plugin.so";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class BatchCommandsTest : public ::testing::Test {
 protected:
  // Runs the command line with the program "installed" in `program_dir`.
  int run(std::vector<std::string> args, const std::string& program_dir = "/nowhere") {
    BatchFrontEnd::Options options;
    options.clock = [] { return uint64_t{0}; };
    BatchFrontEnd front(err, options);
    BatchCommands commands(out, err, front, program_dir);
    int status = commands.run(args);
    front.finish();
    return status;
  }

  TempDir config;
  ScopedEnv config_home{"XDG_CONFIG_HOME", config.path()};
  ScopedEnv no_plugin_env{"ORTOLAN_PLUGIN", std::nullopt};
  ScopedEnv aspi{"ORTOLAN_ASPI", kModuleDir + "/fake_aspi.so"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(BatchCommandsTest, InfoListsMenusRecordersAndSettings) {
  ASSERT_EQ(run({"info", "--plugin", kFakePlugin}), 0) << err.str();
  const std::string settings = config.path() + "/ortolan/Software/Ortolan Plugin.reg";
  EXPECT_EQ(out.str(),
            "Plug-in: " + kFakePlugin +
                "\n"
                "Disk menu:\n  Fake disc\n"
                "Plug-ins menu:\n  Fake plug-in\n"
                "Configuration menu:\n  Fake settings\n"
                "Recorders:\n  -d 0  ORTOLAN Virtual CD-RW   1.00  (adapter 0, target 1)\n"
                "        disc: none\n"
                "Settings: " +
                settings + " (not created yet)\n");
  // ExitFAR ran: its goodbye is the only thing on the error stream.
  EXPECT_EQ(err.str(), "Bye\n");

  std::filesystem::create_directories(config.path() + "/ortolan/Software");
  ASSERT_TRUE(write_file(settings, ""));
  out.str("");
  ASSERT_EQ(run({"--plugin=" + kFakePlugin, "info"}), 0);
  EXPECT_TRUE(contains(out.str(), "Settings: " + settings + " (exists)\n")) << out.str();
}

TEST_F(BatchCommandsTest, InfoWithoutScsiLayerListsNone) {
  ScopedEnv missing("ORTOLAN_ASPI", "/nonexistent/libwnaspi32.so");
  ASSERT_EQ(run({"info", "--plugin", kFakePlugin}), 0) << err.str();
  EXPECT_TRUE(contains(out.str(),
                       "Recorders:\n  none\n  (SCSI layer /nonexistent/libwnaspi32.so not found)\n"))
      << out.str();
}

TEST_F(BatchCommandsTest, PluginComesFromOptionElseEnvironmentElseProgramFolder) {
  TempDir elsewhere;
  {
    ScopedEnv from_env("ORTOLAN_PLUGIN", kFakePlugin);
    ASSERT_EQ(run({"info"}), 0) << err.str();
    EXPECT_TRUE(contains(out.str(), "Plug-in: " + kFakePlugin)) << out.str();
    // The option wins over the environment.
    EXPECT_EQ(run({"--plugin", elsewhere.file("none.so"), "info"}), 1);
  }
  out.str("");
  err.str("");
  EXPECT_EQ(run({"info"}, elsewhere.path()), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ortolan: cannot load the plug-in: cannot load plug-in module " +
                           elsewhere.path() +
                           "/Ortolan.so: no such file (choose one with --plugin PATH or "
                           "ORTOLAN_PLUGIN)\n");
}

TEST_F(BatchCommandsTest, InfoOnANonPluginFailsWithOneLine) {
  EXPECT_EQ(run({"info", "--plugin", kModuleDir + "/fake_not_a_plugin.so"}), 1);
  EXPECT_EQ(out.str(), "");
  const std::string error = err.str();
  EXPECT_TRUE(contains(error, "is not a plug-in")) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

TEST_F(BatchCommandsTest, HelpTopicIsPrinted) {
  ASSERT_EQ(run({"--plugin", kFakePlugin, "help", "Contents"}), 0) << err.str();
  EXPECT_EQ(out.str(), "The fake plug-in.\n\nIt opens a fake panel.\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(BatchCommandsTest, HelpTopicsAreMatchedWithoutCase) {
  for (const char* name : {"contents", "CONTENTS", "cOnTeNtS"}) {
    out.str("");
    ASSERT_EQ(run({"--plugin", kFakePlugin, "help", name}), 0) << name << err.str();
    EXPECT_EQ(out.str(), "The fake plug-in.\n\nIt opens a fake panel.\n") << name;
  }
}

TEST_F(BatchCommandsTest, UnknownHelpTopicListsTheTopics) {
  EXPECT_EQ(run({"--plugin", kFakePlugin, "help", "content"}), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "ortolan: no help topic \"content\"; the topics are:\n  Contents\n  Settings\n");
}

TEST_F(BatchCommandsTest, HelpWithoutHelpFileFails) {
  TempDir dir;
  EXPECT_EQ(run({"--plugin", dir.file("Ortolan.so"), "help", "Contents"}), 1);
  EXPECT_TRUE(contains(err.str(), "has no help file")) << err.str();
}

// A user reading `status=04` needs to know that it is the SCSI layer's request status and
// what each value the layer gives means.
TEST_F(BatchCommandsTest, UsageSaysWhatEachScsiRequestStatusMeans) {
  ASSERT_EQ(run({"--help"}), 0);
  for (const char* line :
       {"HH is the SCSI\n  layer's request status", "    01  done", "    04  failed",
        "    80  not sent", "    81  not sent", "    82  not sent"}) {
    EXPECT_TRUE(contains(out.str(), line)) << line;
  }
}

TEST_F(BatchCommandsTest, UsageDescribesFolderContentsAndExclusions) {
  ASSERT_EQ(run({"--help"}), 0);
  for (const char* text : {"[--exclude GLOB]... [-q]", "[--exclude GLOB]... [--summary]",
                           "A PATH that ends in \"/\" stands for what the folder holds",
                           "a GLOB ending in \"/\" matches folders", "does not count as skipped"}) {
    EXPECT_TRUE(contains(out.str(), text)) << text;
  }
}

TEST_F(BatchCommandsTest, UsageAndCommandLineErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help"},
                                               std::vector<std::string>{"--help"}}) {
    out.str("");
    EXPECT_EQ(run(args), 0);
    EXPECT_TRUE(contains(out.str(), "Usage: ortolan [--plugin PATH] COMMAND")) << out.str();
    EXPECT_TRUE(contains(out.str(), "  info ")) << out.str();
  }
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } errors[] = {
      {{}, "no command given"},
      {{"record"}, "unknown command record"},
      {{"burn"}, "burn needs PATH, the files and folders to burn"},
      {{"erase", "--quick"}, "erase takes only -d N and --full, not --quick"},
      {{"info", "extra"}, "info takes only -d N"},
      {{"info", "-d", "x"}, "-d needs N, the recorder's number (ortolan info lists them, from 0)"},
      {{"panels", "extra"}, "panels takes no arguments"},
      {{"help", "a", "b"}, "help takes one topic"},
      {{"info", "--plugin"}, "--plugin needs a path"},
      {{"--verbose", "info"}, "unknown option --verbose"},
  };
  for (const auto& e : errors) {
    out.str("");
    err.str("");
    EXPECT_EQ(run(e.args), 2) << e.problem;
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(contains(err.str(), "ortolan: " + e.problem + "\n")) << err.str();
    EXPECT_TRUE(contains(err.str(), "Usage: ")) << err.str();
  }
}

// The console is the program's own: `panels` hands it the plug-in module chosen; a
// program without one says so.
TEST_F(BatchCommandsTest, PanelsOpensTheConsoleWithThePluginChosen) {
  BatchFrontEnd front(err, BatchFrontEnd::Options{});
  BatchCommands commands(out, err, front, "/nowhere");
  EXPECT_EQ(commands.run({"panels"}), 2);
  EXPECT_TRUE(contains(err.str(), "ortolan: this build has no interactive console")) << err.str();

  std::vector<std::string> opened;
  commands.set_console([&](const std::string& plugin_path) {
    opened.push_back(plugin_path);
    return 7;
  });
  EXPECT_EQ(commands.run({"--plugin", "/x/My.so", "panels"}), 7);
  EXPECT_EQ(opened, std::vector<std::string>{"/x/My.so"});
}

TEST_F(BatchCommandsTest, VersionIsPrinted) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"version"}, {"--plugin", "/x.so", "--version"}}) {
    out.str("");
    ASSERT_EQ(run(args), 0) << err.str();
    const std::string printed = out.str();
    ASSERT_TRUE(printed.starts_with("ortolan ")) << printed;
    const std::string number = printed.substr(8);
    EXPECT_EQ(number.find_first_not_of("0123456789."), number.size() - 1) << printed;
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << printed;
  }
  EXPECT_EQ(run({"version", "x"}), 2);
}

// Usage, examples, the list of help topics and the pointers in boxes name the program as
// the user called it.
TEST_F(BatchCommandsTest, TheProgramIsNamedAsItWasCalled) {
  BatchFrontEnd::Options options;
  options.clock = [] { return uint64_t{0}; };
  BatchFrontEnd front(err, options);
  BatchCommands commands(out, err, front, "/nowhere");
  commands.set_program_name("./my-ortolan");

  ASSERT_EQ(commands.run({"--plugin", kFakePlugin, "help"}), 0) << err.str();
  EXPECT_TRUE(contains(out.str(), "Usage: ./my-ortolan [--plugin PATH] COMMAND")) << out.str();
  EXPECT_TRUE(contains(out.str(), "Example: ./my-ortolan image -o photos.iso")) << out.str();
  EXPECT_TRUE(out.str().ends_with(
      "\nTopics of the plug-in's help (./my-ortolan help TOPIC):\n  Contents\n  Settings\n"))
      << out.str();

  err.str("");
  EXPECT_EQ(commands.run({"burn"}), 2);
  EXPECT_TRUE(contains(err.str(), "./my-ortolan --help tells more.\n")) << err.str();

  err.str("");
  MessageBox box;
  box.help_topic = "Contents";
  box.lines = {"Title", "Text", "OK"};
  box.button_count = 1;
  front.message(box);
  EXPECT_TRUE(contains(err.str(), "Help: ./my-ortolan help Contents\n")) << err.str();
}

TEST_F(BatchCommandsTest, HelpWithoutTopicListsCommandsEvenWithoutAHelpFile) {
  ASSERT_EQ(run({"help"}), 0) << err.str();
  EXPECT_TRUE(contains(out.str(), "Usage: ortolan")) << out.str();
  EXPECT_FALSE(contains(out.str(), "Topics of the plug-in's help")) << out.str();
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace host
