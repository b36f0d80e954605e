// `ortolan burn --continue` as a user runs it against a virtual CD-R: sessions burnt one
// after another, each read back by xorriso and isoinfo at the last session's start; a disc
// that cannot be continued refused with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/plugin_session.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::ProgramRun;
using test_support::read_file;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::write_file;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string describe(const ProgramRun& run) {
  return "exit status " + std::to_string(run.exit_status) + "\nstderr:\n" + run.err;
}

// Where the disc's last track starts and how many blocks it has, from its state file
// ("track N session N start S length L ..."); the start is the last session's.
struct LastTrack {
  long start = -1;
  long length = 0;
};
LastTrack last_track(const std::string& state) {
  std::istringstream lines(state);
  std::string line;
  LastTrack last;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string track, number, session, session_number, at, length_word;
    LastTrack read;
    if (words >> track >> number >> session >> session_number >> at >> read.start >>
            length_word >> read.length &&
        track == "track" && at == "start" && length_word == "length") {
      last = read;
    }
  }
  return last;
}

// The paths a reader lists, one a line: xorriso quotes them, isoinfo does not.
std::set<std::string> listed_paths(const std::string& output, bool quoted) {
  std::set<std::string> paths;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (quoted) {
      if (line.size() < 3 || line.front() != '\'' || line.back() != '\'') continue;
      line = line.substr(1, line.size() - 2);
    }
    if (line.starts_with("/") && line != "/") paths.insert(line);
  }
  return paths;
}

class BurnContinueTest : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& arguments, const std::string& drives) const {
    return test_support::run_program(
        test_support::bin_dir() + "/ortolan-host", arguments,
        "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" + shell_quote(dir.file("config")) +
            " ORTOLAN_DRIVES=" + shell_quote(drives),
        "", dir.path());
  }
  std::string disc() const { return dir.file("disc"); }
  std::string cd_r() const { return "virtual:cdr:" + disc(); }
  std::string state() const { return read_file(disc() + ".state").value_or(""); }

  TempDir dir;
};

