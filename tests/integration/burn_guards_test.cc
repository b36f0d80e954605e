// `ortolan burn` where a burn would lose or hide what a disc holds: a plain burn onto a disc
// with sessions, a forced erase in a test write, of a CD-R, or of the disc --continue builds
// on, and a recorder another process holds. Each case says what it does instead, and what
// the disc holds afterwards is read back with xorriso.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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

class BurnGuardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(dir.file("first.txt"), "first session"));
    ASSERT_TRUE(write_file(dir.file("second.txt"), "second session"));
  }
  ProgramRun run(const std::string& arguments, const std::string& drives) const {
    const std::string environment = "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" +
                                    shell_quote(dir.file("config")) +
                                    " ORTOLAN_DRIVES=" + shell_quote(drives);
    return test_support::run_program(test_support::bin_dir() + "/ortolan-host", arguments,
                                     environment, "", dir.path());
  }
  std::string disc() const { return dir.file("disc"); }
  std::string state() const { return read_file(disc() + ".state").value_or(""); }

  // The files xorriso lists in the disc's last session (at the last track's start, which
  // the state file names), or "" without xorriso.
  std::string last_session_files() const {
    if (!test_support::program_on_path("xorriso")) return "";
    const std::string text = state();
    const size_t at = text.rfind(" start ");
    if (at == std::string::npos) return "";
    const std::string start = text.substr(at + 7, text.find(' ', at + 7) - (at + 7));
    const test_support::CommandRun listed = test_support::run_command(
        {"xorriso", "-indev", disc(), "-load", "sbsector", start, "-find", "/", "-type", "f"},
        "LC_ALL=C.UTF-8");
    return listed.output;
  }

  TempDir dir;
};

// A plain burn onto a disc that holds a session is refused with status 2, naming both
// ways on, and writes nothing; --new-session writes a session of its own; --continue keeps
// the disc's files.
TEST_F(BurnGuardsTest, ADiscWithSessionsNeedsContinueOrNewSession) {
  for (const char* kind : {"cdr", "cdrw"}) {
    SCOPED_TRACE(kind);
    std::remove(disc().c_str());
    std::remove((disc() + ".state").c_str());
    const std::string drive = std::string("virtual:") + kind + ":" + disc();
    ASSERT_EQ(run("burn -q --no-eject first.txt", drive).exit_status, 0);
    const std::string one_session = state();

    const ProgramRun plain = run("burn -q --no-eject second.txt", drive);
    EXPECT_EQ(plain.exit_status, 2) << describe(plain);
    EXPECT_TRUE(contains(plain.err, "holds sessions: --continue keeps the disc's files")) << plain.err;
    EXPECT_TRUE(contains(plain.err, "--new-session writes a session of its own")) << plain.err;
    EXPECT_EQ(state(), one_session) << "nothing is written";
    // The test write asks the same: it rehearses the real one.
    EXPECT_EQ(run("burn -q --test --no-eject second.txt", drive).exit_status, 2);

    const ProgramRun continued = run("burn -q --no-eject --continue second.txt", drive);
    EXPECT_EQ(continued.exit_status, 0) << describe(continued);
    const std::string listed = last_session_files();
    if (!listed.empty()) {
      EXPECT_TRUE(contains(listed, "first.txt") && contains(listed, "second.txt")) << listed;
    }

    const ProgramRun own = run("burn -q --no-eject --new-session second.txt", drive);
    EXPECT_EQ(own.exit_status, 0) << describe(own);
    const std::string own_listed = last_session_files();
    if (!own_listed.empty()) {
      EXPECT_TRUE(contains(own_listed, "second.txt")) << own_listed;
      EXPECT_FALSE(contains(own_listed, "first.txt")) << own_listed;
    }
  }
}

