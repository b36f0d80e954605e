// The command line's `ls`: opens a layout panel of the plug-in, copies local files and
// folders into it as the file manager's copy key does, and prints the layout.
//
//   ls [--on-clash=ask|skip|overwrite|rename] [--exclude GLOB]... [--summary] [--] PATH...
//   ls --disc [-d N] [OPTIONS] [PATH...]
//
// With --disc the layout first continues the disc in recorder N (the new-layout dialog
// answered with "continue" ticked): the disc's last session as the plug-in reads it, then
// any PATHs copied in on top.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/layout_copy.h"
#include "host/scripted/prompt_policy.h"

namespace host {

struct LsOptions {
  ClashPolicy on_clash = ClashPolicy::kSkip;
  bool summary = false;
  bool disc = false;  // continue the disc in recorder `drive` first
  int drive = 0;
  std::vector<std::string> excludes;  // globs of entries to leave out (exclude_patterns.h)
  std::vector<std::string> paths;
};

// Reads ls's arguments. Returns false with the problem in *error for an unknown option, a
// policy that is not one of the four, an --exclude without its GLOB, -d without --disc or
// without a recorder number, or no PATH without --disc. After "--" every argument is a PATH.
bool parse_ls_arguments(const std::vector<std::string>& args, LsOptions* options,
                        std::string* error);

// Runs ls with the plug-in loaded in `host`: opens the panel (OpenPlugin from the disk
// menu), copies each group in, answers the plug-in's questions by options.on_clash, prints
// the layout (or its summary) to `out`, closes the panel. Problems go to `err` as lines
// starting "ortolan: ", with, at the end, how many items were left out. The answer
// functions it gives `front_end` are taken away again before it returns. `terminal` is
// where the ask policy asks (null: no terminal). Returns an ExitStatus (exit_status.h):
// kExitUsage, before the layout is opened, when a PATH does not exist; kExitFailed when the
// layout cannot be opened or listed whole, or with --disc when the disc cannot be read
// (the plug-in's box says why; what it read until then is listed); kExitPartial when something was skipped or
// refused (the listing is of what was taken); else kExitDone.
int run_ls(PluginHost& host, const LsOptions& options, BatchFrontEnd& front_end, std::ostream& out,
           std::ostream& err, const TerminalQuestion& terminal);

}  // namespace host
