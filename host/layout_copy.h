// Copying local files and folders named on the command line into a plug-in's panel, as
// the file manager's copy key does: the PATHs grouped by the folder that holds them, one
// copy for each group, the plug-in's questions answered by a policy. Shared by the
// command line's `ls` and `image`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/batch_front_end.h"
#include "host/plugin_host.h"
#include "host/prompt_policy.h"

namespace host {

// The entries of one local folder to copy in one go.
struct CopyGroup {
  std::string folder;              // absolute
  std::vector<std::string> names;  // in the order given, each once
};

// `paths` grouped by the folder that holds them, folders in the order they first appear.
// A path is made absolute against the current folder with "." and ".." taken by their
// text. A path that does not exist (a dangling link does), or that names no entry of a
// folder ("/"), is left out with a reason in *problems.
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
LayoutCopyResult copy_groups_into_panel(PluginHost& host, PanelHandle panel,
                                        const std::vector<CopyGroup>& groups,
                                        PromptAnswerer& answerer, BatchFrontEnd& front_end,
                                        const std::function<void(const std::string&)>& error);

}  // namespace host
