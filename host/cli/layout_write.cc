#include "host/cli/layout_write.h"

#include <cstring>

#include "host/cli/exit_status.h"
#include "host/core/plugin_panel_ops.h"
#include "host/core/terminal_text.h"
#include "host/scripted/layout_exclude.h"
#include "host/scripted/plugin_dialogs.h"
#include "platform/library.h"

namespace host {
namespace {

using plugin_ui::kRockRidgeMessage;
using plugin_ui::kWriteTitleMessage;

// The write hot key as the plug-in has it by default.
constexpr int kWriteKey = 'G';
constexpr unsigned kWriteKeyState = KEY_STATE_CTRL;

constexpr uint64_t kSectorBytes = 2048;

// The number of files and folders in the layout the panel shows.
uint64_t count_entries(PluginHost& host, PanelHandle panel) {
  uint64_t count = 0;
  std::vector<std::string> problems;
  walk_layout(host, panel, [&](const LayoutEntry&) { ++count; }, &problems, false);
  return count;
}

}  // namespace

LayoutWrite::LayoutWrite(PluginHost& host, const ImageOptions& options, BatchFrontEnd& front_end,
                         std::ostream& err, const TerminalQuestion& terminal, bool person_asked)
    : host_(host),
      options_(options),
      front_end_(front_end),
      err_(err),
      answerer_(options.on_clash, PromptTexts::from_language(host.language()), err, terminal),
      person_asked_(person_asked || (options.on_clash == ClashPolicy::kAsk && terminal)),
      title_(host.language().text(kWriteTitleMessage)),
      outcome_texts_(WriteBoxTexts::from_language(host.language())) {
  // The plug-in takes --no-md5 from the environment: the write dialog has no item for it.
  if (!options.session_md5) platform::set_environment("ORTOLAN_NO_MD5", "1");
}

LayoutWrite::~LayoutWrite() {
  front_end_.set_box_line(nullptr);
  front_end_.set_progress_text(nullptr);
  front_end_.set_progress_stage(nullptr);
  if (panel_ != PANEL_NONE) host_.close_plugin(panel_);
}

bool LayoutWrite::set_rock_ridge() {
  const std::string text = host_.language().text(kRockRidgeMessage);
  bool seen = false;
  const BatchFrontEnd::ScopedAnswers scoped(
      front_end_, [](const MessageBox&) { return -1; },
      [&](const DialogRequest& request) -> std::optional<int> {
        int box = -1;
        int confirm = -1;
        for (int i = 0; i < request.item_count; ++i) {
          const FarDialogItem& item = request.items[i];
          if (item.Type == ITEM_CHECK_BOX && !text.empty() &&
              std::string(item.Data, strnlen(item.Data, sizeof item.Data)) == text) {
            box = i;
          }
          if (item.Type == ITEM_BUTTON && item.DefaultButton != 0) confirm = i;
        }
        if (box < 0 || confirm < 0) return std::nullopt;
        seen = true;
        request.items[box].Selected = options_.rock ? 1 : 0;
        return confirm;
      },
      [](const MessageBox&, int) {});
  // The dialog is how the option is applied, not something the user asked to see: it is
  // printed only if it goes unanswered.
  front_end_.set_quiet(true);
  host_.configure(0);
  front_end_.set_quiet(options_.quiet);
  return seen || options_.rock;
}

void LayoutWrite::error(const std::string& message) {
  front_end_.flush_progress();
  err_ << "ortolan: " << message << '\n';
}

int LayoutWrite::fill(const std::string& untouched, const std::function<int()>& before_open) {
  // Every PATH must exist before anything is opened or written.
  std::vector<std::string> problems;
  const std::vector<CopyGroup> groups = group_by_folder(options_.paths, &problems);
  if (!problems.empty()) {
    for (const std::string& problem : problems) error(problem);
    error("nothing was written; " + untouched);
    return kExitUsage;
  }
  // The Rock Ridge box is set first: what runs before the panel opens (the import of a
  // disc's sessions) reads names by it, and must not go by the last command's --no-rock.
  if (!set_rock_ridge()) {
    error("the plug-in's configuration has no Rock Ridge check box for --no-rock; " + untouched);
    return kExitFailed;
  }
  if (before_open) {
    const int status = before_open();
    if (status != kExitDone) return status;
  }

  std::string reason;
  panel_ = open_layout_panel(host_, &reason);
  if (!reason.empty()) error(reason);
  if (panel_ == PANEL_NONE) return kExitFailed;

  // Quiet: a line for each item left out (a refusal, a question answered by leaving it
  // out) and for each note after the write; a failure of the write, and a question about
  // the disc, are still shown whole. A person asked at the terminal sees the whole
  // question.
  if (options_.quiet && !person_asked_) {
    front_end_.set_box_line([this](const MessageBox& box, int) -> std::optional<std::string> {
      if (watch_.write_pressed) {
        switch (classify_write_box(box, outcome_texts_)) {
          case WriteBoxKind::kFailure:
          case WriteBoxKind::kQuestion:
          case WriteBoxKind::kVerifyFailed:
            return std::nullopt;
          case WriteBoxKind::kDone:
            return std::string();
          case WriteBoxKind::kSourceChanged:
          case WriteBoxKind::kNote:
          case WriteBoxKind::kImageLeftOut:
            break;
        }
        return BatchFrontEnd::item_line(box);
      }
      const bool left = box.button_count == 1 || answerer_.left_out() > left_out_seen_;
      left_out_seen_ = answerer_.left_out();
      return left ? BatchFrontEnd::item_line(box) : std::string();
    });
  }
  // A layout that continues a disc holds its entries already: --exclude leaves them out too.
  exclude_from_layout(host_, panel_, ExcludePatterns(options_.excludes),
                      [this](const std::string& problem) { error(problem); });
  const uint64_t entries_before = count_entries(host_, panel_);
  left_out_ = copy_groups_into_panel(host_, panel_, groups, answerer_, front_end_,
                                     [this](const std::string& problem) { error(problem); },
                                     ExcludePatterns(options_.excludes))
                  .not_taken;
  // What the layout holds now: whether anything was taken, the image's expected size for
  // the progress, and the files and folders for the last line.
  std::vector<std::string> walk_problems;  // the write reports what matters of them
  walk_layout(
      host_, panel_,
      [&](const LayoutEntry& entry) {
        summary_.add(entry);
        if (!entry.folder) file_sectors_ += (entry.size + kSectorBytes - 1) / kSectorBytes;
      },
      &walk_problems, false);
  if (left_out_ > 0 && summary_.files + summary_.folders == entries_before) {
    // A write of nothing would only replace whatever the target holds now.
    error("nothing to write: every PATH was left out; " + untouched);
    return kExitFailed;
  }
  return kExitDone;
}

void LayoutWrite::write(const WriteAnswers& answers) {
  front_end_.set_progress_text([&](const MessageBox& box) -> std::string {
    if (!watch_.write_pressed || !answers.progress_text) return "";
    return answers.progress_text(box);
  });
  if (answers.progress_stage) {
    front_end_.set_progress_stage([&](const MessageBox& box) -> std::string {
      if (watch_.write_pressed) return answers.progress_stage(box);
      return box.lines.empty() ? std::string() : box.title();
    });
  }
  {
    const BatchFrontEnd::ScopedAnswers scoped(
        front_end_,
        [&](const MessageBox& box) {
          if (!watch_.write_pressed) return -1;
          return answers.question(box);
        },
        [&](const DialogRequest& request) -> std::optional<int> {
          if (!watch_.dialog_seen && is_write_dialog(request, title_)) {
            watch_.dialog_seen = true;
            const std::optional<int> answer = answers.dialog(request, &watch_.dialog_problem);
            watch_.write_pressed = answer.has_value();
            if (watch_.write_pressed && answers.on_write_pressed) answers.on_write_pressed();
            return answer;
          }
          err_ << "Note: a dialog the write does not expect; answered Esc\n";
          return std::nullopt;
        },
        [&](const MessageBox& box, int answer) {
          if (!watch_.write_pressed) return;
          switch (classify_write_box(box, outcome_texts_)) {
            case WriteBoxKind::kSourceChanged:
              watch_.source_changed = true;
              break;
            case WriteBoxKind::kNote:
              break;
            case WriteBoxKind::kImageLeftOut:
              watch_.image_left_out = true;
              break;
            case WriteBoxKind::kDone:
              watch_.done_seen = true;
              break;
            case WriteBoxKind::kVerifyFailed:
              watch_.verify_failed.push_back(box);
              break;
            case WriteBoxKind::kQuestion:
              if (answer != 0) watch_.given_up.push_back(box);
              break;
            case WriteBoxKind::kFailure:
              watch_.failures.push_back(box);
              break;
          }
        });
    host_.process_key(panel_, kWriteKey, kWriteKeyState);
    if (!watch_.dialog_seen) {
      // The write may be on another key in the user's settings; the menu entry is not.
      const int entry = plugins_menu_index(host_, title_);
      if (entry >= 0) {
        const PanelHandle opened = host_.open_plugin(OPEN_FROM_PLUGINS_MENU, entry);
        if (opened != PANEL_NONE) host_.close_plugin(opened);
      }
    }
  }
  front_end_.flush_progress();
  host_.close_plugin(panel_);
  panel_ = PANEL_NONE;
}

bool LayoutWrite::report_outcome() {
  if (!watch_.dialog_seen) {
    error("the plug-in showed no write dialog (\"" + printable(title_) +
          "\") for its write key Ctrl+G or its plug-ins menu; nothing was written");
    return false;
  }
  if (!watch_.write_pressed) {
    error("the write dialog was not answered: " + watch_.dialog_problem);
    return false;
  }
  for (const MessageBox& box : watch_.given_up) {
    error("the write was cancelled at the disc check: " + box_text(box));
  }
  for (const MessageBox& box : watch_.failures) {
    error("the write failed: " + box_text(box));
    // Strict ISO names limit the depth; without them the same layout can be written.
    if (options_.strict_iso && is_too_deep_box(box, outcome_texts_)) {
      error("use --no-strict-iso to allow folders nested deeper than 8 levels");
    }
  }
  return watch_.given_up.empty() && watch_.failures.empty();
}

}  // namespace host
