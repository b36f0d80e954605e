#include "host/layout_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/plugin_panel_ops.h"
#include "host/terminal_text.h"
#include "platform/files.h"

namespace host {
namespace {

std::string joined_names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + escaped_name(name);
  return text;
}

}  // namespace

std::vector<CopyGroup> group_by_folder(const std::vector<std::string>& paths,
                                       std::vector<std::string>* problems) {
  std::vector<CopyGroup> groups;
  for (const std::string& given : paths) {
    const std::string path = given.empty() ? std::string() : platform::full_path(given.c_str());
    if (path.empty()) {
      problems->push_back("\"" + printable(given) + "\": not a path");
      continue;
    }
    if (path == "/") {
      problems->push_back(printable(given) +
                          ": the root folder cannot be copied as a whole; "
                          "name what it holds instead");
      continue;
    }
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      const int reason = errno;
      problems->push_back(printable(given) + ": " +
                          (reason == ENOENT || reason == ENOTDIR ? "no such file or folder"
                                                                 : std::strerror(reason)));
      continue;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const CopyGroup& g) { return g.folder == folder; });
    if (group == groups.end()) {
      groups.push_back(CopyGroup{folder, {}});
      group = groups.end() - 1;
    }
    if (std::find(group->names.begin(), group->names.end(), name) == group->names.end()) {
      group->names.push_back(name);
    }
  }
  return groups;
}

LayoutCopyResult copy_groups_into_panel(PluginHost& host, PanelHandle panel,
                                        const std::vector<CopyGroup>& groups,
                                        PromptAnswerer& answerer, BatchFrontEnd& front_end,
                                        const std::function<void(const std::string&)>& error) {
  // Boxes with one button while copying are the plug-in refusing something (a file it
  // cannot open, an operation it does not do).
  int refusals = 0;
  const BatchFrontEnd::ScopedAnswers answers(
      front_end, [&answerer](const MessageBox& box) { return answerer.answer_box(box); },
      [&answerer](const DialogRequest& request) { return answerer.answer_dialog(request); },
      [&refusals](const MessageBox& box, int) {
        if (box.button_count == 1) ++refusals;
      });

  LayoutCopyResult result;
  for (const CopyGroup& group : groups) {
    const int left_out_before = answerer.left_out();
    refusals = 0;
    const CopyOutcome outcome = copy_to_plugin(host, panel, group.folder, group.names);
    for (const std::string& problem : outcome.problems) error(printable(problem));
    // Each skip or refusal answered, or each item left selected, whichever tells of more.
    const size_t answered = static_cast<size_t>(answerer.left_out() - left_out_before + refusals);
    // Items left selected are named here only when the boxes shown did not tell of them all.
    if (outcome.left_selected.size() > answered) {
      error("not (wholly) copied into the layout from " + printable(group.folder) + ": " +
            joined_names(outcome.left_selected));
    }
    if (!outcome.put_files_called) {
      result.not_taken += group.names.size();
      continue;
    }
    result.not_taken += std::max(answered, outcome.left_selected.size()) +
                        (group.names.size() - outcome.offered.size());
  }
  return result;
}

}  // namespace host
