// Images written by `ortolan image` read back by tools we did not write: bsdtar and
// xorriso extract every file byte for byte under its long name, isoinfo shows the volume
// descriptors, the ISO identifiers and the Joliet names. A missing reader skips its tests;
// .ci/run installs them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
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
using test_support::TreeContents;

constexpr const char* kLabel = "ORTOLAN TEST";
// The label in the primary descriptor: d-characters, as strict ISO 9660 names (the default)
// have them.
constexpr const char* kStrictLabel = "ORTOLAN_TEST";
// The readers print names in the locale's character set.
constexpr const char* kReaderLocale = "LC_ALL=C.UTF-8";

// Skips the test when `program` is missing, naming the Debian package that has it.
#define REQUIRE_READER(program, package)                                         \
  do {                                                                           \
    if (!test_support::program_on_path(program)) {                               \
      GTEST_SKIP() << program << " is not installed (Debian package " << package \
                   << "); .ci/run installs it";                                  \
    }                                                                            \
  } while (0)

#define REQUIRE_BSDTAR() REQUIRE_READER("bsdtar", "libarchive-tools")
#define REQUIRE_XORRISO() REQUIRE_READER("xorriso", "xorriso")
#define REQUIRE_ISOINFO() REQUIRE_READER("isoinfo", "genisoimage")

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

bool is_ascii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// An image written by ortolan-host, and how the writing went.
struct WrittenImage {
  std::string path;
  std::string command;
  ProgramRun run;

  bool ok() const { return run.exit_status == 0; }
  std::string describe() const {
    return "$ ortolan-host " + command + "\nexit status " + std::to_string(run.exit_status) +
           "\nstandard error:\n" + run.err;
  }
  // The file's size in 2048-byte sectors.
  uintmax_t sectors() const { return fs::file_size(path) / 2048; }
};

// An ISO listing of isoinfo -l: each entry's path below the root ("DIR/NAME") and
// whether it is a folder.
using Listing = std::map<std::string, bool>;

// Reads the output of `isoinfo -l` (with or without -J): "Directory listing of /DIR/"
// headers, then one line an entry, the name after the extent's "[ ... ]  ".
Listing parse_listing(const std::string& output) {
  Listing listing;
  std::istringstream lines(output);
  std::string folder;
  const std::string header = "Directory listing of /";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(header, 0) == 0) {
      folder = line.substr(header.size());
      continue;
    }
    if (line.empty() || (line[0] != 'd' && line[0] != '-')) continue;
    const size_t bracket = line.find('[');
    const size_t name_at = bracket == std::string::npos ? bracket : line.find("]  ", bracket);
    if (name_at == std::string::npos) continue;
    std::string name = line.substr(name_at + 3);
    if (!name.empty() && name.back() == ' ') name.pop_back();
    if (name == "." || name == "..") continue;
    listing[folder + name] = line[0] == 'd';
  }
  return listing;
}

// The entries of `tree` as a listing, folders marked.
Listing listing_of(const TreeContents& tree) {
  Listing listing;
  for (const auto& [path, entry] : tree) listing[path] = entry.folder;
  return listing;
}

// The entries of `wanted` with ASCII names that `listed` lacks (or lists as the other of
// file and folder). isoinfo shows other characters in an 8-bit character set or as "_",
// so only ASCII names can be compared.
std::vector<std::string> ascii_entries_not_listed(const Listing& listed, const Listing& wanted) {
  std::vector<std::string> missing;
  for (const auto& [path, folder] : wanted) {
    if (!is_ascii(path)) continue;
    const auto found = listed.find(path);
    if (found == listed.end() || found->second != folder) {
      missing.push_back(path + (folder ? "/" : ""));
    }
  }
  return missing;
}

std::string listing_text(const Listing& listing) {
  std::string text;
  for (const auto& [path, folder] : listing) text += "  " + path + (folder ? "/" : "") + "\n";
  return text;
}

class ImageReadersTest : public ::testing::Test {
 protected:
  // The fixture trees and the images written of them, made once for all the tests.
  struct Shared {
    TempDir root;
    std::string reader_tree = root.file("reader");
    std::string deep_tree = root.file("deep");
    std::string emoji_tree = root.file("emoji");
    std::map<std::string, WrittenImage> images;  // by tree and options
  };

