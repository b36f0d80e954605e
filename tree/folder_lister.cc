#include "tree/folder_lister.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/paths.h"

namespace ortolan {

std::vector<const LocalEntry*> regular_files(const std::vector<const LocalEntry*>& sorted) {
  std::vector<const LocalEntry*> files;
  for (const LocalEntry* entry : sorted) {
    if (entry->kind == platform::FILE_REGULAR) files.push_back(entry);
  }
  return files;
}

void start_measurer(std::optional<Measurer>& measurer, platform::DirectoryListing* listing,
                    const std::vector<const LocalEntry*>& files,
                    const std::vector<platform::HelperThread*>& helpers) {
  if (helpers.empty() || helpers[0] == nullptr || listing == nullptr ||
      files.size() < MEASURE_AHEAD_MIN) {
    return;
  }
  const MeasureEntry work{listing, files.data()};
  measurer.emplace(files.size(), files.size(), std::vector<MeasureEntry>(helpers.size(), work),
                   work, helpers);
}

ListedFolder::~ListedFolder() {
  measurer.reset();  // its helpers look files up in the listing
  platform::directory_close(listing);
}

FolderLister::FolderLister(std::string top, bool follow_links, platform::HelperThread& thread,
                           std::vector<platform::HelperThread*> helpers)
    : top_(std::move(top)),
      follow_links_(follow_links),
      thread_(thread),
      helpers_(std::move(helpers)) {
  if (!thread_.post(*this)) done_ = true;
}

FolderLister::~FolderLister() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.withdraw(*this);
}

std::unique_ptr<ListedFolder> FolderLister::take(const std::string& path) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    while (!ready_.empty()) {
      std::unique_ptr<ListedFolder> next = std::move(ready_.front());
      ready_.pop_front();
      changed_.notify_all();  // room for the lister
      if (next->path == path) return next;
      // Passed over: closed without the lock held.
      hold.unlock();
      next.reset();
      hold.lock();
    }
    if (done_) return nullptr;
    changed_.wait(hold);
  }
}

void FolderLister::run() {
  std::vector<FolderIdentity> ancestors;
  try {
    list(top_, ancestors);
  } catch (const std::bad_alloc&) {
    // The walk lists what is left itself.
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  changed_.notify_all();
}

bool FolderLister::list(const std::string& path, std::vector<FolderIdentity>& ancestors) {
  auto folder = std::make_unique<ListedFolder>();
  folder->path = path;
  errno = 0;
  folder->examined = platform::file_status(path.c_str(), &folder->status);
  folder->error = errno;
  // As the walk: a folder that is not one, or one it lies in, is not opened.
  const bool enter =
      folder->examined && folder->status.kind == platform::FILE_DIRECTORY &&
      std::none_of(ancestors.begin(), ancestors.end(), [&](const FolderIdentity& id) {
        return id.device == folder->status.device && id.inode == folder->status.inode;
      });
  std::vector<std::string> subfolders;
  if (enter) {
    folder->listing = platform::directory_open(path.c_str());
    folder->error = errno;
    if (folder->listing != nullptr) {
      read_local_folder(folder->listing, follow_links_, &folder->entries, &folder->sorted);
      folder->files = regular_files(folder->sorted);
      start_measurer(folder->measurer, folder->listing, folder->files, helpers_);
      const std::string prefix = platform::path_join(path, "");
      for (const LocalEntry* entry : folder->sorted) {
        if (entry->kind == platform::FILE_DIRECTORY) subfolders.push_back(prefix + entry->name);
      }
    }
  }
  const FolderIdentity identity{folder->status.device, folder->status.inode};
  if (!hand_over(std::move(folder))) return false;
  if (subfolders.empty()) return true;
  ancestors.push_back(identity);
  for (const std::string& subfolder : subfolders) {
    if (!list(subfolder, ancestors)) return false;
  }
  ancestors.pop_back();
  return true;
}

bool FolderLister::hand_over(std::unique_ptr<ListedFolder> folder) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return stop_ || ready_.size() < AHEAD; });
    if (stop_) return false;
    ready_.push_back(std::move(folder));
  }
  changed_.notify_all();
  return true;
}

}  // namespace ortolan
