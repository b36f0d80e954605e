// Rock Ridge as Unix readers see it: an image of a tree with names Joliet does not take,
// symbolic links and access bits comes back from bsdtar with every name, link target and
// mode, while isoinfo still reads the Joliet and the plain ISO 9660 trees; --no-rock writes
// no Rock Ridge and names follow the Joliet rules again. A missing reader skips its test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/image_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandRun;
using test_support::describe;
using test_support::ProgramRun;
using test_support::run_command;
using test_support::shell_quote;
using test_support::TempDir;

#define REQUIRE_READER(program)                                                 \
  do {                                                                          \
    if (!test_support::program_on_path(program)) {                              \
      GTEST_SKIP() << program << " is not installed; .ci/run installs it";      \
    }                                                                           \
  } while (0)

// An entry as a Unix reader sees it: its kind, access bits, and contents or link target.
struct UnixEntry {
  char kind = '?';  // 'f' file, 'd' folder, 'l' symbolic link
  unsigned mode = 0;
  std::string data;  // file contents, link target
  bool operator==(const UnixEntry&) const = default;
};

std::map<std::string, UnixEntry> unix_tree(const std::string& top) {
  std::map<std::string, UnixEntry> tree;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path path = it->path();
    // Lexically: fs::relative would resolve a link and name its target instead.
    const std::string relative = path.lexically_relative(top).string();
    const fs::file_status status = fs::symlink_status(path);
    UnixEntry entry;
    entry.mode = static_cast<unsigned>(status.permissions()) & 07777;
    if (fs::is_symlink(status)) {
      entry.kind = 'l';
      entry.mode = 0;  // a link's own bits mean nothing on Linux
      entry.data = fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      entry.kind = 'd';
    } else {
      entry.kind = 'f';
      entry.data = test_support::read_file(path.string()).value_or("");
    }
    tree[relative] = entry;
  }
  return tree;
}

std::string tree_text(const std::map<std::string, UnixEntry>& tree) {
  std::string text;
  for (const auto& [path, entry] : tree) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", entry.mode);
    text += std::string("  ") + entry.kind + " " + mode + " " + path +
            (entry.kind == 'l' ? " -> " + entry.data : "") + "\n";
  }
  return text;
}

// The 199-byte name, names with characters Joliet forbids, links to a file and to a folder
// (relative and absolute), an executable and a private file.
void build_unix_tree(const std::string& top) {
  const std::string long_name = std::string(195, 'n') + ".txt";
  const std::vector<std::string> files = {long_name,   "colon:name.txt", "star*name",
                                          "what?.txt", "back\\slash.txt", "sub/inner.txt",
                                          "run.sh",    "secret"};
  for (const std::string& name : files) {
    fs::create_directories((fs::path(top) / name).parent_path());
    test_support::write_file((fs::path(top) / name).string(),
                             test_support::fixture_bytes(name, 100 + name.size()));
  }
  fs::permissions(fs::path(top) / "run.sh", fs::perms(0755));
  fs::permissions(fs::path(top) / "secret", fs::perms(0600));
  fs::create_symlink("colon:name.txt", fs::path(top) / "to-file");
  fs::create_symlink("sub", fs::path(top) / "to-folder");
  fs::create_symlink("../sub/./inner.txt", fs::path(top) / "sub" / "up-and-back");
  fs::create_symlink("/usr/share/doc", fs::path(top) / "absolute");
}

ProgramRun write_image(const TempDir& config, const std::string& image, const std::string& tree,
                       const std::string& options) {
  return test_support::run_host_program(
      "image -q -o " + shell_quote(image) + " " + options + " " + shell_quote(tree + "/"),
      "XDG_CONFIG_HOME=" + shell_quote(config.path()) + " ORTOLAN_DRIVES=");
}

