/*
 * Reads the arguments of ls into LsOptions, then builds a disc layout in the plug-in and prints
 * it. The order in run_ls matters: the PATHs are checked first, the disc is read before the panel
 * opens because a new panel shows the layout that reading left, and the PATHs are copied in last.
 * Items left out and disc warnings do not stop the listing; they are remembered and decide the
 * exit status at the end.
 */
#include "host/cli/ls_command.h"

#include "host/cli/arguments.h"
#include "host/cli/exit_status.h"
#include "host/cli/recorder_choice.h"
#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "host/scripted/layout_exclude.h"
#include "host/scripted/layout_listing.h"
#include "host/scripted/new_layout_driver.h"

namespace host {
namespace {

}  // namespace

bool parse_ls_arguments(const std::vector<std::string>& args, LsOptions* options,
                        std::string* error) {
  bool options_done = false;
  bool drive_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (is_operand(arg, options_done)) {
      options->paths.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--summary") {
      options->summary = true;
    } else if (arg == "--disc") {
      options->disc = true;
    } else if (arg == "-d") {
      // A trailing -d reads as an empty number, which parse_recorder_number refuses, so a missing
      // N and a bad N share one message.
      const std::string number = i + 1 < args.size() ? args[++i] : std::string();
      if (!parse_recorder_number(number, &options->drive)) {
        *error = "-d needs N, the recorder's number (ortolan info lists them, from 0)";
        return false;
      }
      drive_given = true;
    } else {
      // The call gets &i so that an option with its value in the next argument can step past it.
      // Below 0 is a bad value with *error already set, 0 is an option it does not know, and above
      // 0 is one it has taken.
      const int copy = parse_copy_option(args, &i, &options->on_clash, &options->excludes, error);
      if (copy < 0) return false;
      if (copy == 0) {
        *error = "unknown option for ls: " + printable(arg);
        return false;
      }
    }
  }
  // Checked after the loop, so that -d may stand before or after --disc.
  if (drive_given && !options->disc) {
    *error = "-d N chooses the recorder of --disc; give --disc too";
    return false;
  }
  if (options->paths.empty() && !options->disc) {
    *error = "ls needs at least one PATH to copy into the layout, or --disc";
    return false;
  }
  return true;
}

int run_ls(PluginHost& host, const LsOptions& options, BatchFrontEnd& front_end, std::ostream& out,
           std::ostream& err, const TerminalQuestion& terminal) {
  // Ends the progress line first, so that a message does not land in the middle of it.
  const auto error = [&](const std::string& message) {
    front_end.flush_progress();
    err << "ortolan: " << message << '\n';
  };

  // Every PATH must exist before the layout is opened.
  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(options.paths, &problems);
  if (!problems.empty()) {
    for (const std::string& problem : problems) error(problem);
    return kExitUsage;
  }

  // The disc's last session first: the layout a new panel then shows.
  bool disc_read = true;
  size_t disc_left_out = 0;  // entries of the disc the plug-in could not read
  if (options.disc) {
    const ContinueOutcome continued = continue_disc_layout(host, front_end, options.drive);
    if (!continued.dialog_answered) {
      error(continued.problem + "; no disc was read");
      return kExitFailed;
    }
    for (const std::string& warning : continued.warnings) {
      error("the disc in recorder " + std::to_string(options.drive) + " could not be read: " + warning);
      // Not a reason to stop: what was read is still listed, and the exit status becomes
      // kExitFailed at the end.
      disc_read = false;
    }
    for (const std::string& entry : continued.left_out) error("left out from the disc: " + entry);
    disc_left_out = continued.left_out.size();
  }

  PromptAnswerer answerer(options.on_clash, PromptTexts::from_language(host.language()), err,
                          terminal);
  std::string reason;
  const PanelHandle panel = open_layout_panel(host, &reason);
  // Tested apart from the handle, since a reason is printed even when a panel did open.
  if (!reason.empty()) error(reason);
  if (panel == PANEL_NONE) return kExitFailed;

  // Entries of the disc that --exclude names are left out as those of a PATH are.
  if (options.disc) exclude_from_layout(host, panel, ExcludePatterns(options.excludes), error);
  const size_t not_taken =
      copy_groups_into_panel(host, panel, groups, answerer, front_end, error,
                             ExcludePatterns(options.excludes))
          .not_taken;

  LayoutSummary summary;
  std::vector<std::string> walk_errors;
  front_end.flush_progress();
  // A summary only counts and sums: no path is built for a file.
  const bool complete = walk_layout(
      host, panel,
      [&](const LayoutEntry& entry) {
        if (options.summary) {
          summary.add(entry);
        } else {
          out << layout_line(entry) << '\n';
        }
      },
      &walk_errors, !options.summary);
  if (options.summary) {
    out << "folders\t" << summary.folders << "\nfiles\t" << summary.files << "\nbytes\t"
        << summary.bytes << '\n';
  }
  // Pushes the listing out before the problems, so that on a shared terminal they follow it.
  out.flush();
  for (const std::string& problem : walk_errors) error(printable(problem));
  host.close_plugin(panel);

  if (not_taken > 0) error(items_left_out(not_taken));
  if (!complete) {
    error("the listing of the layout is incomplete");
    return kExitFailed;
  }
  // The worst result wins: an incomplete listing or an unread disc is kExitFailed even when items
  // were also left out. With 2 items not taken and all else well, the status is kExitPartial.
  if (!disc_read) return kExitFailed;
  return not_taken == 0 && disc_left_out == 0 ? kExitDone : kExitPartial;
}

}  // namespace host