// Four sessions: the second adds a file and replaces a.txt, the third adds a folder, the
// fourth leaves out files and a folder of the disc with --exclude. After
// each, both readers told the last session's start find every file burnt so far, each in
// its newest version: a file of the first session and the replaced one give their bytes.
TEST_F(BurnContinueTest, EachSessionHoldsEveryFileSoFarInItsNewestVersion) {
  for (const char* reader : {"xorriso", "isoinfo"}) {
    if (!test_support::program_on_path(reader)) GTEST_SKIP() << reader << " is not installed";
  }
  // Larger than a session that only refers to it (its folders and checksums).
  std::string kept(140000, '\0');
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<char>(i * 7 + i / 251);
  const struct {
    const char* arguments;
    std::map<std::string, std::string> files;  // written into the session's folder first
    std::set<std::string> on_disc;             // every path the session holds
    std::string a_txt;                         // a.txt's bytes after it
  } sessions[] = {
      {"burn -q s1/",
       {{"a.txt", "first version"}, {"keep.bin", kept}, {"docs/n.txt", "notes"}},
       {"/a.txt", "/docs", "/docs/n.txt", "/keep.bin"},
       "first version"},
      {"burn -q --continue --on-clash=overwrite s2/",
       {{"a.txt", "second, longer version of a"}, {"b.txt", "bee"}},
       {"/a.txt", "/b.txt", "/docs", "/docs/n.txt", "/keep.bin"},
       "second, longer version of a"},
      {"burn -q -d 0 --continue s3/",
       {{"more/d.txt", "dee"}},
       {"/a.txt", "/b.txt", "/docs", "/docs/n.txt", "/keep.bin", "/more", "/more/d.txt"},
       "second, longer version of a"},
      // --exclude hides files and folders of the disc as it does local ones.
      {"burn -q --continue --exclude docs/ --exclude 'b.*' --exclude 'more/*.txt' s4/",
       {{"e.txt", "ee"}, {"b.txt", "a new b, left out as well"}},
       {"/a.txt", "/e.txt", "/keep.bin", "/more"},
       "second, longer version of a"},
  };
  long previous_start = -1;
  int number = 0;
  for (const auto& session : sessions) {
    SCOPED_TRACE("session " + std::to_string(++number));
    const std::string folder = dir.file("s" + std::to_string(number));
    for (const auto& [name, bytes] : session.files) {
      const std::string path = folder + "/" + name;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      ASSERT_TRUE(write_file(path, bytes));
    }
    const ProgramRun burn = run(session.arguments, cd_r());
    ASSERT_EQ(burn.exit_status, 0) << describe(burn);
    const LastTrack track = last_track(state());
    const long start = track.start;
    ASSERT_GT(start, previous_start) << state();
    previous_start = start;
    // The files of earlier sessions are referred to where they lie, not burnt again.
    if (number > 1) {
      EXPECT_LT(track.length, static_cast<long>(kept.size() / 2048)) << state();
    }
    const std::string s = std::to_string(start);

    const test_support::CommandRun xorriso = test_support::run_command(
        {"xorriso", "-indev", disc(), "-load", "sbsector", s, "-find", "/"}, "LC_ALL=C.UTF-8");
    ASSERT_EQ(xorriso.exit_status, 0) << test_support::describe(xorriso);
    EXPECT_EQ(listed_paths(xorriso.output, true), session.on_disc) << xorriso.output;
    const test_support::CommandRun isoinfo =
        test_support::run_command({"isoinfo", "-i", disc(), "-T", s, "-J", "-f"});
    ASSERT_EQ(isoinfo.exit_status, 0) << test_support::describe(isoinfo);
    EXPECT_EQ(listed_paths(isoinfo.output, false), session.on_disc) << isoinfo.output;

    const std::string out = dir.file("out" + std::to_string(number));
    const test_support::CommandRun extracted = test_support::run_command(
        {"xorriso", "-osirrox", "on", "-indev", disc(), "-load", "sbsector", s, "-extract",
         "/keep.bin", out + "/keep.bin", "-extract", "/a.txt", out + "/a.txt"});
    ASSERT_EQ(extracted.exit_status, 0) << test_support::describe(extracted);
    EXPECT_TRUE(read_file(out + "/keep.bin") == kept) << "the first session's file";
    EXPECT_EQ(read_file(out + "/a.txt").value_or("(none)"), session.a_txt);
    const test_support::CommandRun isoinfo_a =
        test_support::run_command({"isoinfo", "-i", disc(), "-T", s, "-J", "-x", "/a.txt"});
    EXPECT_EQ(isoinfo_a.output, session.a_txt);
  }
}

// A blank disc and a closed one cannot be continued: the plug-in's box, a line saying why,
// status 1, and the recorder is sent no WRITE.
TEST_F(BurnContinueTest, ADiscThatCannotBeContinuedIsLeftAsItWas) {
  ASSERT_TRUE(write_file(dir.file("a.txt"), "a"));
  ASSERT_TRUE(write_file(dir.file("b.txt"), "b"));
  TempDir closed;
  ASSERT_EQ(run("burn -q --finalize a.txt", "virtual:cdr:" + closed.file("disc")).exit_status, 0);
  const struct {
    const char* what;
    std::string disc;
    const char* box;
    const char* says;
  } cases[] = {
      {"blank", dir.file("blank"), "Cannot read the disc's table of contents.",
       "has no session to continue (it is blank, or its table of contents cannot be read); "
       "nothing was written. burn without --continue writes a blank disc's first session"},
      // No other disc is asked for: it would not hold the files the session refers to.
      {"closed", closed.file("disc"), "The disc is closed: no session can be added to it.",
       "is closed: no session can be added to it; nothing was written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = dir.file(std::string(c.what) + ".log");
    const std::string before = read_file(c.disc + ".state").value_or("");
    const ProgramRun burn = run("burn --continue b.txt", "virtual:cdr:" + c.disc + ",log=" + log);
    EXPECT_EQ(burn.exit_status, 1) << describe(burn);
    EXPECT_TRUE(contains(burn.err, c.box)) << burn.err;
    EXPECT_TRUE(contains(burn.err, "ortolan: the disc in recorder 0 (ORTOLAN VIRTUAL CD-R 1.0) " +
                                       std::string(c.says)))
        << burn.err;
    EXPECT_EQ(read_file(c.disc + ".state").value_or(""), before);
    const std::string commands = read_file(log).value_or("");
    EXPECT_FALSE(contains(commands, "\n2A ") || commands.starts_with("2A ")) << commands;
  }
}

}  // namespace