TEST(RockRidgeTest, BsdtarGivesBackEveryNameLinkTargetAndMode) {
  REQUIRE_READER("bsdtar");
  TempDir work;
  const std::string tree = work.file("tree");
  build_unix_tree(tree);
  const std::string image = work.file("x.iso");
  const ProgramRun run = write_image(work, image, tree, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // -q: nothing was left out
  const std::string into = work.file("out");
  fs::create_directories(into);
  const CommandRun extract = run_command({"bsdtar", "-xpf", image, "-C", into});
  ASSERT_EQ(extract.exit_status, 0) << describe(extract);
  EXPECT_EQ(tree_text(unix_tree(into)), tree_text(unix_tree(tree)));
}

// isoinfo reads both other hierarchies: every entry once, under a name each takes.
TEST(RockRidgeTest, IsoinfoReadsTheJolietAndThePlainTrees) {
  REQUIRE_READER("isoinfo");
  TempDir work;
  const std::string tree = work.file("tree");
  build_unix_tree(tree);
  const std::string image = work.file("x.iso");
  ASSERT_EQ(write_image(work, image, tree, "").exit_status, 0);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-J"}, std::vector<std::string>{}}) {
    std::vector<std::string> argv = {"isoinfo", "-f"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-i", image});
    const CommandRun listed = run_command(argv, "LC_ALL=C.UTF-8");
    ASSERT_EQ(listed.exit_status, 0) << describe(listed);
    // 12 entries and the folder sub: one line each, no two alike.
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < listed.output.size(); at = end + 1) {
      end = listed.output.find('\n', at);
      if (end == std::string::npos) end = listed.output.size();
      if (end > at) lines.push_back(listed.output.substr(at, end - at));
    }
    EXPECT_EQ(lines.size(), 13u) << describe(listed);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << describe(listed);
    if (!options.empty()) {
      // Joliet: forbidden characters as '_', the long name cut to 64 characters with its
      // extension kept.
      EXPECT_NE(listed.output.find("/colon_name.txt\n"), std::string::npos) << describe(listed);
      EXPECT_NE(listed.output.find("/back_slash.txt\n"), std::string::npos) << describe(listed);
      EXPECT_NE(listed.output.find("/" + std::string(60, 'n') + ".txt\n"), std::string::npos)
          << describe(listed);
    }
  }
}

// Without Rock Ridge the image holds no trace of it, names follow the Joliet rules (a name
// Joliet does not take is left out, as named) and links are followed.
TEST(RockRidgeTest, NoRockWritesNoRockRidgeAndKeepsTheJolietRules) {
  REQUIRE_READER("bsdtar");
  TempDir work;
  const std::string tree = work.file("tree");
  fs::create_directories(tree);
  test_support::write_file(tree + "/plain.txt", "plain");
  test_support::write_file(tree + "/colon:name.txt", "colon");
  fs::create_symlink("plain.txt", fs::path(tree) / "link.txt");
  const std::string image = work.file("x.iso");
  const ProgramRun run = write_image(work, image, tree, "--no-rock");
  EXPECT_EQ(run.exit_status, 3) << run.err;
  EXPECT_NE(run.err.find("colon:name.txt"), std::string::npos) << run.err;
  const std::string bytes = test_support::read_file(image).value_or("");
  EXPECT_EQ(bytes.find("RRIP_1991A"), std::string::npos);
  const std::string into = work.file("out");
  fs::create_directories(into);
  ASSERT_EQ(run_command({"bsdtar", "-xf", image, "-C", into}).exit_status, 0);
  EXPECT_EQ(tree_text(unix_tree(into)).find(" l "), std::string::npos) << tree_text(unix_tree(into));
  EXPECT_EQ(test_support::read_file(into + "/link.txt").value_or(""), "plain");

  // The setting is the configuration's: the next image without --no-rock has it again.
  const std::string again = work.file("y.iso");
  ASSERT_EQ(write_image(work, again, tree, "").exit_status, 0);
  EXPECT_NE(test_support::read_file(again).value_or("").find("RRIP_1991A"), std::string::npos);
}

}  // namespace

