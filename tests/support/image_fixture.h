// Folder trees to write as images, and comparing a tree with what a reader extracted.
//
// The reader tree (build_reader_tree), with the image's root at its top:
//   sizes/        files of 0, 100, 2047, 2048, 2049, 4096 and 300,001 bytes
//   crowded/      120 files with names of about 55 characters: their directory records
//                 fill several sectors, in the ISO and in the Joliet directory
//   level2/level3/.../level8/bottom.txt   folders down to level 8 (the root is level 1)
//   names64/      a file and a folder whose names have exactly 64 characters
//   unicode/      äöü.txt, 日本語.txt, "emoji 😀.txt" (outside the 16-bit range) and a
//                 folder "Ordner ß" with a file in it
//   clash/        README.TXT, readme.txt, Readme.Txt; longname_alpha.txt and
//                 longname_beta.txt (the same first eight characters); twelve
//                 photo_2023-07-000NN.jpg
//   empty folder/ nothing in it
//   top level.txt, archive.tar.gz, .hidden
// The deep tree (build_deep_tree) goes one level further: level2/.../level9/bottom.txt.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace test_support {

// An entry of a tree: a folder, or a file and its bytes.
struct TreeEntry {
  bool folder = false;
  std::string contents;
};

// Every entry below a folder by its path relative to it ("a/b.txt"), links not followed.
using TreeContents = std::map<std::string, TreeEntry>;

// `size` bytes that depend on `seed`, so that data put in the wrong place shows.
std::string fixture_bytes(const std::string& seed, size_t size);

// Build the trees described above inside `top`, an existing empty folder. Every file's
// contents are fixture_bytes of its relative path.
void build_reader_tree(const std::string& top);
void build_deep_tree(const std::string& top);

// The absolute paths of the entries directly inside `top`, in name order: the PATHs that
// make `top` the root of a layout.
std::vector<std::string> entries_of(const std::string& top);

// Everything below `top`. What cannot be read is described in *problems.
TreeContents read_tree(const std::string& top, std::vector<std::string>* problems);

// How `actual` differs from `expected`, one line each (missing and unexpected entries,
// a folder for a file, sizes, the first byte that differs); empty when they are equal.
std::vector<std::string> tree_differences(const TreeContents& expected, const TreeContents& actual);

}  // namespace test_support
