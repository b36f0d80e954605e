// Local folders listed ahead of a copy's walk: a folder's entries and their examination
// started on helper threads before the walk reaches it. Nothing here asks anything; the
// walk that asks about names (ui/file_transfer.cc) takes what is listed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ahead_worker.h"
#include "platform/files.h"
#include "platform/helper_thread.h"
#include "tree/local_entries.h"

namespace ortolan {

// The identity of a local folder: a link back to a folder being walked is refused instead
// of walked forever.
struct FolderIdentity {
  uint64_t device;
  uint64_t inode;
};

// The regular files of a listed folder among its entries in long-name order.
std::vector<const LocalEntry*> regular_files(const std::vector<const LocalEntry*>& sorted);

// A worker that examines `files` of the open folder `listing` ahead of the caller, on
// `helpers`; none when there are too few files, no listing or no helpers.
using Measurer = platform::AheadWorker<MeasuredEntry, MeasureEntry>;
void start_measurer(std::optional<Measurer>& measurer, platform::DirectoryListing* listing,
                    const std::vector<const LocalEntry*>& files,
                    const std::vector<platform::HelperThread*>& helpers);

// A local folder examined, opened and listed ahead of the walk, as the walk itself does it:
// its status, then (a folder, not one of those it lies in) its listing, then its entries.
struct ListedFolder {
  std::string path;
  bool examined = false;  // file_status succeeded
  platform::FileStatus status{};
  int error = 0;  // errno of the examination or of the opening that failed
  platform::DirectoryListing* listing = nullptr;  // open, its entries read; or null
  std::vector<LocalEntry> entries;
  std::vector<const LocalEntry*> sorted;  // into entries, in long-name order
  // Its regular files in that order, examined on the walk's helpers from the moment the
  // folder is listed, as the walk would have them examined when it reaches it (none when
  // there are too few).
  std::vector<const LocalEntry*> files;
  std::optional<Measurer> measurer;

  ListedFolder() = default;
  ListedFolder(const ListedFolder&) = delete;
  ListedFolder& operator=(const ListedFolder&) = delete;
  ~ListedFolder();
};

// The folders of one folder a copy takes, examined and listed on a thread of their own in
// the order the walk enters them (depth first, the subfolders of each in long-name order),
// some folders ahead of it, each folder's files handed to the walk's helpers to examine as
// soon as it is listed. Those system calls, and waking the helpers for each folder, are
// most of what a walk costs its own thread, which is left to add the entries. The walk
// takes each folder by its path; one it does not enter (refused, or left out at a prompt)
// is passed over, and what was listed below it dropped.
class FolderLister final : private platform::HelperJob {
 public:
  // Lists `top` and the folders below it on `thread`; with `follow_links`, a symbolic link
  // counts as what it leads to. The files are examined on `helpers`.
  FolderLister(std::string top, bool follow_links, platform::HelperThread& thread,
               std::vector<platform::HelperThread*> helpers);
  ~FolderLister();

  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;

  // The folder at `path` as listed; null when the lister will not list it (it has stopped,
  // or never reached it), and the walk looks at it itself.
  std::unique_ptr<ListedFolder> take(const std::string& path);

 private:
  // Folders listed and not yet taken at most: each holds an open listing.
  static constexpr size_t AHEAD = 32;

  void run() override;
  // Lists the folder at `path` and, depth first, the folders in it; false once stopped.
  bool list(const std::string& path, std::vector<FolderIdentity>& ancestors);
  // Queues a listed folder for the walk, once there is room; false once stopped.
  bool hand_over(std::unique_ptr<ListedFolder> folder);

  const std::string top_;
  const bool follow_links_;
  platform::HelperThread& thread_;
  const std::vector<platform::HelperThread*> helpers_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<ListedFolder>> ready_;
  bool stop_ = false;
  bool done_ = false;  // the lister has ended: what it has not listed, it never will
};

}  // namespace ortolan