namespace {

// A disc whose first session xorriso wrote with Rock Ridge only (names Joliet would not
// take, links, an executable), continued twice: every name, link and mode of the first
// session is in the last one, as xorriso reads it there, and ls --disc shows the names.
TEST(RockRidgeTest, ADiscXorrisoWroteKeepsItsNamesAndLinksThroughTwoMoreSessions) {
  REQUIRE_READER("xorriso");
  TempDir work;
  const std::string first = work.file("first");
  fs::create_directories(first + "/docs");
  test_support::write_file(first + "/docs/a rather long name with: colon.dat", "a");
  test_support::write_file(first + "/b.txt", "b");
  fs::permissions(first + "/b.txt", fs::perms(0755));
  fs::create_symlink("docs/a rather long name with: colon.dat", first + "/link");
  fs::create_symlink("/etc", first + "/absolute");
  const std::string disc = work.file("disc");
  const CommandRun made = run_command({"xorriso", "-outdev", disc, "-map", first, "/"});
  ASSERT_EQ(made.exit_status, 0) << describe(made);
  const auto blocks = fs::file_size(disc) / 2048;
  test_support::write_file(disc + ".state",
                           "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\n"
                           "track 1 session 1 start 0 length " + std::to_string(blocks) +
                               " complete yes mode 1\n");
  const std::string environment = "XDG_CONFIG_HOME=" + shell_quote(work.file("config")) +
                                  " ORTOLAN_DRIVES=" + shell_quote("virtual:cdr:" + disc);
  // An image written with --no-rock just before, under the same configuration, must not
  // make the import read the disc's names by the rules without Rock Ridge.
  fs::create_directories(work.file("plain"));
  test_support::write_file(work.file("plain") + "/plain.txt", "plain");
  ASSERT_EQ(test_support::run_host_program("image -q --no-rock -o " + shell_quote(work.file("plain.iso")) +
                                               " " + shell_quote(work.file("plain") + "/"),
                                           environment)
                .exit_status,
            0);
  for (const std::string name : {"second", "third"}) {
    fs::create_directories(work.file(name));
    test_support::write_file(work.file(name) + "/" + name + ".txt", name);
    const ProgramRun burn = test_support::run_host_program(
        "burn -q -d 0 --continue " + shell_quote(work.file(name) + "/"), environment);
    ASSERT_EQ(burn.exit_status, 0) << burn.err;
  }
  const ProgramRun listed = test_support::run_host_program("ls --disc -d 0", environment);
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_NE(listed.out.find("docs/a rather long name with: colon.dat"), std::string::npos)
      << listed.out;

  const std::string state = test_support::read_file(disc + ".state").value_or("");
  const size_t last = state.rfind(" start ");
  ASSERT_NE(last, std::string::npos) << state;
  const std::string start = state.substr(last + 7, state.find(' ', last + 7) - last - 7);
  const std::string into = work.file("out");
  const CommandRun extract = run_command(
      {"xorriso", "-osirrox", "on", "-indev", disc, "-load", "sbsector", start, "-extract", "/",
       into});
  ASSERT_EQ(extract.exit_status, 0) << describe(extract);
  std::map<std::string, UnixEntry> expected = unix_tree(first);
  expected["second.txt"] = {'f', 0644, "second"};
  expected["third.txt"] = {'f', 0644, "third"};
  std::map<std::string, UnixEntry> found = unix_tree(into);
  // The modes the new files had locally are theirs: only the first session's are compared.
  found["second.txt"].mode = found["third.txt"].mode = 0644;
  EXPECT_EQ(tree_text(found), tree_text(expected));
}

}  // namespace

