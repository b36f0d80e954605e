#include "tests/support/image_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

void add_folder(const std::string& top, const std::string& relative) {
  fs::create_directories(fs::path(top) / relative);
}

void add_file(const std::string& top, const std::string& relative, size_t size) {
  const fs::path path = fs::path(top) / relative;
  fs::create_directories(path.parent_path());
  if (!write_file(path.string(), fixture_bytes(relative, size))) {
    throw std::runtime_error("cannot write the fixture file " + path.string());
  }
}

// "level2/level3/.../levelN" below the root.
std::string folder_chain(int deepest_level) {
  std::string chain;
  for (int level = 2; level <= deepest_level; ++level) {
    chain += (chain.empty() ? "" : "/") + std::string("level") + std::to_string(level);
  }
  return chain;
}

// `stem` padded with '-' to `length` characters (ASCII), then `extension`.
std::string name_of_length(std::string stem, size_t length, const std::string& extension) {
  stem.resize(length - extension.size(), '-');
  return stem + extension;
}

}  // namespace

std::string fixture_bytes(const std::string& seed, size_t size) {
  // FNV-1a of the seed starts a xorshift generator.
  uint64_t state = 1469598103934665603ULL;
  for (unsigned char c : seed) state = (state ^ c) * 1099511628211ULL;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

void build_reader_tree(const std::string& top) {
  const struct {
    const char* name;
    size_t size;
  } sizes[] = {{"empty.bin", 0},     {"hundred.bin", 100},  {"block-1.bin", 2047},
               {"block.bin", 2048},  {"block+1.bin", 2049}, {"two blocks.bin", 4096},
               {"large.bin", 300001}};
  for (const auto& file : sizes) add_file(top, std::string("sizes/") + file.name, file.size);

  for (int i = 1; i <= 120; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "crowded/directory entry with a rather long name no %03d.dat",
                  i);
    add_file(top, name, static_cast<size_t>(i * 37));
  }

  add_file(top, folder_chain(8) + "/bottom.txt", 10);
  add_file(top, "level2/level3/middle.txt", 20);

  const std::string name64 =
      name_of_length("a file name of exactly sixty-four characters ", 64, ".txt");
  const std::string folder64 =
      name_of_length("a folder name of exactly sixty-four characters ", 64, "");
  add_file(top, "names64/" + name64, 64);
  add_file(top, "names64/" + folder64 + "/inside.txt", 6);

  add_file(top, "unicode/äöü.txt", 3);
  add_file(top, "unicode/日本語.txt", 9);
  add_file(top, "unicode/emoji 😀.txt", 5);
  add_file(top, "unicode/Ordner ß/Datei.txt", 11);

  for (const char* name :
       {"README.TXT", "readme.txt", "Readme.Txt", "longname_alpha.txt", "longname_beta.txt"}) {
    add_file(top, std::string("clash/") + name, 50);
  }
  for (int i = 1; i <= 12; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "clash/photo_2023-07-%05d.jpg", i);
    add_file(top, name, static_cast<size_t>(1000 + i));
  }

  add_folder(top, "empty folder");
  add_file(top, "top level.txt", 12);
  add_file(top, "archive.tar.gz", 2500);
  add_file(top, ".hidden", 7);
}

void build_deep_tree(const std::string& top) {
  add_file(top, folder_chain(9) + "/bottom.txt", 10);
  add_file(top, "level2/level3/middle.txt", 20);
}

std::vector<std::string> entries_of(const std::string& top) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(top)) paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TreeContents read_tree(const std::string& top, std::vector<std::string>* problems) {
  TreeContents tree;
  std::error_code failed;
  for (auto it = fs::recursive_directory_iterator(top, failed);
       !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
    const std::string relative = fs::relative(it->path(), top).generic_string();
    TreeEntry entry;
    if (it->is_directory()) {
      entry.folder = true;
    } else if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      entry.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) problems->push_back("cannot read " + relative);
    } else {
      problems->push_back("neither a file nor a folder: " + relative);
      continue;
    }
    tree.emplace(relative, std::move(entry));
  }
  if (failed) problems->push_back("cannot list " + top + ": " + failed.message());
  return tree;
}

std::vector<std::string> tree_differences(const TreeContents& expected,
                                          const TreeContents& actual) {
  std::vector<std::string> differences;
  for (const auto& [path, want] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      differences.push_back("missing: " + path);
      continue;
    }
    const TreeEntry& got = found->second;
    if (want.folder != got.folder) {
      differences.push_back(std::string(want.folder ? "a file instead of a folder: "
                                                    : "a folder instead of a file: ") +
                            path);
    } else if (want.contents.size() != got.contents.size()) {
      differences.push_back("size " + std::to_string(got.contents.size()) + " instead of " +
                            std::to_string(want.contents.size()) + ": " + path);
    } else if (want.contents != got.contents) {
      const auto at =
          std::mismatch(want.contents.begin(), want.contents.end(), got.contents.begin());
      differences.push_back("contents differ from byte " +
                            std::to_string(at.first - want.contents.begin()) + ": " + path);
    }
  }
  for (const auto& [path, entry] : actual) {
    if (expected.count(path) == 0) differences.push_back("not in the source: " + path);
  }
  return differences;
}

}  // namespace test_support