// A closed CD-RW can still be written once erased: the refusal says how.
TEST_F(BurnGuardsTest, AClosedCdRwPointsToForceErase) {
  const std::string drive = "virtual:cdrw:" + disc();
  ASSERT_EQ(run("burn -q --no-eject --finalize first.txt", drive).exit_status, 0);
  const ProgramRun closed = run("burn -q --no-eject second.txt", drive);
  EXPECT_EQ(closed.exit_status, 1) << describe(closed);
  EXPECT_TRUE(contains(closed.err, "is a closed CD-RW: burn --force-erase erases it first"))
      << closed.err;
  const ProgramRun erased = run("burn -q --no-eject --force-erase second.txt", drive);
  EXPECT_EQ(erased.exit_status, 0) << describe(erased);
}

// --force-erase: a test write erases nothing and says what it would have erased; a CD-R
// gets a note that it cannot be erased; with --continue it is refused before anything.
TEST_F(BurnGuardsTest, ForcedEraseNeverLosesWhatItMustNot) {
  const struct {
    const char* name;
    const char* kind;
    const char* arguments;
    int status;
    const char* says;
    bool disc_unchanged;
  } cases[] = {
      {"test write", "cdrw", "burn --no-eject --test --force-erase second.txt", 0,
       "Test write: the disc was not erased", true},
      {"CD-R", "cdr", "burn --no-eject --force-erase --new-session second.txt", 0,
       "The disc is a CD-R, which cannot be erased", false},
      {"continue", "cdrw", "burn --no-eject --continue --force-erase second.txt", 2,
       "--continue and --force-erase exclude each other", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(disc().c_str());
    std::remove((disc() + ".state").c_str());
    const std::string drive = std::string("virtual:") + c.kind + ":" + disc();
    ASSERT_EQ(run("burn -q --no-eject first.txt", drive).exit_status, 0);
    const std::string before = state();
    const ProgramRun burn = run(c.arguments, drive);
    EXPECT_EQ(burn.exit_status, c.status) << describe(burn);
    EXPECT_TRUE(contains(burn.err, c.says)) << burn.err;
    if (c.disc_unchanged) {
      EXPECT_EQ(state(), before);
      const std::string listed = last_session_files();
      if (!listed.empty()) {
        EXPECT_TRUE(contains(listed, "first.txt")) << listed;
      }
    }
  }
}

// A recorder whose disc another drive (standing for another program) holds is busy, and
// every command says so instead of asking for a disc.
TEST_F(BurnGuardsTest, ARecorderInUseElsewhereIsBusy) {
  const std::string drives = "virtual:cdrw:" + disc() + ";virtual:cdrw:" + disc();
  ASSERT_EQ(run("burn -q --no-eject first.txt", "virtual:cdrw:" + disc()).exit_status, 0);
  for (const char* arguments :
       {"burn -d 1 --new-session second.txt", "erase -d 1", "burn -d 1 --continue second.txt",
        "ls --disc -d 1"}) {
    SCOPED_TRACE(arguments);
    const ProgramRun busy = run(arguments, drives);
    EXPECT_EQ(busy.exit_status, 1) << describe(busy);
    EXPECT_TRUE(contains(busy.err, "The drive is busy: another program is using it")) << busy.err;
    EXPECT_FALSE(contains(busy.err, "Insert a disc")) << busy.err;
    EXPECT_FALSE(contains(busy.err, "no session to continue")) << busy.err;
  }
}

// Disc files that cannot be stored (a full file system) or opened for writing (a read-only
// one) are named as such in the box, not as a faulty disc, a drive that is not ready or a
// disc with no session to continue. Each case runs in a mount namespace of its own with a
// small tmpfs for the disc files; where one cannot be made, the test is skipped.
TEST_F(BurnGuardsTest, DiscFilesThatCannotBeStoredSayWhy) {
  ASSERT_TRUE(write_file(dir.file("big.bin"), std::string(600 * 1024, 'b')));
  const std::string host = test_support::bin_dir() + "/ortolan-host";
  const std::string mounted = dir.file("mnt");
  ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
  const std::string drives = "ORTOLAN_DRIVES=" + shell_quote("virtual:cdr:" + mounted + "/disc");
  const std::string settings = "XDG_CONFIG_HOME=" + shell_quote(dir.file("config"));
  const std::string first_session = "env " + settings + " " + drives + " " + shell_quote(host) +
                                    " burn -q --no-eject first.txt >/dev/null 2>&1";
  const struct {
    const char* name;
    std::string setup;  // in the namespace, before the command
    const char* arguments;
    const char* says;
  } cases[] = {
      {"full file system", "mount -t tmpfs -o size=300k tmpfs " + shell_quote(mounted),
       "burn -q --no-eject big.bin", "No space left to store the data"},
      {"read-only file system",
       "mount -t tmpfs -o size=5m tmpfs " + shell_quote(mounted) + " && " + first_session +
           " && mount -o remount,ro " + shell_quote(mounted),
       "burn -q --no-eject --new-session second.txt", "The disc is write-protected"},
      {"read-only file system, continued",
       "mount -t tmpfs -o size=5m tmpfs " + shell_quote(mounted) + " && " + first_session +
           " && mount -o remount,ro " + shell_quote(mounted),
       "burn -q --no-eject --continue second.txt", "cannot be continued: The disc is write-protected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string environment = "unshare -rm sh -c " +
                                    shell_quote("(" + c.setup + ") || exit 99; exec \"$@\"") +
                                    " namespace env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI " + settings +
                                    " " + drives;
    const ProgramRun run = test_support::run_program(host, c.arguments, environment, "", dir.path());
    if (run.exit_status == 99 || contains(run.err, "unshare:")) {
      GTEST_SKIP() << "no mount namespace with a tmpfs here: " << run.err;
    }
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_TRUE(contains(run.err, c.says)) << run.err;
    for (const char* misleading :
         {"faulty", "not ready", "Insert a disc", "no session to continue"}) {
      EXPECT_FALSE(contains(run.err, misleading)) << run.err;
    }
  }
}

// Too few file handles (ulimit -n) make a write fail, and the failure says so: never an
// input/output error of a source file, never "out of memory". Every limit from the one the
// program needs to start up to one that lets the write through.
TEST_F(BurnGuardsTest, TooFewFileHandlesAreNamedAsSuch) {
  ASSERT_EQ(mkdir(dir.file("many").c_str(), 0755), 0);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(write_file(dir.file("many/f" + std::to_string(i)), std::to_string(i)));
  }
  for (const char* command : {"burn -q --no-eject many", "image -q -o x.iso many"}) {
    int failed = 0;
    bool sanitizer_gave_up = false;
    for (int limit = 4; limit <= 24; ++limit) {
      SCOPED_TRACE(std::string(command) + " with ulimit -n " + std::to_string(limit));
      std::remove(disc().c_str());
      std::remove((disc() + ".state").c_str());
      // The descriptors this test process holds are closed first: the limit is the
      // program's alone.
      const std::string environment =
          "bash -c 'for fd in /proc/self/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && "
          "eval \"exec $n>&-\" 2>/dev/null; done; ulimit -n " + std::to_string(limit) +
          " && exec \"$@\"' closer "
          "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" + shell_quote(dir.file("config")) +
          " ORTOLAN_DRIVES=" + shell_quote("virtual:cdr:" + disc());
      const ProgramRun run = test_support::run_program(
          test_support::bin_dir() + "/ortolan-host", command, environment, "", dir.path());
      // A sanitizer's runtime needs descriptors of its own to check a pointer; without them
      // it reports the pointer as bad and ends the program, which is not the program's doing.
      if (contains(run.err, "runtime error:") && contains(run.err, "memory cannot be printed")) {
        sanitizer_gave_up = true;
        continue;
      }
      EXPECT_FALSE(contains(run.err, "Input/output error")) << run.err;
      EXPECT_FALSE(contains(run.err, "Out of memory")) << run.err;
      if (run.exit_status == 1 && contains(run.err, "the write failed")) {
        ++failed;
        EXPECT_TRUE(contains(run.err, "Too many open files")) << run.err;
      }
    }
    // In a sanitized build every limit the runtime survives may let the write through; the
    // optimised build walks the case.
    if (failed == 0 && sanitizer_gave_up) continue;
    EXPECT_GT(failed, 0) << command << ": no limit made the write fail; the case is not walked";
  }
}

}  // namespace
