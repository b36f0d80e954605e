// The steps a copy from the local file system is made of, none of which asks anything:
// adding one local file or symbolic link to image_tree.current_dir under a given name, making one
// folder, and listing a local folder in the order its entries are added. The copy that
// asks about names taken or not allowed, and shows what it adds, is built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tree/image_node.h"

namespace ortolan {

// Adds the symbolic link `full_path` itself as `name`: 5 when it cannot be read, or holds a
// target too long for the image's entries.
int32_t add_link_named(const std::string& full_path, const std::string& name);

// Adds the local file `full_path` to image_tree.current_dir as `name`. A local name with a separator
// in it (Linux allows '\\') is one name, not a path: with Unix names it is taken as it is,
// otherwise refused as not allowed (16) rather than split into folders. `listing`, when
// given, is the open local folder that holds the file; `measured`, the file's status as just
// examined. `link`: the entry is a symbolic link, added as one.
int32_t add_file_named(platform::DirectoryListing* listing, const std::string& full_path,
                       const std::string& name, const platform::FileStatus* measured = nullptr,
                       bool link = false);

// Makes (or finds) the folder `name` in image_tree.current_dir, one name as add_file_named takes it;
// with 0, *made is the folder.
int32_t make_local_folder(const std::string& name, ImageNode** made);

// An entry of a local folder: its name and its platform::FILE_* kind.
struct LocalEntry {
  std::string name;
  int kind;
};

// Open local folders kept while their entries are added, so that files are opened relative
// to them; deeper walks look paths up instead, to stay well inside the descriptor limit.
constexpr size_t MAX_OPEN_LISTINGS = 64;

// The entries of the open local folder `listing` into *entries, and in *sorted in long-name
// order (so that prompts come in the order the panel shows). With `follow_links`, a
// symbolic link counts as what it leads to; otherwise as a link.
void read_local_folder(platform::DirectoryListing* listing, bool follow_links,
                       std::vector<LocalEntry>* entries, std::vector<const LocalEntry*>* sorted);

// The open listing of a folder whose entries are read, still open, or null (closed) when
// the walk is too deep to keep it open: `depth` folders are being walked around it.
platform::DirectoryListing* kept_listing(size_t depth, platform::DirectoryListing* listing);

// A local file examined ahead of its turn.
struct MeasuredEntry {
  bool readable = false;
  platform::FileStatus status{};
};

// Examines regular file `task` of a listed folder, on either thread.
struct MeasureEntry {
  platform::DirectoryListing* listing;
  const LocalEntry* const* files;

  void operator()(size_t task, MeasuredEntry& slot) {
    slot.readable =
        platform::directory_readable_file_status(listing, files[task]->name.c_str(), &slot.status);
  }
};

// Files a folder needs before they are examined on the helpers as well: fewer are not worth
// waking them for.
constexpr size_t MEASURE_AHEAD_MIN = 8;

}  // namespace ortolan