namespace {

// Folders 12 levels deep: the one at level 9 (h) and everything below it are relocated in
// the ISO 9660 tree. h holds files, an executable and a link; the root has folders named
// like the relocation folder.
const std::string kDeepChain = "a/b/c/d/e/f/g/h/i/j/k/l";

void build_deep_tree(const std::string& top) {
  fs::create_directories(fs::path(top) / kDeepChain);
  for (const std::string& name :
       {std::string("a/b/c/d/e/f/g/h/notes.txt"), std::string("a/b/c/d/e/f/g/h/run.sh"),
        std::string("a/b/c/d/e/f/g/top.txt"), kDeepChain + "/bottom.txt",
        std::string("rr_moved/mine.txt"), std::string(".rr_moved/hidden.txt")}) {
    fs::create_directories((fs::path(top) / name).parent_path());
    test_support::write_file((fs::path(top) / name).string(),
                             test_support::fixture_bytes(name, 50 + name.size()));
  }
  fs::permissions(fs::path(top) / "a/b/c/d/e/f/g/h/run.sh", fs::perms(0755));
  fs::create_symlink("notes.txt", fs::path(top) / "a/b/c/d/e/f/g/h/link");
  fs::create_symlink("../h", fs::path(top) / "a/b/c/d/e/f/g/h/i/up");
}

// The paths below the root a listing names, one a line, sorted: xorriso -find's quoted
// paths, or ls --disc's first column.
std::string sorted_paths(const std::string& listing, bool xorriso) {
  std::vector<std::string> paths;
  for (size_t at = 0, end; at < listing.size(); at = end + 1) {
    end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    if (xorriso) {
      if (line.size() < 3 || line.front() != '\'') continue;
      line = line.substr(2, line.size() - 3);  // '/path'
    } else {
      line = line.substr(0, line.find('\t'));
      if (!line.empty() && line.back() == '/') line.pop_back();
    }
    if (!line.empty()) paths.push_back(line);
  }
  std::sort(paths.begin(), paths.end());
  std::string text;
  for (const std::string& path : paths) text += path + "\n";
  return text;
}

std::string tree_paths(const std::string& top) {
  std::string text;
  for (const auto& [path, entry] : unix_tree(top)) text += path + "\n";
  return text;
}

TEST(RockRidgeTest, DeepFoldersComeBackFromEveryReader) {
  TempDir work;
  const std::string tree = work.file("tree");
  build_deep_tree(tree);
  const std::string image = work.file("x.iso");
  const ProgramRun run = write_image(work, image, tree, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string expected = tree_text(unix_tree(tree));
  if (test_support::program_on_path("bsdtar")) {
    const std::string into = work.file("bsdtar");
    fs::create_directories(into);
    const CommandRun extract = run_command({"bsdtar", "-xpf", image, "-C", into});
    ASSERT_EQ(extract.exit_status, 0) << describe(extract);
    EXPECT_EQ(tree_text(unix_tree(into)), expected);
  }
  if (test_support::program_on_path("xorriso")) {
    const std::string into = work.file("xorriso");
    const CommandRun extract =
        run_command({"xorriso", "-osirrox", "on", "-indev", image, "-extract", "/", into});
    ASSERT_EQ(extract.exit_status, 0) << describe(extract);
    EXPECT_EQ(tree_text(unix_tree(into)), expected);
  }
  REQUIRE_READER("isoinfo");
  // Joliet keeps the real hierarchy; the plain tree has the relocation folder with the
  // moved folder in it, and a record of no length in its real place.
  const CommandRun joliet = run_command({"isoinfo", "-J", "-f", "-i", image}, "LC_ALL=C.UTF-8");
  ASSERT_EQ(joliet.exit_status, 0) << describe(joliet);
  EXPECT_NE(joliet.output.find("/" + kDeepChain + "/bottom.txt\n"), std::string::npos)
      << describe(joliet);
  const CommandRun plain = run_command({"isoinfo", "-f", "-i", image}, "LC_ALL=C.UTF-8");
  ASSERT_EQ(plain.exit_status, 0) << describe(plain);
  EXPECT_NE(plain.output.find("/RR_MOVE0/H/I/J/K/L/BOTTOM.TXT\n"), std::string::npos)
      << describe(plain);
  EXPECT_NE(plain.output.find("/RR_MOVED/MINE.TXT\n"), std::string::npos) << describe(plain);
  EXPECT_NE(plain.output.find("/A/B/C/D/E/F/G/H\n"), std::string::npos) << describe(plain);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-R", "-l"}, std::vector<std::string>{"-l"}}) {
    std::vector<std::string> argv = {"isoinfo"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-i", image});
    const CommandRun listed = run_command(argv, "LC_ALL=C.UTF-8");
    EXPECT_EQ(listed.exit_status, 0) << describe(listed);
    EXPECT_NE(listed.output.find(options.size() == 2 ? "bottom.txt" : "BOTTOM.TXT"),
              std::string::npos)
        << describe(listed);
  }
}

// A deep disc, ours or one xorriso relocated (into RR_MOVED, or into the root as it does
// by default for -compliance deep_paths_off), continued: ls --disc shows the real
// hierarchy, as xorriso -find does, and no relocation folder.
TEST(RockRidgeTest, ContinuingADeepDiscKeepsItsHierarchy) {
  REQUIRE_READER("xorriso");
  TempDir work;
  const std::string tree = work.file("tree");
  build_deep_tree(tree);
  const struct {
    const char* what;
    std::vector<std::string> argv;  // writes the disc, or empty for ours
  } makers[] = {
      {"ours", {}},
      {"xorriso RR_MOVED",
       {"xorriso", "-compliance", "deep_paths_off", "-rr_reloc_dir", "RR_MOVED"}},
      {"xorriso root", {"xorriso", "-compliance", "deep_paths_off"}},
  };
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.what);
    const std::string disc = work.file(std::string("disc-") + std::to_string(&maker - makers));
    if (maker.argv.empty()) {
      ASSERT_EQ(write_image(work, disc, tree, "").exit_status, 0);
    } else {
      std::vector<std::string> argv = maker.argv;
      argv.insert(argv.end(), {"-outdev", disc, "-map", tree, "/"});
      const CommandRun made = run_command(argv);
      ASSERT_EQ(made.exit_status, 0) << describe(made);
    }
    const CommandRun found = run_command({"xorriso", "-indev", disc, "-find", "/"});
    ASSERT_EQ(found.exit_status, 0) << describe(found);
    EXPECT_EQ(sorted_paths(found.output, true), tree_paths(tree));
    const auto blocks = fs::file_size(disc) / 2048;
    test_support::write_file(disc + ".state",
                             "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\n"
                             "track 1 session 1 start 0 length " + std::to_string(blocks) +
                                 " complete yes mode 1\n");
    const ProgramRun listed = test_support::run_host_program(
        "ls --disc -d 0", "XDG_CONFIG_HOME=" + shell_quote(work.file("config")) +
                              " ORTOLAN_DRIVES=" + shell_quote("virtual:cdr:" + disc));
    ASSERT_EQ(listed.exit_status, 0) << listed.err;
    EXPECT_EQ(sorted_paths(listed.out, false), tree_paths(tree));
  }
}

}  // namespace
