#include "host/scripted/layout_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace host {
namespace {

std::string joined_names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + escaped_name(name);
  return text;
}

// The entries of a local folder, in the order the file system gives them; false with
// errno set when it cannot be listed.
bool list_folder(const std::string& path, std::vector<std::string>* names) {
  platform::DirectoryListing* listing = platform::directory_open(path.c_str());
  if (listing == nullptr) return false;
  std::string name;
  int kind = 0;
  while (platform::directory_next(listing, &name, &kind)) names->push_back(name);
  platform::directory_close(listing);
  return true;
}

std::string join(const std::string& folder, const std::string& name) {
  return platform::path_join(folder, name);
}

bool is_folder(const std::string& path, platform::FileStatus* status) {
  return platform::file_status(path.c_str(), status) && status->kind == platform::FILE_DIRECTORY;
}

// Why a path that could not be looked at is not there: a missing file or folder (or a
// missing folder on its way) in words, any other reason as the system gives it.
std::string why_not_there(int reason) {
  return reason == ENOENT || reason == ENOTDIR ? "no such file or folder"
                                               : platform::system_reason(reason);
}

struct FolderId {
  uint64_t device, inode;
  friend bool operator==(const FolderId&, const FolderId&) = default;
};

}  // namespace

std::vector<CopyGroup> group_by_folder(const std::vector<std::string>& paths,
                                       std::vector<std::string>* problems) {
  std::vector<CopyGroup> groups;
  std::vector<std::unordered_set<std::string>> taken;  // the names of each group so far
  for (const std::string& given : paths) {
    const std::string path = given.empty() ? std::string() : platform::full_path(given.c_str());
    if (path.empty()) {
      problems->push_back("\"" + printable(given) + "\": not a path");
      continue;
    }
    const bool contents = platform::is_path_separator(given.back());
    std::string folder, name;
    std::vector<std::string> names;
    if (contents) {
      platform::FileStatus status{};
      if (!platform::file_status(path.c_str(), &status)) {
        const int reason = errno;
        problems->push_back(printable(given) + ": " + why_not_there(reason));
        continue;
      }
      if (status.kind != platform::FILE_DIRECTORY) {
        problems->push_back(printable(given) +
                            ": not a folder (a PATH ending in / stands for what a folder holds)");
        continue;
      }
      if (!list_folder(path, &names)) {
        problems->push_back(printable(given) +
                            ": cannot be listed: " + platform::system_reason(errno));
        continue;
      }
      folder = path;
    } else {
      if (platform::path_is_root(path)) {
        problems->push_back(printable(given) +
                            ": the root folder cannot be copied as a whole; "
                            "name it as \"/\" for what it holds");
        continue;
      }
      if (!platform::path_taken(path.c_str())) {
        const int reason = errno;
        problems->push_back(printable(given) + ": " + why_not_there(reason));
        continue;
      }
      platform::PathParts parts = platform::path_split(path);
      folder = std::move(parts.folder);
      names.push_back(std::move(parts.name));
    }
    auto group = std::find_if(groups.begin(), groups.end(), [&](const CopyGroup& g) {
      return g.folder == folder && g.contents == contents;
    });
    if (group == groups.end()) {
      groups.push_back(CopyGroup{folder, {}, contents});
      group = groups.end() - 1;
      taken.emplace_back();
    }
    // Each name once, in the order given; a folder's listing or a shell's expansion can
    // name tens of thousands.
    std::unordered_set<std::string>& seen = taken[static_cast<size_t>(group - groups.begin())];
    for (std::string& entry : names) {
      if (seen.insert(entry).second) group->names.push_back(std::move(entry));
    }
  }
  return groups;
}

namespace {

// One copy into the layout: hands local entries to the plug-in, and opens the folders
// that hold an entry left out.
class LayoutCopier {
 public:
  LayoutCopier(PluginHost& host, PanelHandle panel, PromptAnswerer& answerer,
               const ExcludePatterns& excludes,
               const std::function<void(const std::string&)>& error, const int& refusals)
      : host_(host),
        panel_(panel),
        answerer_(answerer),
        excludes_(excludes),
        error_(error),
        refusals_(refusals) {}

  size_t not_taken() const { return not_taken_; }

  // Copies `names` of the local `folder` into the layout's current folder. `prefix` starts
  // the paths of the names below the named PATH; `named`: the names are PATHs themselves.
  void copy(const std::string& folder, const std::vector<std::string>& names,
            const std::string& prefix, bool named) {
    if (excludes_.empty()) {
      hand_over(folder, names);
      return;
    }
    std::vector<std::string> whole;
    std::vector<std::pair<std::string, std::string>> opened;  // name, prefix below it
    for (const std::string& name : names) {
      const std::string path = join(folder, name);
      platform::FileStatus status{};
      const bool folder_entry = is_folder(path, &status);
      const std::string relative = named ? name : prefix + name;
      if (excludes_.excludes(name, relative, folder_entry)) continue;
      const std::string below = named ? std::string() : relative + "/";
      std::vector<FolderId> walked;
      if (folder_entry && holds_excluded(path, below, &walked)) {
        opened.emplace_back(name, below);
      } else {
        whole.push_back(name);
      }
    }
    if (!whole.empty()) hand_over(folder, whole);
    for (const auto& [name, below] : opened) copy_opened(folder, name, below);
  }

