// The command line's `image`: writes local files and folders as an ISO 9660 image with a
// Joliet supplement into an image file, by doing what a user of the file manager does:
// open a layout panel of the plug-in, copy the PATHs in, press the write hot key and
// answer the write dialog.
//
//   image -o FILE [--label TEXT] [--no-joliet] [--no-strict-iso] [--no-dos-names]
//         [--on-clash=ask|skip|overwrite|rename] [--exclude GLOB]... [--] [PATH...]
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/cli/write_progress.h"
#include "host/core/front_end.h"
#include "host/core/plugin_host.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/prompt_policy.h"

namespace host {

struct ImageOptions {
  std::string output;                // the image file, absolute (image only)
  std::optional<std::string> label;  // none: the dialog's own
  bool joliet = true;
  bool strict_iso = true;
  bool dos_names = true;
  bool session_md5 = true;           // false: --no-md5
  bool rock = true;  // the configuration's Rock Ridge check box (--no-rock: off)
  ClashPolicy on_clash = ClashPolicy::kSkip;
  bool quiet = false;              // no progress and no dialog that went as expected
  std::vector<std::string> excludes;  // globs of entries to leave out (exclude_patterns.h)
  std::vector<std::string> paths;  // none: an empty layout
};

// Longest text, in bytes, that an item of the write dialog holds (its buffer less the
// terminating zero).
constexpr size_t kDialogTextLimit = 511;

// Reads `args[*i]` when it is one of the options that shape the layout and its image
// (--label, --no-joliet, --no-rock, --no-strict-iso, --no-dos-names, --on-clash, --exclude,
// -q), as
// image and burn share them. Returns 1 when it was (with its value taken), 0 when it is
// another argument, -1 for a bad value (the problem in *error).
int parse_image_option(const std::vector<std::string>& args, size_t* i, ImageOptions* options,
                       std::string* error);

// Reads image's arguments; FILE is made absolute against the current folder, and "-" is
// standard output ("/dev/stdout"), refused when that is a terminal. Returns
// false with the problem in *error for an unknown option, an option without its value,
// no -o, -o given twice, an empty FILE, an empty GLOB, or a FILE or label longer than
// kDialogTextLimit bytes (the dialog would have to cut it). After "--" every argument is a
// PATH.
bool parse_image_arguments(const std::vector<std::string>& args, ImageOptions* options,
                           std::string* error);

// Whether `request` is the plug-in's write dialog: 26 items, the first of which has the
// text `title` (the plug-in's message 48).
bool is_write_dialog(const DialogRequest& request, const std::string& title);

// Answers the image's part of the write dialog from `options`: Joliet, strict ISO names
// and DOS names (items 11 to 13), the label into item 15 when one was given; returns the
// write button (item 3). Returns no value, with the reason in *problem and the items
// untouched, when one of those items is not of the type expected.
std::optional<int> answer_image_options(const DialogRequest& request,
                                        const ImageOptions& options, std::string* problem);

// Answers the write dialog from `options`: ticks "write to image file" (item 9), puts the
// image path into item 10, sets Joliet, strict ISO names and DOS names (items 11 to 13),
// puts the label into item 15 when one was given, and returns the write button (item 3).
// Returns no value, with the reason in *problem and the items untouched, when an item
// is not of the type expected (a check box, an edit field, a button).
// REQUIRES: is_write_dialog(request, ...).
std::optional<int> answer_write_dialog(const DialogRequest& request, const ImageOptions& options,
                                       std::string* problem);

// Runs image with the plug-in loaded in `host`: opens the panel (OpenPlugin from the
// disk menu), copies the PATHs in as ls does, presses the write hot key (Ctrl+G; when that
// shows no write dialog, the plug-ins-menu entry whose text is message 48), answers the
// dialog, and closes the panel. Every box goes to `err` through `front_end`, progress as
// a line with the percent, MiB, rate and time left of the write (from `progress_sources`),
// and a last line tells what was written (path, size, files and folders); quiet: neither,
// and each item left out is one line (BatchFrontEnd::item_line). Problems go to `err` as
// lines starting "ortolan: ". `terminal` is where the ask policy asks (null: no terminal).
// Returns an ExitStatus (exit_status.h): kExitUsage, before anything is opened, when a
// PATH does not exist; kExitFailed when nothing was written (a box of a failure after the
// write button, no write dialog, no image file left, or every PATH left out); kExitPartial
// when the image was written without something (skipped or refused while copying in) or
// with files that changed while they were read; else kExitDone. Notes after the write
// (an image file left out, a label shortened, damaged settings) do not change it. A
// failure for folders nested too deep gets a hint to --no-strict-iso when that was not
// given.
int run_image(PluginHost& host, const ImageOptions& options, BatchFrontEnd& front_end,
              std::ostream& err, const TerminalQuestion& terminal,
              const WriteProgress::Sources& progress_sources = WriteProgress::of_this_process());

}  // namespace host
