#include "host/image_command.h"

#include <sys/stat.h>

#include <cstring>

#include "host/layout_copy.h"
#include "host/plugin_panel_ops.h"
#include "host/terminal_text.h"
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

// The write hot key as the plug-in has it by default.
constexpr int kWriteKey = 'G';
constexpr unsigned kWriteKeyState = KEY_STATE_CTRL;

constexpr size_t kSectorBytes = 2048;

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
// empty when it looks like one. Devices and pipes (/dev/null) cannot be checked.
std::string unfinished_image(const std::string& path, const FileState& before) {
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
    text += (text.empty() ? "" : " ") + printable(line);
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

// What happened between pressing the write key and the plug-in's return.
struct WriteWatch {
  bool dialog_seen = false;          // the write dialog was shown
  bool write_pressed = false;        // and closed with its write button
  std::string dialog_problem;        // why it was not answered
  std::vector<MessageBox> failures;  // boxes with buttons after the write button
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
        *error = "the image cannot go to standard output as \"-\"; use -o /dev/stdout";
        return false;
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
              std::ostream& err, const TerminalQuestion& terminal) {
  const auto error = [&](const std::string& message) {
    front_end.flush_progress();
    err << "ortolan: " << message << '\n';
  };

  std::string reason;
  const PanelHandle panel = open_layout_panel(host, &reason);
  if (!reason.empty()) error(reason);
  if (panel == PANEL_NONE) return 1;

  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(options.paths, &problems);
  for (const std::string& problem : problems) error(problem);
  if (!options.paths.empty() && groups.empty()) {
    // An image of nothing would only replace whatever FILE holds now.
    error("nothing to write: no PATH could be copied; " + printable(options.output) +
          " is left as it was");
    host.close_plugin(panel);
    return 1;
  }
  PromptAnswerer answerer(options.on_clash, PromptTexts::from_language(host.language()), err,
                          terminal);
  const size_t not_taken =
      problems.size() +
      copy_groups_into_panel(host, panel, groups, answerer, front_end, error,
                             ExcludePatterns(options.excludes))
          .not_taken;

  const std::string title = host.language().text(kWriteTitleMessage);
  const FileState before = file_state(options.output);
  WriteWatch watch;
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
            return answer;
          }
          err << "Note: a dialog the write does not expect; answered Esc\n";
          return std::nullopt;
        },
        [&](const MessageBox& box, int) {
          if (watch.write_pressed) watch.failures.push_back(box);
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

  int status = 0;
  if (!watch.dialog_seen) {
    error("the plug-in showed no write dialog (\"" + printable(title) +
          "\") for its write key Ctrl+G or its plug-ins menu; nothing was written");
    status = 1;
  } else if (!watch.write_pressed) {
    error("the write dialog was not answered: " + watch.dialog_problem);
    status = 1;
  } else if (!watch.failures.empty()) {
    for (const MessageBox& box : watch.failures) error("the write failed: " + box_text(box));
    status = 1;
  } else {
    const std::string unfinished = unfinished_image(options.output, before);
    if (!unfinished.empty()) {
      error("the plug-in reported no failure, but " + unfinished);
      status = 1;
    }
  }
  if (not_taken > 0) {
    error(std::to_string(not_taken) + " item(s) skipped or refused" +
          (status == 0 ? "; the image was written without them" : ""));
    status = 1;
  }
  return status;
}

}  // namespace host
