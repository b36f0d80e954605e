#include "host/ls_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/layout_listing.h"
#include "host/plugin_panel_ops.h"
#include "host/terminal_text.h"
#include "platform/files.h"

namespace host {
namespace {

constexpr const char* kPolicyOption = "--on-clash";

bool set_policy(const std::string& value, LsOptions* options, std::string* error) {
  if (parse_clash_policy(value, &options->on_clash)) return true;
  *error = std::string(kPolicyOption) + " takes ask, skip, overwrite or rename, not \"" +
           printable(value) + "\"";
  return false;
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + escaped_name(name);
  return text;
}

// Takes the front end's answer functions for the length of one run and gives them back.
class AnswersInstalled {
 public:
  AnswersInstalled(BatchFrontEnd& front_end, PromptAnswerer& answerer,
                   std::function<void(const MessageBox&, int)> observer)
      : front_end_(front_end) {
    front_end_.set_message_answer(
        [&answerer](const MessageBox& box) { return answerer.answer_box(box); });
    front_end_.set_dialog_answer(
        [&answerer](const DialogRequest& request) { return answerer.answer_dialog(request); });
    front_end_.set_box_observer(std::move(observer));
  }
  ~AnswersInstalled() {
    front_end_.set_message_answer(nullptr);
    front_end_.set_dialog_answer(nullptr);
    front_end_.set_box_observer(nullptr);
  }
  AnswersInstalled(const AnswersInstalled&) = delete;
  AnswersInstalled& operator=(const AnswersInstalled&) = delete;

 private:
  BatchFrontEnd& front_end_;
};

}  // namespace

bool parse_ls_arguments(const std::vector<std::string>& args, LsOptions* options,
                        std::string* error) {
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      options->paths.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--summary") {
      options->summary = true;
    } else if (arg == kPolicyOption) {
      if (i + 1 >= args.size()) {
        *error = std::string(kPolicyOption) + " needs a policy: ask, skip, overwrite or rename";
        return false;
      }
      if (!set_policy(args[++i], options, error)) return false;
    } else if (arg.rfind(std::string(kPolicyOption) + "=", 0) == 0) {
      if (!set_policy(arg.substr(std::strlen(kPolicyOption) + 1), options, error)) return false;
    } else {
      *error = "unknown option for ls: " + printable(arg);
      return false;
    }
  }
  if (options->paths.empty()) {
    *error = "ls needs at least one PATH to copy into the layout";
    return false;
  }
  return true;
}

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

int run_ls(PluginHost& host, const LsOptions& options, BatchFrontEnd& front_end, std::ostream& out,
           std::ostream& err, const TerminalQuestion& terminal) {
  const auto error = [&](const std::string& message) {
    front_end.flush_progress();
    err << "ortolan: " << message << '\n';
  };

  PromptAnswerer answerer(options.on_clash, PromptTexts::from_language(host.language()), err,
                          terminal);
  // Boxes with one button while copying are the plug-in refusing something (a file it
  // cannot open, an operation it does not do).
  bool copying = false;
  int refusals = 0;
  AnswersInstalled installed(front_end, answerer, [&](const MessageBox& box, int) {
    if (copying && box.button_count == 1) ++refusals;
  });

  const PanelHandle panel = host.open_plugin(OPEN_FROM_DISK_MENU, 0);
  if (panel == PANEL_NONE) {
    error("the plug-in opened no panel from its disk menu");
    return 1;
  }
  std::string reason;
  if (!relist_plugin_panel(host, panel, &reason)) error(reason);

  size_t not_taken = 0;
  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(options.paths, &problems);
  for (const std::string& problem : problems) error(problem);
  not_taken += problems.size();

  for (const CopyGroup& group : groups) {
    const int left_out_before = answerer.left_out();
    refusals = 0;
    copying = true;
    const CopyOutcome outcome = copy_to_plugin(host, panel, group.folder, group.names);
    copying = false;
    for (const std::string& problem : outcome.problems) error(printable(problem));
    if (!outcome.left_selected.empty()) {
      error("not (wholly) copied into the layout from " + printable(group.folder) + ": " +
            joined_names(outcome.left_selected));
    }
    if (!outcome.put_files_called) {
      not_taken += group.names.size();
      continue;
    }
    // Each skip or refusal answered, or each item left selected, whichever tells of more.
    const size_t answered = static_cast<size_t>(answerer.left_out() - left_out_before + refusals);
    not_taken += std::max(answered, outcome.left_selected.size()) +
                 (group.names.size() - outcome.offered.size());
  }

  LayoutSummary summary;
  std::vector<std::string> walk_errors;
  front_end.flush_progress();
  const bool complete = walk_layout(
      host, panel,
      [&](const LayoutEntry& entry) {
        if (options.summary) {
          summary.add(entry);
        } else {
          out << layout_line(entry) << '\n';
        }
      },
      &walk_errors);
  if (options.summary) {
    out << "folders\t" << summary.folders << "\nfiles\t" << summary.files << "\nbytes\t"
        << summary.bytes << '\n';
  }
  out.flush();
  for (const std::string& problem : walk_errors) error(printable(problem));
  host.close_plugin(panel);

  if (not_taken > 0) {
    error(std::to_string(not_taken) + " item(s) skipped or refused");
  }
  if (!complete) error("the listing of the layout is incomplete");
  return not_taken == 0 && complete ? 0 : 1;
}

}  // namespace host
