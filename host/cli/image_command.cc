#include "host/cli/image_command.h"

#include <cstring>
#include <filesystem>

#include "host/cli/exit_status.h"
#include "host/cli/layout_write.h"
#include "host/cli/write_progress.h"
#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "host/scripted/layout_copy.h"
#include "host/scripted/layout_listing.h"
#include "host/scripted/plugin_dialogs.h"
#include "host/scripted/write_outcome.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace host {
namespace {

// The write dialog as the plug-in builds it: its size, its title's message and the items
// the command answers. Its size is given without the verify check box, which a dialog
// that has one holds as its last item.
using namespace plugin_ui::write_dialog;
constexpr int kWriteDialogItems = plugin_ui::write_dialog::kItems;
// The title of the boxes that name the file being written.
using plugin_ui::kWritingMessage;

constexpr size_t kSectorBytes = 2048;

// Where "-o -" writes: the descriptor the plug-in in this process then writes directly.
constexpr const char* kStandardOutput = "/dev/stdout";

// What a file looked like, to tell afterwards whether anything was written to it.
struct FileState {
  bool exists = false;
  platform::FileStatus status{};
  // To the system's finest step: a rewrite of the same size may come within a millisecond.
  std::filesystem::file_time_type modified{};
};

FileState file_state(const std::string& path) {
  FileState state;
  state.exists = platform::file_status(path.c_str(), &state.status);
  std::error_code failed;
  if (state.exists) state.modified = std::filesystem::last_write_time(path, failed);
  return state;
}

bool is_regular(const FileState& state) {
  return state.exists && state.status.kind == platform::FILE_REGULAR;
}

bool same_file_unchanged(const FileState& a, const FileState& b) {
  return a.status.device == b.status.device && a.status.inode == b.status.inode &&
         a.status.size == b.status.size && a.modified == b.modified;
}

// Why the file at `path` is not a finished image, after a write that reported no failure;
// empty when it looks like one. Devices and pipes (/dev/null) cannot be checked, and
// neither can standard output and the other descriptors written where they stand (a file
// there may hold more than the image).
std::string unfinished_image(const std::string& path, const FileState& before) {
  if (platform::descriptor_named_by(path.c_str()) >= 0) return std::string();
  const FileState after = file_state(path);
  if (!after.exists) return printable(path) + " does not exist";
  if (!is_regular(after)) return std::string();
  if (is_regular(before) && same_file_unchanged(before, after)) {
    return printable(path) + " is as it was before the write";
  }
  const auto size = static_cast<unsigned long long>(after.status.size);
  if (size == 0 || size % kSectorBytes != 0) {
    return printable(path) + " is not a whole number of 2048-byte sectors (" +
           std::to_string(size) + " bytes)";
  }
  return std::string();
}

}  // namespace

int parse_image_option(const std::vector<std::string>& args, size_t* i, ImageOptions* options,
                       std::string* error) {
  const struct {
    const char* name;
    bool ImageOptions::*flag;
    bool value;
  } switches[] = {
      {"--no-joliet", &ImageOptions::joliet, false},
      {"--no-rock", &ImageOptions::rock, false},
      {"--no-strict-iso", &ImageOptions::strict_iso, false},
      {"--no-md5", &ImageOptions::session_md5, false},
      {"--no-dos-names", &ImageOptions::dos_names, false},
      {"-q", &ImageOptions::quiet, true},
      {"--quiet", &ImageOptions::quiet, true},
  };
  const std::string& arg = args[*i];
  for (const auto& s : switches) {
    if (arg == s.name) {
      options->*s.flag = s.value;
      return 1;
    }
  }
  std::string value;
  const int got = option_value(args, i, "--label", &value);
  if (got != 0) {
    if (got < 0) {
      *error = "--label needs TEXT, the volume label";
      return -1;
    }
    if (value.size() > kDialogTextLimit) {
      *error = "the label is " + std::to_string(value.size()) +
               " bytes long; the write dialog takes at most " + std::to_string(kDialogTextLimit);
      return -1;
    }
    options->label = value;
    return 1;
  }
  return parse_copy_option(args, i, &options->on_clash, &options->excludes, error);
}

bool parse_image_arguments(const std::vector<std::string>& args, ImageOptions* options,
                           std::string* error) {
  bool options_done = false;
  bool output_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (is_operand(arg, options_done)) {
      options->paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const int shared = parse_image_option(args, &i, options, error);
    if (shared < 0) return false;
    if (shared > 0) continue;
    std::string value;
    int got = option_value(args, &i, "-o", &value);
    if (got == 0) got = option_value(args, &i, "--output", &value);
    if (got != 0) {
      if (got < 0) {
        *error = arg + " needs FILE, the image file to write";
        return false;
      }
      if (output_given) {
        *error = "image writes one file: -o is given twice";
        return false;
      }
      output_given = true;
      if (value.empty()) {
        *error = "-o needs FILE, the image file to write, not an empty text";
        return false;
      }
      if (value == "-") {
        // An image is no text for a terminal; a pipe or a file takes it as it comes.
        if (platform::stream_is_terminal(platform::STANDARD_OUTPUT)) {
          *error = "standard output is a terminal: send the image (-o -) to a file or a pipe";
          return false;
        }
      }
      // Standard output goes by its name, which no system makes into another path.
      options->output = value == "-" ? kStandardOutput : platform::full_path(value.c_str());
      if (options->output.size() > kDialogTextLimit) {
        *error = "the image file's path is " + std::to_string(options->output.size()) +
                 " bytes long; the write dialog takes at most " + std::to_string(kDialogTextLimit);
        return false;
      }
      continue;
    }
    *error = "unknown option for image: " + printable(arg);
    return false;
  }
  if (!output_given) {
    *error = "image needs -o FILE, the image file to write";
    return false;
  }
  return true;
}