 private:
  // Whether an entry of the local folder `path`, or of a folder below it, is left out.
  bool holds_excluded(const std::string& path, const std::string& prefix,
                      std::vector<FolderId>* walked) {
    platform::FileStatus status{};
    if (!is_folder(path, &status)) return false;
    const FolderId id{status.device, status.inode};
    // A link back to a folder being looked through.
    if (std::find(walked->begin(), walked->end(), id) != walked->end()) return false;
    platform::DirectoryListing* listing = platform::directory_open(path.c_str());
    if (listing == nullptr) return false;  // the plug-in reports it when it walks there
    walked->push_back(id);
    bool found = false;
    std::string name;
    int kind = 0;
    while (!found && platform::directory_next(listing, &name, &kind)) {
      const std::string relative = prefix + name;
      const bool folder_entry = kind == platform::FILE_DIRECTORY;
      found = excludes_.excludes(name, relative, folder_entry) ||
              (folder_entry && holds_excluded(join(path, name), relative + "/", walked));
    }
    walked->pop_back();
    platform::directory_close(listing);
    return found;
  }

  // Creates the folder `name` in the layout, enters it, copies what the local folder
  // holds into it and goes back up.
  void copy_opened(const std::string& folder, const std::string& name, const std::string& prefix) {
    const std::string path = join(folder, name);
    const auto leave_out = [&](const std::string& why) {
      error_(printable(path) + ": " + why);
      ++not_taken_;
    };
    platform::FileStatus status{};
    if (!is_folder(path, &status)) return leave_out("is no longer a folder");
    const FolderId id{status.device, status.inode};
    if (std::find(opened_.begin(), opened_.end(), id) != opened_.end()) {
      return leave_out("symbolic links in a loop");
    }
    std::vector<std::string> names;
    if (!list_folder(path, &names)) {
      return leave_out("cannot be listed: " + platform::system_reason(errno));
    }
    // A backslash would make MakeDirectory create nested folders.
    std::string made, reason;
    if (name.find('\\') != std::string::npos ||
        !make_directory_in_plugin(host_, panel_, name, OP_MODE_SILENT, &made, &reason)) {
      return leave_out(
          "the layout does not take this folder's name (taken by a file, too long or not allowed); "
          "left out with what it holds");
    }
    if (!host_.set_directory(panel_, made.c_str(), OP_MODE_SILENT)) {
      return leave_out("cannot enter its folder in the layout");
    }
    if (!relist_plugin_panel(host_, panel_, &reason)) error_(printable(reason));
    opened_.push_back(id);
    copy(path, names, prefix, false);
    opened_.pop_back();
    if (!host_.set_directory(panel_, "..", OP_MODE_SILENT)) {
      error_("cannot go back up from " + printable(made) + " in the layout");
    }
    if (!relist_plugin_panel(host_, panel_, &reason)) error_(printable(reason));
  }

  // Hands `names` of the local `folder` to the plug-in with one PutFiles, and counts what
  // it did not take.
  void hand_over(const std::string& folder, const std::vector<std::string>& names) {
    const int left_out_before = answerer_.left_out();
    const int refusals_before = refusals_;
    const CopyOutcome outcome = copy_to_plugin(host_, panel_, folder, names);
    for (const std::string& problem : outcome.problems) error_(printable(problem));
    // Each skip or refusal answered, or each item left selected, whichever tells of more.
    const size_t answered =
        static_cast<size_t>(answerer_.left_out() - left_out_before + refusals_ - refusals_before);
    // Items left selected are named here only when the boxes shown did not tell of them all.
    if (outcome.left_selected.size() > answered) {
      error_("not (wholly) copied into the layout from " + printable(folder) + ": " +
             joined_names(outcome.left_selected));
    }
    if (!outcome.put_files_called) {
      not_taken_ += names.size();
      return;
    }
    not_taken_ +=
        std::max(answered, outcome.left_selected.size()) + (names.size() - outcome.offered.size());
  }

  PluginHost& host_;
  const PanelHandle panel_;
  PromptAnswerer& answerer_;
  const ExcludePatterns& excludes_;
  const std::function<void(const std::string&)>& error_;
  const int& refusals_;
  std::vector<FolderId> opened_;  // the local folders being copied by opening them
  size_t not_taken_ = 0;
};

}  // namespace

LayoutCopyResult copy_groups_into_panel(PluginHost& host, PanelHandle panel,
                                        const std::vector<CopyGroup>& groups,
                                        PromptAnswerer& answerer, BatchFrontEnd& front_end,
                                        const std::function<void(const std::string&)>& error,
                                        const ExcludePatterns& excludes) {
  // Boxes with one button while copying are the plug-in refusing something (a file it
  // cannot open, an operation it does not do).
  int refusals = 0;
  const BatchFrontEnd::ScopedAnswers answers(
      front_end, [&answerer](const MessageBox& box) { return answerer.answer_box(box); },
      [&answerer](const DialogRequest& request) { return answerer.answer_dialog(request); },
      [&refusals](const MessageBox& box, int) {
        if (box.button_count == 1) ++refusals;
      });

  LayoutCopier copier(host, panel, answerer, excludes, error, refusals);
  for (const CopyGroup& group : groups) {
    if (group.names.empty()) continue;  // a folder named as "PATH/" that holds nothing
    copier.copy(group.folder, group.names, std::string(), !group.contents);
  }
  return LayoutCopyResult{copier.not_taken()};
}

}  // namespace host