  static void SetUpTestSuite() {
    shared_ = new Shared;
    fs::create_directories(shared_->reader_tree);
    fs::create_directories(shared_->deep_tree);
    fs::create_directories(shared_->root.file("images"));
    fs::create_directories(shared_->root.file("config"));
    test_support::build_reader_tree(shared_->reader_tree);
    test_support::build_deep_tree(shared_->deep_tree);
    build_emoji_tree(shared_->emoji_tree);
  }

  // Names at the limit of 64 UTF-16 units, of characters beyond U+FFFF (two units each):
  // a file and a folder of 32 emoji, and 30 emoji with ".txt" inside it.
  static void build_emoji_tree(const std::string& top) {
    std::string emoji;
    for (int i = 0; i < 32; ++i) emoji += "\xF0\x9F\x98\x80";
    const std::string txt = emoji.substr(0, 30 * 4) + ".txt";
    fs::create_directories(fs::path(top) / emoji);
    for (const std::string& relative : {emoji + "/" + txt, "files/" + emoji, "files/" + txt}) {
      fs::create_directories((fs::path(top) / relative).parent_path());
      test_support::write_file((fs::path(top) / relative).string(),
                               test_support::fixture_bytes(relative, 3000));
    }
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  // The image of `tree` (a folder whose entries become the layout's root; empty: an empty
  // layout) written with `options` and `label`, written on first use.
  static const WrittenImage& image(const std::string& tree, const std::string& options,
                                   const std::string& label = kLabel) {
    const std::string key = tree + "\n" + options + "\n" + label;
    auto found = shared_->images.find(key);
    if (found != shared_->images.end()) return found->second;
    WrittenImage image;
    image.path = shared_->root.file("images/" + std::to_string(shared_->images.size()) + ".iso");
    image.command = "image -o " + shell_quote(image.path) + " --label " + shell_quote(label) +
                    (options.empty() ? "" : " " + options);
    if (!tree.empty()) {
      for (const std::string& path : test_support::entries_of(tree)) {
        image.command += " " + shell_quote(path);
      }
    }
    image.run = test_support::run_host_program(
        image.command,
        "XDG_CONFIG_HOME=" + shell_quote(shared_->root.file("config")) + " ORTOLAN_DRIVES=");
    return shared_->images.emplace(key, std::move(image)).first->second;
  }

  static const std::string& reader_tree() { return shared_->reader_tree; }
  static const TempDir& shared_root() { return shared_->root; }
  static const std::string& deep_tree() { return shared_->deep_tree; }
  static const std::string& emoji_tree() { return shared_->emoji_tree; }

  static TreeContents source(const std::string& tree) {
    std::vector<std::string> problems;
    TreeContents contents = test_support::read_tree(tree, &problems);
    EXPECT_TRUE(problems.empty()) << joined(problems);
    return contents;
  }

  // Extracts `image` with `argv` (into the folder `into`) and compares what came out
  // with `tree`.
  static void expect_extracted_tree(const std::vector<std::string>& argv, const std::string& into,
                                    const std::string& tree) {
    const CommandRun run = run_command(argv, kReaderLocale);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    std::vector<std::string> problems;
    const TreeContents extracted = test_support::read_tree(into, &problems);
    EXPECT_TRUE(problems.empty()) << joined(problems);
    const std::vector<std::string> differences =
        test_support::tree_differences(tree.empty() ? TreeContents() : source(tree), extracted);
    EXPECT_TRUE(differences.empty()) << "what " << run.command << " gave back differs from "
                                     << (tree.empty() ? "an empty tree" : tree) << ":\n"
                                     << joined(differences);
  }

  static CommandRun isoinfo(const std::vector<std::string>& options, const WrittenImage& image) {
    std::vector<std::string> argv = {"isoinfo"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-i", image.path});
    return run_command(argv, kReaderLocale);
  }

 private:
  static Shared* shared_;
};

ImageReadersTest::Shared* ImageReadersTest::shared_ = nullptr;

// With Joliet, both long-name readers see every file under its own name, whatever the
// ISO identifiers are.
const struct {
  const char* what;
  const char* options;
} kJolietImages[] = {
    {"strict ISO and DOS names", ""},
    {"neither strict ISO nor DOS names", "--no-strict-iso --no-dos-names"},
};

TEST_F(ImageReadersTest, BsdtarExtractsEveryFileByteForByteUnderItsLongName) {
  REQUIRE_BSDTAR();
  for (const auto& c : kJolietImages) {
    SCOPED_TRACE(c.what);
    const WrittenImage& written = image(reader_tree(), c.options);
    ASSERT_TRUE(written.ok()) << written.describe();
    TempDir into;
    expect_extracted_tree({"bsdtar", "-xf", written.path, "-C", into.path()}, into.path(),
                          reader_tree());
  }
}

TEST_F(ImageReadersTest, XorrisoExtractsEveryFileByteForByteUnderItsLongName) {
  REQUIRE_XORRISO();
  for (const auto& c : kJolietImages) {
    SCOPED_TRACE(c.what);
    const WrittenImage& written = image(reader_tree(), c.options);
    ASSERT_TRUE(written.ok()) << written.describe();
    TempDir into;
    const std::string target = into.file("extracted");
    expect_extracted_tree(
        {"xorriso", "-osirrox", "on", "-indev", written.path, "-extract", "/", target}, target,
        reader_tree());
  }
}

TEST_F(ImageReadersTest, WithoutJolietEveryFileComesBackUnderItsIsoName) {
  REQUIRE_XORRISO();
  // Without Rock Ridge too, which xorriso would read first.
  const WrittenImage& written = image(reader_tree(), "--no-joliet --no-rock");
  ASSERT_TRUE(written.ok()) << written.describe();
  TempDir into;
  const std::string target = into.file("extracted");
  const CommandRun run =
      run_command({"xorriso", "-osirrox", "on", "-indev", written.path, "-extract", "/", target},
                  kReaderLocale);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  // The names are the ISO identifiers; every file's bytes, and every folder, are there.
  std::vector<std::string> problems;
  const TreeContents extracted = test_support::read_tree(target, &problems);
  EXPECT_TRUE(problems.empty()) << joined(problems);
  std::multiset<std::string> want_files, got_files;
  size_t want_folders = 0, got_folders = 0;
  for (const auto& [path, entry] : source(reader_tree())) {
    if (entry.folder) {
      ++want_folders;
    } else {
      want_files.insert(entry.contents);
    }
  }
  for (const auto& [path, entry] : extracted) {
    if (entry.folder) {
      ++got_folders;
    } else {
      got_files.insert(entry.contents);
    }
  }
  EXPECT_EQ(got_folders, want_folders);
  EXPECT_EQ(got_files.size(), want_files.size());
  EXPECT_TRUE(got_files == want_files) << "the files' contents differ from the source's\n"
                                       << describe(run);
}

TEST_F(ImageReadersTest, IsoinfoShowsTheVolumeDescriptors) {
  REQUIRE_ISOINFO();
  const struct {
    const char* options;
    const char* joliet_line;
  } cases[] = {
      {"", "Joliet with UCS level 3 found"},
      {"--no-joliet", "NO Joliet present"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("options: ") + c.options);
    const WrittenImage& written = image(reader_tree(), c.options);
    ASSERT_TRUE(written.ok()) << written.describe();
    const CommandRun run = isoinfo({"-d"}, written);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    const std::vector<std::string> lines = {
        "CD-ROM is in ISO 9660 format", "Volume id: " + std::string(kStrictLabel),
        "Logical block size is: 2048", "Volume size is: " + std::to_string(written.sectors()),
        c.joliet_line};
    for (const std::string& line : lines) {
      EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << describe(run);
    }
  }
}

TEST_F(ImageReadersTest, ALabelLongerThanTheVolumeIdIsCutToThirtyTwoCharacters) {
  REQUIRE_ISOINFO();
  const std::string label = "A VOLUME LABEL LONGER THAN 32 CHARACTERS";
  const std::string strict = "A_VOLUME_LABEL_LONGER_THAN_32_CHARACTERS";
  const WrittenImage& written = image("", "", label);
  ASSERT_TRUE(written.ok()) << written.describe();
  const CommandRun run = isoinfo({"-d"}, written);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_NE(run.output.find("Volume id: " + strict.substr(0, 32) + "\n"), std::string::npos)
      << describe(run);
  // A note says so, naming the label as written; the write itself succeeded.
  EXPECT_NE(written.run.err.find("\"" + strict.substr(0, 32) + "\", Joliet: \"" +
                                 label.substr(0, 16) + "\""),
            std::string::npos)
      << written.describe();
}

TEST_F(ImageReadersTest, IsoinfoListsDosNamesInUpperCaseNumberedWhereTheyClash) {
  REQUIRE_ISOINFO();
  const WrittenImage& written = image(reader_tree(), "");
  ASSERT_TRUE(written.ok()) << written.describe();
  const CommandRun run = isoinfo({"-l"}, written);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  const Listing listed = parse_listing(run.output);
  const Listing wanted = listing_of(source(reader_tree()));

  // Every entry is there, each named in 8.3 shape from the allowed characters, each name
  // once in its folder.
  EXPECT_EQ(listed.size(), wanted.size()) << listing_text(listed);
  const std::regex folder_name("[A-Z0-9_]{1,8}");
  const std::regex file_name("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{0,3})?");
  std::set<std::string> seen;
  for (const auto& [path, folder] : listed) {
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_TRUE(std::regex_match(name, folder ? folder_name : file_name)) << path;
    EXPECT_TRUE(seen.insert(path).second) << "twice: " << path;
  }
  for (const char* path :
       {"CLASH/README.TXT", "CLASH/READM0.TXT", "CLASH/READM1.TXT", "CLASH/LONGNAME.TXT",
        "CLASH/LONGNAM0.TXT", "ARCHIVE.TAR", "EMPTY_FO", "SIZES/HUNDRED.BIN",
        "LEVEL2/LEVEL3/LEVEL4/LEVEL5/LEVEL6/LEVEL7/LEVEL8"}) {
    EXPECT_EQ(listed.count(path), 1u) << path << " is not listed:\n" << listing_text(listed);
  }
}

TEST_F(ImageReadersTest, WithoutStrictOrDosNamesTheIsoIdentifiersAreTheLongNames) {
  REQUIRE_ISOINFO();
  const WrittenImage& written = image(reader_tree(), "--no-strict-iso --no-dos-names");
  ASSERT_TRUE(written.ok()) << written.describe();
  const CommandRun run = isoinfo({"-l"}, written);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  const Listing listed = parse_listing(run.output);
  const Listing wanted = listing_of(source(reader_tree()));
  EXPECT_EQ(listed.size(), wanted.size()) << listing_text(listed);
  EXPECT_EQ(ascii_entries_not_listed(listed, wanted), std::vector<std::string>())
      << listing_text(listed);
}

TEST_F(ImageReadersTest, IsoinfoListsTheJolietLongNames) {
  REQUIRE_ISOINFO();
  const WrittenImage& written = image(reader_tree(), "");
  ASSERT_TRUE(written.ok()) << written.describe();
  const CommandRun run = isoinfo({"-J", "-l"}, written);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  const Listing listed = parse_listing(run.output);
  const Listing wanted = listing_of(source(reader_tree()));
  EXPECT_EQ(listed.size(), wanted.size()) << listing_text(listed);
  EXPECT_EQ(ascii_entries_not_listed(listed, wanted), std::vector<std::string>())
      << listing_text(listed);
}

// Nine levels: strict ISO 9660 without Rock Ridge refuses them; with Rock Ridge (the
// default) they are relocated, and without strict names they stand where they are. Both
// readers give back the tree either way.
TEST_F(ImageReadersTest, NineLevelsFailOnlyWithStrictIsoWithoutRockRidge) {
  const WrittenImage& strict = image(deep_tree(), "--no-rock");
  EXPECT_EQ(strict.run.exit_status, 1) << strict.describe();
  EXPECT_NE(strict.run.err.find("Folders nest deeper than 8 levels"), std::string::npos)
      << strict.describe();
  // The pointer to help names the program as it was called; the hint names the option.
  EXPECT_NE(strict.run.err.find("Help: ortolan-host help ISO_Notes"), std::string::npos)
      << strict.describe();
  EXPECT_NE(strict.run.err.find("ortolan: use --no-strict-iso"), std::string::npos)
      << strict.describe();
  EXPECT_FALSE(fs::exists(strict.path)) << "a failed write left " << strict.path;

  for (const std::string options : {"", "--no-strict-iso"}) {
    SCOPED_TRACE(options);
    const WrittenImage& written = image(deep_tree(), options);
    ASSERT_TRUE(written.ok()) << written.describe();
    if (test_support::program_on_path("bsdtar")) {
      TempDir into;
      expect_extracted_tree({"bsdtar", "-xf", written.path, "-C", into.path()}, into.path(),
                            deep_tree());
    }
    REQUIRE_XORRISO();
    TempDir into;
    const std::string target = into.file("extracted");
    expect_extracted_tree(
        {"xorriso", "-osirrox", "on", "-indev", written.path, "-extract", "/", target}, target,
        deep_tree());
  }
}

// Names of 64 UTF-16 units made of emoji, the longest a Joliet record holds, as files and
// folders: both readers extract every file under its name, whatever the ISO names.
TEST_F(ImageReadersTest, TheLongestEmojiNamesAreReadBack) {
  for (const auto& c : kJolietImages) {
    SCOPED_TRACE(c.what);
    const WrittenImage& written = image(emoji_tree(), c.options);
    ASSERT_TRUE(written.ok()) << written.describe();
    if (test_support::program_on_path("bsdtar")) {
      TempDir into;
      expect_extracted_tree({"bsdtar", "-xf", written.path, "-C", into.path()}, into.path(),
                            emoji_tree());
    }
    REQUIRE_XORRISO();
    TempDir into;
    const std::string target = into.file("extracted");
    expect_extracted_tree(
        {"xorriso", "-osirrox", "on", "-indev", written.path, "-extract", "/", target}, target,
        emoji_tree());
  }
}

// Without Rock Ridge, 56 emoji are 56 characters but 112 UTF-16 units: refused as too long
// (the box of message 8, answered skip on the command line), and the image without it
// stays readable.
TEST_F(ImageReadersTest, ANameOverSixtyFourUnitsIsLeftOutAndTheImageStaysReadable) {
  TempDir tree;
  std::string emoji;
  for (int i = 0; i < 56; ++i) emoji += "\xF0\x9F\x98\x80";
  test_support::write_file(tree.file(emoji), "too long");
  test_support::write_file(tree.file("kept.txt"), test_support::fixture_bytes("kept.txt", 10));
  const WrittenImage& written = image(tree.path(), "--no-rock");
  EXPECT_NE(written.run.err.find("The name is too long"), std::string::npos) << written.describe();
  ASSERT_TRUE(fs::exists(written.path)) << written.describe();
  fs::remove(tree.file(emoji));
  REQUIRE_BSDTAR();
  TempDir into;
  expect_extracted_tree({"bsdtar", "-xf", written.path, "-C", into.path()}, into.path(),
                        tree.path());
}

// The image can go to standard output, "-o -" or "-o /dev/stdout", into a pipe or a file
// the shell opened: it is written there directly, nothing else goes there, and the run
// succeeds.
TEST_F(ImageReadersTest, StandardOutputCarriesTheWholeImageAndNothingElse) {
  REQUIRE_BSDTAR();
  const std::string environment =
      "XDG_CONFIG_HOME=" + shell_quote(shared_root().file("config")) + " ORTOLAN_DRIVES=";
  std::string paths;
  for (const std::string& path : test_support::entries_of(reader_tree())) {
    paths += " " + shell_quote(path);
  }
  TempDir scratch;
  const struct {
    const char* what;
    const char* output;
    bool to_file;  // standard output redirected to a file, else the test's pipe
  } cases[] = {{"- into a pipe", "-", false},
               {"/dev/stdout into a pipe", "/dev/stdout", false},
               {"- into a file", "-", true},
               {"/dev/stdout into a file", "/dev/stdout", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = scratch.file("redirected.iso");
    const std::string arguments = "image -o " + std::string(c.output) + " --label " +
                                  shell_quote(kLabel) + paths +
                                  (c.to_file ? " >" + shell_quote(file) : "");
    const ProgramRun run = test_support::run_host_program(arguments, environment);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string image =
        c.to_file ? test_support::read_file(file).value_or("") : run.out;
    if (c.to_file) {
      EXPECT_TRUE(run.out.empty());
    }
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.size() % 2048, 0u);
    EXPECT_EQ(image.substr(16 * 2048 + 1, 5), "CD001");
    const std::string copy = scratch.file("image.iso");
    ASSERT_TRUE(test_support::write_file(copy, image));
    TempDir into;
    expect_extracted_tree({"bsdtar", "-xf", copy, "-C", into.path()}, into.path(),
                          reader_tree());
    fs::remove(file);
  }
}

TEST_F(ImageReadersTest, AnEmptyLayoutIsAnEmptyVolume) {
  const struct {
    const char* options;
    uintmax_t sectors;  // system area, descriptors, root folders and path tables; with
                        // Rock Ridge the root's continuation area (the ER entry); without
                        // --no-md5 three checksum tags and the checksum array
  } cases[] = {{"", 30},         {"--no-joliet", 26},           {"--no-md5", 26},
               {"--no-rock", 29}, {"--no-joliet --no-rock", 25}, {"--no-rock --no-md5", 25},
               {"--no-joliet --no-rock --no-md5", 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("options: ") + c.options);
    const WrittenImage& written = image("", c.options);
    ASSERT_TRUE(written.ok()) << written.describe();
    EXPECT_EQ(written.sectors(), c.sectors);
    if (test_support::program_on_path("isoinfo")) {
      const CommandRun run = isoinfo({"-d"}, written);
      EXPECT_NE(run.output.find("Volume size is: " + std::to_string(c.sectors) + "\n"),
                std::string::npos)
          << describe(run);
    }
    if (test_support::program_on_path("xorriso")) {
      TempDir into;
      const std::string target = into.file("extracted");
      expect_extracted_tree(
          {"xorriso", "-osirrox", "on", "-indev", written.path, "-extract", "/", target}, target,
          "");
    }
    if (test_support::program_on_path("bsdtar")) {
      TempDir into;
      expect_extracted_tree({"bsdtar", "-xf", written.path, "-C", into.path()}, into.path(), "");
    }
  }
}

// "PATH/" puts what the folder holds at the image's root and --exclude leaves entries out:
// what bsdtar extracts is the folder's tree less the entries excluded.
TEST_F(ImageReadersTest, ATrailingSlashAndExclusionsGiveTheTreeAsked) {
  REQUIRE_BSDTAR();
  TempDir source, expected, config, into;
  for (const char* file : {"a.txt", "b.o", "sub/c.txt", "sub/d.o", "sub/deeper/e.txt", "cache/f.txt"}) {
    const std::string name = file;
    fs::create_directories(fs::path(source.file(name)).parent_path());
    ASSERT_TRUE(test_support::write_file(source.file(name), "contents of " + name));
    if (name.ends_with(".o") || name.starts_with("cache/")) continue;
    fs::create_directories(fs::path(expected.file(name)).parent_path());
    ASSERT_TRUE(test_support::write_file(expected.file(name), "contents of " + name));
  }
  const std::string iso = config.file("x.iso");
  const ProgramRun run = test_support::run_host_program(
      "image -q -o " + shell_quote(iso) + " --exclude '*.o' --exclude cache/ " +
          shell_quote(source.path() + "/"),
      "XDG_CONFIG_HOME=" + shell_quote(config.path()) + " ORTOLAN_DRIVES=");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  expect_extracted_tree({"bsdtar", "-xf", iso, "-C", into.path()}, into.path(), expected.path());
}

}  // namespace