bool is_write_dialog(const DialogRequest& request, const std::string& title) {
  return request.items != nullptr &&
         (request.item_count == kWriteDialogItems || request.item_count == kWriteDialogItems + 1) &&
         item_text(request.items[0]) == title;
}

std::optional<int> answer_image_options(const DialogRequest& request,
                                        const ImageOptions& options, std::string* problem) {
  FarDialogItem* items = request.items;
  const struct {
    int item;
    int type;
    const char* what;
  } expected[] = {
      {kWriteButton, ITEM_BUTTON, "the write button"},
      {kJolietBox, ITEM_CHECK_BOX, "the Joliet check box"},
      {kStrictIsoBox, ITEM_CHECK_BOX, "the strict-ISO check box"},
      {kDosNamesBox, ITEM_CHECK_BOX, "the DOS-names check box"},
      {kLabel, ITEM_EDIT, "the volume label's edit field"},
  };
  for (const auto& e : expected) {
    if (items[e.item].Type != e.type) {
      *problem = "item " + std::to_string(e.item) + " of the write dialog is not " + e.what;
      return std::nullopt;
    }
  }
  items[kJolietBox].Selected = options.joliet ? 1 : 0;
  items[kStrictIsoBox].Selected = options.strict_iso ? 1 : 0;
  items[kDosNamesBox].Selected = options.dos_names ? 1 : 0;
  // parse_image_option keeps the label within the field.
  if (options.label) {
    std::memcpy(items[kLabel].Data, options.label->c_str(), options.label->size() + 1);
  }
  return kWriteButton;
}

std::optional<int> answer_write_dialog(const DialogRequest& request, const ImageOptions& options,
                                       std::string* problem) {
  FarDialogItem* items = request.items;
  if (items[kImageFileBox].Type != ITEM_CHECK_BOX) {
    *problem = "item " + std::to_string(kImageFileBox) +
               " of the write dialog is not the image-file check box";
    return std::nullopt;
  }
  if (items[kImagePath].Type != ITEM_EDIT) {
    *problem = "item " + std::to_string(kImagePath) +
               " of the write dialog is not the image file's edit field";
    return std::nullopt;
  }
  const std::optional<int> answer = answer_image_options(request, options, problem);
  if (!answer) return std::nullopt;
  // parse_image_arguments keeps the path within the field.
  items[kImageFileBox].Selected = 1;
  std::memcpy(items[kImagePath].Data, options.output.c_str(), options.output.size() + 1);
  return answer;
}

int run_image(PluginHost& host, const ImageOptions& options, BatchFrontEnd& front_end,
              std::ostream& err, const TerminalQuestion& terminal,
              const WriteProgress::Sources& progress_sources) {
  const std::string untouched = printable(options.output) + " is left as it was";
  LayoutWrite layout(host, options, front_end, err, terminal, false);
  const int filled = layout.fill(untouched);
  if (filled != kExitDone) return filled;

  const std::string writing_title = host.language().text(kWritingMessage);
  WriteProgress progress(estimated_image_bytes(layout.summary(), layout.file_sectors()),
                         progress_sources);
  WriteAnswers answers;
  answers.dialog = [&](const DialogRequest& request, std::string* problem) {
    return answer_write_dialog(request, options, problem);
  };
  answers.on_write_pressed = [&] { progress.start(); };
  answers.progress_text = [&](const MessageBox& box) -> std::string {
    if (box.lines.empty() || box.title() != writing_title) return "";
    const std::vector<std::string> body = box.body();
    std::string file = body.empty() ? std::string() : body.front();
    while (!file.empty() && file.back() == ' ') file.pop_back();  // the plug-in pads it
    return progress.line(box.title(), file);
  };
  const FileState before = file_state(options.output);
  layout.write(answers);

  bool written = false;
  if (layout.report_outcome()) {
    const std::string unfinished = unfinished_image(options.output, before);
    if (unfinished.empty()) {
      written = true;
    } else {
      layout.error("the plug-in reported no failure, but " + unfinished);
    }
  }
  const size_t left_out = layout.left_out();
  if (left_out > 0) {
    layout.error(items_left_out(left_out) + (written ? "; the image was written without them" : ""));
  }
  if (!written) return kExitFailed;
  if (!options.quiet) {
    // What was written: a file's size, else (a device, a pipe) the bytes sent to it.
    const FileState after = file_state(options.output);
    std::optional<uint64_t> bytes = progress.written();
    if (is_regular(after)) bytes = after.status.size;
    front_end.flush_progress();
    // The image file being replaced, when the layout held it, is not in the image.
    LayoutSummary in_image = layout.summary();
    if (layout.watch().image_left_out && in_image.files > 0) --in_image.files;
    err << "Wrote " << printable(options.output)
        << (bytes ? ": " + size_text(*bytes) + " (" + std::to_string(*bytes) + " bytes)" : "")
        << ", " << files_in_folders(in_image) << '\n';
  }
  return left_out > 0 || layout.watch().source_changed ? kExitPartial : kExitDone;
}

}  // namespace host
