// Copying local files and folders named on the command line into a plug-in's panel, as
// the file manager's copy key does: the PATHs grouped by the folder that holds them, one
// copy for each group, the plug-in's questions answered by a policy. Shared by the
// command line's `ls` and `image`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/exclude_patterns.h"
#include "host/scripted/prompt_policy.h"

namespace host {

// The entries of one local folder to copy in one go.
struct CopyGroup {
  std::string folder;              // absolute
  std::vector<std::string> names;  // in the order given, each once
  // The names are what a folder named as "PATH/" holds, rather than PATHs named one by
  // one: their paths below the named PATH start with their own names.
  bool contents = false;
};

// `paths` grouped by the folder that holds them, folders in the order they first appear.
// A path is made absolute against the current folder with "." and ".." taken by their
// text. A path that ends in a separator ("/", or "\\" as well on Windows) stands for what
// the folder holds, as with rsync: the folder's entries go to the layout's root, each as a
// name of a group of their own with `contents` set (a folder that holds nothing gives a
// group without names). A path that does not exist (a dangling link does), that names no
// entry of a folder ("/."), that ends in a separator but is not a folder, or whose entries
// cannot be listed, is left out with a reason in *problems.
std::vector<CopyGroup> group_by_folder(const std::vector<std::string>& paths,
                                       std::vector<std::string>* problems);

// What copy_groups_into_panel did.
struct LayoutCopyResult {
  // Items asked for that are not (wholly) in the layout: skipped or refused by an answer,
  // refused by the plug-in with a one-button box, left selected, or not handed over.
  size_t not_taken = 0;
};

// Copies each of `groups` into the plug-in's panel `panel` with copy_to_plugin. For the
// length of the copy the front end's questions are answered by `answerer` (and taken
// away again before it returns). Every problem is passed to `error` as one line of text.
//
// Entries that `excludes` matches are left out, without a problem: that is what was
// asked. A folder that holds such an entry somewhere below it is not handed over whole:
// it is created in the layout (MakeDirectory, silently) and entered, and what it holds
// is copied in the same way, so that the plug-in never sees the entries left out. When
// the layout refuses that folder's name (taken by a file, too long, not allowed), the
// folder is left out with a problem.
LayoutCopyResult copy_groups_into_panel(PluginHost& host, PanelHandle panel,
                                        const std::vector<CopyGroup>& groups,
                                        PromptAnswerer& answerer, BatchFrontEnd& front_end,
                                        const std::function<void(const std::string&)>& error,
                                        const ExcludePatterns& excludes = {});

}  // namespace host
