#include "host/image_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/exit_status.h"
#include "host/layout_copy.h"
#include "host/layout_listing.h"
#include "host/plugin_panel_ops.h"
#include "host/terminal_text.h"
#include "host/write_outcome.h"
#include "host/write_progress.h"
#include "platform/files.h"

namespace host {
namespace {

// The write dialog as the plug-in builds it: its size, its title's message and the items
// the command answers.
constexpr int kWriteDialogItems = 26;
constexpr int kWriteTitleMessage = 48;
constexpr int kWriteButton = 3;
constexpr int kImageFileBox = 9;
constexpr int kImagePath = 10;
constexpr int kJolietBox = 11;
constexpr int kStrictIsoBox = 12;
constexpr int kDosNamesBox = 13;
constexpr int kLabel = 15;

// The title of the boxes that name the file being written.
constexpr int kWritingMessage = 43;

// The write hot key as the plug-in has it by default.
constexpr int kWriteKey = 'G';
constexpr unsigned kWriteKeyState = KEY_STATE_CTRL;

constexpr size_t kSectorBytes = 2048;

// Where "-o -" writes: the descriptor the plug-in in this process then writes directly.
constexpr const char* kStandardOutput = "/dev/stdout";

std::string item_text(const FarDialogItem& item) {
  return std::string(item.Data, strnlen(item.Data, sizeof item.Data));
}

// An option's value: from "--name=VALUE", or from the next argument after "--name".
// Returns 0 when `args[*i]` is not this option, 1 when the value was taken, -1 when the
// value is missing.
int option_value(const std::vector<std::string>& args, size_t* i, const std::string& name,
                 std::string* value) {
  const std::string& arg = args[*i];
  if (arg == name) {
    if (*i + 1 >= args.size()) return -1;
    *value = args[++*i];
    return 1;
  }
  if (name.size() > 2 && arg.rfind(name + "=", 0) == 0) {
    *value = arg.substr(name.size() + 1);
    return 1;
  }
  return 0;
}

// What a file looked like, to tell afterwards whether anything was written to it.
struct FileState {
  bool exists = false;
  struct stat status {};
};

FileState file_state(const std::string& path) {
  FileState state;
  state.exists = stat(path.c_str(), &state.status) == 0;
  return state;
}

bool same_file_unchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Why the file at `path` is not a finished image, after a write that reported no failure;
// empty when it looks like one. Devices and pipes (/dev/null) cannot be checked, and
// neither can standard output and the other descriptors written where they stand (a file
// there may hold more than the image).
std::string unfinished_image(const std::string& path, const FileState& before) {
  if (platform::descriptor_named_by(path.c_str()) >= 0) return std::string();
  const FileState after = file_state(path);
  if (!after.exists) return printable(path) + " does not exist";
  if (!S_ISREG(after.status.st_mode)) return std::string();
  if (before.exists && S_ISREG(before.status.st_mode) &&
      same_file_unchanged(before.status, after.status)) {
    return printable(path) + " is as it was before the write";
  }
  const auto size = static_cast<unsigned long long>(after.status.st_size);
  if (size == 0 || size % kSectorBytes != 0) {
    return printable(path) + " is not a whole number of 2048-byte sectors (" +
           std::to_string(size) + " bytes)";
  }
  return std::string();
}

// A box's text on one line: its lines between the title and the buttons.
std::string box_text(const MessageBox& box) {
  std::string text;
  for (const std::string& line : box.body()) {
    if (line == MESSAGE_SEPARATOR || line.find_first_not_of(" \t") == std::string::npos) continue;
    // Without the blanks a plug-in pads its lines with.
    text += (text.empty() ? "" : " ") + printable(line.substr(0, line.find_last_not_of(" \t") + 1));
  }
  return text.empty() && !box.lines.empty() ? printable(box.title()) : text;
}

// The index of the plug-ins-menu entry with the text `wanted`; -1 when there is none.
int plugins_menu_index(PluginHost& host, const std::string& wanted) {
  const PluginInfo info = host.plugin_info();
  if (info.PluginMenuStrings == nullptr) return -1;
  for (int i = 0; i < info.PluginMenuStringsNumber; ++i) {
    if (info.PluginMenuStrings[i] != nullptr && wanted == info.PluginMenuStrings[i]) return i;
  }
  return -1;
}

// The number of files and folders in the layout the panel shows.
uint64_t count_entries(PluginHost& host, PanelHandle panel) {
  uint64_t count = 0;
  std::vector<std::string> problems;
  walk_layout(host, panel, [&](const LayoutEntry&) { ++count; }, &problems);
  return count;
}

// Takes away, on every way out of the command, what it set in the front end.
class FrontEndHooks {
 public:
  explicit FrontEndHooks(BatchFrontEnd& front_end) : front_end_(front_end) {}
  ~FrontEndHooks() {
    front_end_.set_box_line(nullptr);
    front_end_.set_progress_text(nullptr);
  }
  FrontEndHooks(const FrontEndHooks&) = delete;
  FrontEndHooks& operator=(const FrontEndHooks&) = delete;

