// Images and discs written with SOURCE_DATE_EPOCH over a fixture tree whose files all carry
// one fixed date are the same bytes on every run and after every change that is not meant
// to change them: each is compared, 32 KiB at a time, with the digests kept in
// tests/integration/reproducible/. A change that alters the image on purpose prints the
// new digests to put there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/image_fixture.h"
#include "tests/support/plugin_session.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::ProgramRun;
using test_support::read_file;
using test_support::shell_quote;
using test_support::TempDir;
using test_support::write_file;

constexpr size_t kGroup = 16 * 2048;  // the bytes one digest covers

uint64_t fnv1a(const char* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The bytes as text: their size, then one line per 32 KiB group ("GROUP DIGEST"), a run
// of groups of zeros as one line ("FIRST-LAST zero"), so that a disc whose sessions lie
// far apart stays short.
std::string digests(const std::string& bytes) {
  std::ostringstream text;
  text << "size " << bytes.size() << "\n";
  const size_t groups = (bytes.size() + kGroup - 1) / kGroup;
  for (size_t group = 0; group < groups;) {
    const size_t at = group * kGroup;
    const size_t length = std::min(kGroup, bytes.size() - at);
    const bool zero = bytes.find_first_not_of('\0', at) >= at + length;
    if (zero) {
      size_t last = group;
      while (last + 1 < groups) {
        const size_t next = (last + 1) * kGroup;
        if (bytes.find_first_not_of('\0', next) < next + std::min(kGroup, bytes.size() - next)) {
          break;
        }
        ++last;
      }
      text << group << "-" << last << " zero\n";
      group = last + 1;
      continue;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(fnv1a(bytes.data() + at, length)));
    text << group << " " << hex << "\n";
    ++group;
  }
  return text.str();
}

// The lines of `actual` that `expected` does not have, for a failure message that names
// the groups (sector = group × 16) that changed.
std::string changed_lines(const std::string& expected, const std::string& actual) {
  std::istringstream want(expected), got(actual);
  std::string a, b, text;
  while (true) {
    const bool more_a = static_cast<bool>(std::getline(want, a));
    const bool more_b = static_cast<bool>(std::getline(got, b));
    if (!more_a && !more_b) break;
    if (!more_a) a = "(nothing)";
    if (!more_b) b = "(nothing)";
    if (a != b) text += "  expected " + a + ", got " + b + "\n";
  }
  return text;
}

// Every file and folder below `top` (and `top` itself) dated 2021-03-04 05:06:07 UTC.
void fix_dates(const fs::path& top) {
  const auto date = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(1614834367)));
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(top)) entries.push_back(entry.path());
  entries.push_back(top);
  for (const fs::path& path : entries) fs::last_write_time(path, date);
}

class ReproducibleImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.file("tree"));
    fs::create_directories(dir.file("more/extra"));
    test_support::build_reader_tree(dir.file("tree"));
    // What the second session of a disc adds and replaces.
    ASSERT_TRUE(write_file(dir.file("more/top level.txt"), "replaced in the second session"));
    ASSERT_TRUE(write_file(dir.file("more/extra/new.bin"),
                           test_support::fixture_bytes("new.bin", 5000)));
    fix_dates(dir.file("tree"));
    fix_dates(dir.file("more"));
  }

  ProgramRun run(const std::string& arguments, const std::string& drives = "") const {
    return test_support::run_program(
        test_support::bin_dir() + "/ortolan-host", arguments,
        "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI SOURCE_DATE_EPOCH=1700000000 XDG_CONFIG_HOME=" +
            shell_quote(dir.file("config")) + " ORTOLAN_DRIVES=" + shell_quote(drives),
        "", dir.path());
  }

  // Compares the digests of the file at `path` with those kept under `name`.
  void expect_kept_digests(const std::string& name, const std::string& path) const {
    const std::string actual = digests(read_file(path).value_or(""));
    const std::string kept_path =
        std::string(ORTOLAN_SOURCE_DIR) + "/tests/integration/reproducible/" + name;
    const std::string expected = read_file(kept_path).value_or("(no file " + kept_path + ")");
    EXPECT_TRUE(expected == actual) << name << " changed:\n"
                                << changed_lines(expected, actual) << "the new digests for "
                                << kept_path << ":\n"
                                << actual;
  }

  TempDir dir;
};

TEST_F(ReproducibleImageTest, ImagesAreTheKeptBytes) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"image_default.digests", "--label 'Kept Bytes'"},
      {"image_plain.digests", "--label KEPT --no-joliet --no-strict-iso --no-dos-names"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = dir.file(std::string(c.name) + ".iso");
    const ProgramRun written =
        run(std::string("image -q -o ") + shell_quote(image) + " " + c.options + " tree/");
    ASSERT_EQ(written.exit_status, 0) << written.err;
    expect_kept_digests(c.name, image);
  }
}

// A disc of two sessions: the tree, then a folder added and a file replaced on top of the
// first session's files, which the second refers to where they lie.
TEST_F(ReproducibleImageTest, ADiscOfTwoSessionsIsTheKeptBytes) {
  const std::string drive = "virtual:cdr:" + dir.file("disc");
  const ProgramRun first = run("burn -q --label 'Kept Disc' tree/", drive);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  const ProgramRun second = run("burn -q --continue --on-clash=overwrite more/", drive);
  ASSERT_EQ(second.exit_status, 0) << second.err;
  expect_kept_digests("disc_two_sessions.digests", dir.file("disc"));
}

}  // namespace