 private:
  BatchFrontEnd& front_end_;
};

// What happened between pressing the write key and the plug-in's return.
struct WriteWatch {
  bool dialog_seen = false;          // the write dialog was shown
  bool write_pressed = false;        // and closed with its write button
  std::string dialog_problem;        // why it was not answered
  std::vector<MessageBox> failures;  // boxes after the write button that tell of a failure
  bool source_changed = false;       // a box telling that files changed while read
};

}  // namespace

bool parse_image_arguments(const std::vector<std::string>& args, ImageOptions* options,
                           std::string* error) {
  bool options_done = false;
  bool output_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      options->paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--no-joliet") {
      options->joliet = false;
      continue;
    }
    if (arg == "--no-strict-iso") {
      options->strict_iso = false;
      continue;
    }
    if (arg == "--no-dos-names") {
      options->dos_names = false;
      continue;
    }
    if (arg == "-q" || arg == "--quiet") {
      options->quiet = true;
      continue;
    }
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
        if (isatty(STDOUT_FILENO)) {
          *error = "standard output is a terminal: send the image (-o -) to a file or a pipe";
          return false;
        }
        value = kStandardOutput;
      }
      options->output = platform::full_path(value.c_str());
      if (options->output.size() > kDialogTextLimit) {
        *error = "the image file's path is " + std::to_string(options->output.size()) +
                 " bytes long; the write dialog takes at most " + std::to_string(kDialogTextLimit);
        return false;
      }
      continue;
    }
    got = option_value(args, &i, "--label", &value);
    if (got != 0) {
      if (got < 0) {
        *error = "--label needs TEXT, the volume label";
        return false;
      }
      if (value.size() > kDialogTextLimit) {
        *error = "the label is " + std::to_string(value.size()) +
                 " bytes long; the write dialog takes at most " + std::to_string(kDialogTextLimit);
        return false;
      }
      options->label = value;
      continue;
    }
    got = option_value(args, &i, "--exclude", &value);
    if (got != 0) {
      if (got < 0 || value.empty()) {
        *error = "--exclude needs GLOB, the names or paths to leave out";
        return false;
      }
      options->excludes.push_back(value);
      continue;
    }
    got = option_value(args, &i, "--on-clash", &value);
    if (got != 0) {
      if (got < 0) {
        *error = "--on-clash needs a policy: ask, skip, overwrite or rename";
        return false;
      }
      if (!parse_clash_policy(value, &options->on_clash)) {
        *error =
            "--on-clash takes ask, skip, overwrite or rename, not \"" + printable(value) + "\"";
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
  return request.items != nullptr && request.item_count == kWriteDialogItems &&
         item_text(request.items[0]) == title;
}

std::optional<int> answer_write_dialog(const DialogRequest& request, const ImageOptions& options,
                                       std::string* problem) {
  FarDialogItem* items = request.items;
  const struct {
    int item;
    int type;
    const char* what;
  } expected[] = {
      {kWriteButton, ITEM_BUTTON, "the write button"},
      {kImageFileBox, ITEM_CHECK_BOX, "the image-file check box"},
      {kImagePath, ITEM_EDIT, "the image file's edit field"},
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
  // parse_image_arguments keeps both texts within the fields.
  items[kImageFileBox].Selected = 1;
  std::memcpy(items[kImagePath].Data, options.output.c_str(), options.output.size() + 1);
  items[kJolietBox].Selected = options.joliet ? 1 : 0;
  items[kStrictIsoBox].Selected = options.strict_iso ? 1 : 0;
  items[kDosNamesBox].Selected = options.dos_names ? 1 : 0;
  if (options.label) {
    std::memcpy(items[kLabel].Data, options.label->c_str(), options.label->size() + 1);
  }
  return kWriteButton;
}

int run_image(PluginHost& host, const ImageOptions& options, BatchFrontEnd& front_end,
              std::ostream& err, const TerminalQuestion& terminal,
              const WriteProgress::Sources& progress_sources) {
  const auto error = [&](const std::string& message) {
    front_end.flush_progress();
    err << "ortolan: " << message << '\n';
  };

  // Every PATH must exist before anything is opened or written.
  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(options.paths, &problems);
  if (!problems.empty()) {
    for (const std::string& problem : problems) error(problem);
    error("nothing was written; " + printable(options.output) + " is left as it was");
    return kExitUsage;
  }

  std::string reason;
  const PanelHandle panel = open_layout_panel(host, &reason);
  if (!reason.empty()) error(reason);
  if (panel == PANEL_NONE) return kExitFailed;

  PromptAnswerer answerer(options.on_clash, PromptTexts::from_language(host.language()), err,
                          terminal);
  const std::string title = host.language().text(kWriteTitleMessage);
  const std::string writing_title = host.language().text(kWritingMessage);
  const WriteBoxTexts outcome_texts = WriteBoxTexts::from_language(host.language());
  WriteWatch watch;
  const FrontEndHooks hooks(front_end);

  // Quiet: a line for each item left out (a refusal, a question answered by leaving it
  // out) and for each note after the write; a failure of the write is still shown whole.
  // A person asked at the terminal sees the whole question.
  const bool person_asked = options.on_clash == ClashPolicy::kAsk && terminal != nullptr;
  int left_out_seen = 0;
  if (options.quiet && !person_asked) {
    front_end.set_box_line([&](const MessageBox& box, int) -> std::optional<std::string> {
      if (watch.write_pressed) {
        if (classify_write_box(box, outcome_texts) == WriteBoxKind::kFailure) return std::nullopt;
        return BatchFrontEnd::item_line(box);
      }
      const bool left = box.button_count == 1 || answerer.left_out() > left_out_seen;
      left_out_seen = answerer.left_out();
      return left ? BatchFrontEnd::item_line(box) : std::string();
    });
  }
  const uint64_t entries_before = count_entries(host, panel);
  const size_t left_out =
      copy_groups_into_panel(host, panel, groups, answerer, front_end, error,
                             ExcludePatterns(options.excludes))
          .not_taken;
  // What the layout holds now: whether anything was taken, the image's expected size for
  // the progress, and the files and folders for the last line.
  LayoutSummary summary;
  uint64_t file_sectors = 0;
  std::vector<std::string> walk_problems;  // the write reports what matters of them
  walk_layout(
      host, panel,
      [&](const LayoutEntry& entry) {
        summary.add(entry);
        if (!entry.folder) file_sectors += (entry.size + kSectorBytes - 1) / kSectorBytes;
      },
      &walk_problems);
  if (left_out > 0 && summary.files + summary.folders == entries_before) {
    // An image of nothing would only replace whatever FILE holds now.
    error("nothing to write: every PATH was left out; " + printable(options.output) +
          " is left as it was");
    host.close_plugin(panel);
    return kExitFailed;
  }

  WriteProgress progress(estimated_image_bytes(summary, file_sectors), progress_sources);
  front_end.set_progress_text([&](const MessageBox& box) -> std::string {
    if (!watch.write_pressed || box.lines.empty() || box.title() != writing_title) return "";
    const std::vector<std::string> body = box.body();
    std::string file = body.empty() ? std::string() : body.front();
    while (!file.empty() && file.back() == ' ') file.pop_back();  // the plug-in pads it
    return progress.line(box.title(), file);
  });

  const FileState before = file_state(options.output);
  {
    const BatchFrontEnd::ScopedAnswers answers(
        front_end,
        // A question while writing (a disc to insert, a write to retry) has no answer
        // here: Esc ends the write.
        [](const MessageBox&) { return -1; },
        [&](const DialogRequest& request) -> std::optional<int> {
          if (!watch.dialog_seen && is_write_dialog(request, title)) {
            watch.dialog_seen = true;
            const std::optional<int> answer =
                answer_write_dialog(request, options, &watch.dialog_problem);
            watch.write_pressed = answer.has_value();
            if (watch.write_pressed) progress.start();
            return answer;
          }
          err << "Note: a dialog the write does not expect; answered Esc\n";
          return std::nullopt;
        },
        [&](const MessageBox& box, int) {
          if (!watch.write_pressed) return;
          switch (classify_write_box(box, outcome_texts)) {
            case WriteBoxKind::kSourceChanged:
              watch.source_changed = true;
              break;
            case WriteBoxKind::kNote:
              break;
            case WriteBoxKind::kFailure:
              watch.failures.push_back(box);
              break;
          }
        });
    host.process_key(panel, kWriteKey, kWriteKeyState);
    if (!watch.dialog_seen) {
      // The write may be on another key in the user's settings; the menu entry is not.
      const int entry = plugins_menu_index(host, title);
      if (entry >= 0) {
        const PanelHandle opened = host.open_plugin(OPEN_FROM_PLUGINS_MENU, entry);
        if (opened != PANEL_NONE) host.close_plugin(opened);
      }
    }
  }
  front_end.flush_progress();
  host.close_plugin(panel);

  bool written = false;
  if (!watch.dialog_seen) {
    error("the plug-in showed no write dialog (\"" + printable(title) +
          "\") for its write key Ctrl+G or its plug-ins menu; nothing was written");
  } else if (!watch.write_pressed) {
    error("the write dialog was not answered: " + watch.dialog_problem);
  } else if (!watch.failures.empty()) {
    for (const MessageBox& box : watch.failures) {
      error("the write failed: " + box_text(box));
      // Strict ISO names limit the depth; without them the same layout can be written.
      if (options.strict_iso && is_too_deep_box(box, outcome_texts)) {
        error("use --no-strict-iso to allow folders nested deeper than 8 levels");
      }
    }
  } else {
    const std::string unfinished = unfinished_image(options.output, before);
    if (unfinished.empty()) {
      written = true;
    } else {
      error("the plug-in reported no failure, but " + unfinished);
    }
  }
  if (left_out > 0) {
    error(items_left_out(left_out) + (written ? "; the image was written without them" : ""));
  }
  if (!written) return kExitFailed;
  if (!options.quiet) {
    // What was written: a file's size, else (a device, a pipe) the bytes sent to it.
    const FileState after = file_state(options.output);
    std::optional<uint64_t> bytes = progress.written();
    if (after.exists && S_ISREG(after.status.st_mode)) {
      bytes = static_cast<uint64_t>(after.status.st_size);
    }
    front_end.flush_progress();
    err << "Wrote " << printable(options.output)
        << (bytes ? ": " + size_text(*bytes) + " (" + std::to_string(*bytes) + " bytes)" : "")
        << ", " << summary.files << (summary.files == 1 ? " file" : " files") << " in "
        << summary.folders << (summary.folders == 1 ? " folder" : " folders") << '\n';
  }
  return left_out > 0 || watch.source_changed ? kExitPartial : kExitDone;
}

}  // namespace host
