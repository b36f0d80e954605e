#include "host/scripted/batch_front_end.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "host/core/external_program.h"
#include "host/core/terminal_text.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace host {
namespace {

constexpr uint64_t kTerminalRedrawMs = 200;  // 5 redraws a second
constexpr uint64_t kPlainLineMs = 3000;      // a line every 3 seconds in a log

constexpr const char* kSeparatorLine = MESSAGE_SEPARATOR;

// An item's text as the front end shows it.
std::string shown_text(const FarDialogItem& item) { return printable(item_text(item)); }

int stderr_width() {
  const int width = platform::terminal_width(platform::STANDARD_ERROR);
  return width > 0 ? width : 80;
}

}  // namespace

BatchFrontEnd::Options BatchFrontEnd::for_stderr() {
  Options options;
  // A progress line is redrawn in place with control sequences, so a terminal that cannot
  // take them gets plain lines instead.
  options.terminal = platform::stream_is_terminal(platform::STANDARD_ERROR) &&
                     platform::enable_terminal_sequences(platform::STANDARD_ERROR);
  options.width = stderr_width;
  options.clock = platform::monotonic_ms;
  return options;
}

BatchFrontEnd::BatchFrontEnd(std::ostream& out, Options options)
    : out_(out), options_(std::move(options)) {}

BatchFrontEnd::~BatchFrontEnd() { finish(); }

void BatchFrontEnd::set_message_answer(std::function<int(const MessageBox&)> answer) {
  message_answer_ = std::move(answer);
}

void BatchFrontEnd::set_dialog_answer(
    std::function<std::optional<int>(const DialogRequest&)> answer) {
  dialog_answer_ = std::move(answer);
}

void BatchFrontEnd::set_box_observer(std::function<void(const MessageBox&, int)> observer) {
  box_observer_ = std::move(observer);
}

BatchFrontEnd::ScopedAnswers::ScopedAnswers(
    BatchFrontEnd& front_end, std::function<int(const MessageBox&)> message,
    std::function<std::optional<int>(const DialogRequest&)> dialog,
    std::function<void(const MessageBox&, int)> observer)
    : front_end_(front_end) {
  front_end_.set_message_answer(std::move(message));
  front_end_.set_dialog_answer(std::move(dialog));
  front_end_.set_box_observer(std::move(observer));
}

BatchFrontEnd::ScopedAnswers::~ScopedAnswers() {
  front_end_.set_message_answer(nullptr);
  front_end_.set_dialog_answer(nullptr);
  front_end_.set_box_observer(nullptr);
}

uint64_t BatchFrontEnd::now() const {
  return options_.clock ? options_.clock() : platform::monotonic_ms();
}

std::string BatchFrontEnd::progress_line(const MessageBox& box, int width) {
  std::string joined;
  for (const std::string& line : box.lines) {
    if (line == kSeparatorLine || line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!joined.empty()) joined += "  ";
    // Blanks a plug-in pads its lines with to fill its box are not text.
    joined += line.substr(0, line.find_last_not_of(" \t") + 1);
  }
  return shorten_for_display(printable(joined), width > 0 ? width - 1 : 0);
}

std::string BatchFrontEnd::item_line(const MessageBox& box) {
  std::vector<std::string> body = box.body();
  if (body.empty()) return box.lines.empty() ? std::string() : printable(box.title());
  // Blanks a plug-in pads its lines with to fill its box are not text.
  for (std::string& line : body) line.erase(line.find_last_not_of(" \t") + 1);
  std::string message = body[0];
  if (body.size() < 2 || body[1] == kSeparatorLine || body[1].empty()) return printable(message);
  const std::string& detail = body[1];
  if (detail.find(": ") != std::string::npos) return printable(detail);
  while (!message.empty() && (message.back() == ':' || message.back() == ' ')) message.pop_back();
  return printable(detail + ": " + message);
}

void BatchFrontEnd::flush_progress() {
  if (has_pending_) draw_pending(now());
  if (line_open_) {
    out_ << '\n';
    line_open_ = false;
  }
  last_line_.clear();
  out_.flush();
}

void BatchFrontEnd::show_progress(const MessageBox& box) {
  pending_box_ = box;
  has_pending_ = true;
  if (progress_stage_) {
    pending_stage_ = progress_stage_(box);
  } else {
    pending_stage_ = box.lines.empty() ? std::string() : box.title();
  }
  const uint64_t t = now();
  const uint64_t interval = options_.terminal ? kTerminalRedrawMs : kPlainLineMs;
  const bool new_stage = pending_stage_ != last_stage_;
  // A clock that went backwards counts as time having passed.
  if (!last_draw_ms_ || new_stage || t < *last_draw_ms_ || t - *last_draw_ms_ >= interval) {
    draw_pending(t);
  }
}

void BatchFrontEnd::draw_pending(uint64_t t) {
  if (!has_pending_) return;
  const int width = options_.terminal && options_.width ? options_.width() : 0;
  const std::string own = progress_text_ ? progress_text_(pending_box_) : std::string();
  const std::string line = own.empty()
                               ? progress_line(pending_box_, width)
                               : shorten_for_display(printable(own), width > 0 ? width - 1 : 0);
  if (options_.terminal) {
    out_ << '\r' << line << "\x1b[K";
    line_open_ = true;
  } else if (line != last_line_) {
    out_ << line << '\n';
    last_line_ = line;
  }
  out_.flush();
  last_stage_ = pending_stage_;
  last_draw_ms_ = t;
  has_pending_ = false;
}

void BatchFrontEnd::print_box(const MessageBox& box) {
  if (box.lines.empty()) return;
  out_ << printable(box.title()) << '\n';
  for (const std::string& line : box.body()) {
    out_ << "  " << (line == kSeparatorLine ? std::string(20, '-') : printable(line)) << '\n';
  }
  std::string buttons;
  for (const std::string& button : box.buttons()) {
    if (!buttons.empty()) buttons += ' ';
    buttons += "[ " + printable(button) + " ]";
  }
  out_ << buttons << '\n';
  if (!box.help_topic.empty()) {
    out_ << "Help: " << options_.help_command << ' ' << printable(box.help_topic) << '\n';
  }
}

int BatchFrontEnd::message(const MessageBox& box) {
  if (box.button_count <= 0) {
    if (!options_.quiet) show_progress(box);
    return 0;
  }
  flush_progress();
  // A command that prints boxes as lines decides after the answer; a box printed in
  // full comes before it, for the person who may be asked.
  if (!box_line_) print_box(box);
  int answer = 0;
  if (box.button_count > 1) {
    answer = message_answer_ ? message_answer_(box) : -1;
    if (answer < -1 || answer >= box.button_count) answer = -1;
  }
  const std::optional<std::string> one_line = box_line_ ? box_line_(box, answer) : std::nullopt;
  if (one_line) {
    if (!one_line->empty()) out_ << *one_line << '\n';
  } else {
    if (box_line_) print_box(box);
    if (box.button_count > 1) {
      const std::vector<std::string> buttons = box.buttons();
      out_ << "Answer: "
           << (answer < 0 ? std::string("Esc")
                          : "[ " + printable(buttons[static_cast<size_t>(answer)]) + " ]")
           << '\n';
    }
  }
  out_.flush();
  if (box_observer_) box_observer_(box, answer);
  return answer;
}

void BatchFrontEnd::print_dialog(std::ostream& out, const DialogRequest& request) {
  std::string buttons;
  for (int i = 0; i < request.item_count; ++i) {
    const FarDialogItem& item = request.items[i];
    const std::string text = shown_text(item);
    switch (item.Type) {
      case ITEM_SINGLE_BOX:
      case ITEM_DOUBLE_BOX:
        if (!text.empty()) out << text << '\n';
        break;
      case ITEM_TEXT:
        if (item.Flags & ITEM_FLAG_SEPARATOR) {
          out << "  " << (text.empty() ? std::string(20, '-') : "-- " + text + " --") << '\n';
        } else {
          out << "  " << text << '\n';
        }
        break;
      case ITEM_EDIT:
      case ITEM_FIXED_EDIT:
        out << "  [" << text << "]\n";
        break;
      case ITEM_CHECK_BOX:
        out << "  " << (item.Selected ? "[x] " : "[ ] ") << text << '\n';
        break;
      case ITEM_RADIO_BUTTON:
        out << "  " << (item.Selected ? "(*) " : "( ) ") << text << '\n';
        break;
      case ITEM_BUTTON:
        if (!buttons.empty()) buttons += ' ';
        buttons += "[ " + text + " ]";
        break;
      default:
        break;
    }
  }
  if (!buttons.empty()) out << buttons << '\n';
  if (!request.help_topic.empty()) {
    out << "Help: " << options_.help_command << ' ' << printable(request.help_topic) << '\n';
  }
}

int BatchFrontEnd::dialog(const DialogRequest& request) {
  flush_progress();
  if (request.items == nullptr || request.item_count <= 0) {
    out_ << "Answer: Esc\n";
    out_.flush();
    return -1;
  }
  // Quiet: kept aside, and printed only when the dialog goes unanswered.
  std::ostringstream kept;
  std::ostream& text = options_.quiet ? kept : out_;
  print_dialog(text, request);
  text.flush();
  std::vector<std::string> texts_before;
  std::vector<bool> marked_before;
  for (int i = 0; i < request.item_count; ++i) {
    texts_before.push_back(shown_text(request.items[i]));
    const int type = request.items[i].Type;
    // Only check boxes and radio buttons keep a state in Selected.
    marked_before.push_back((type == ITEM_CHECK_BOX || type == ITEM_RADIO_BUTTON) &&
                            request.items[i].Selected != 0);
  }

  std::optional<int> answer;
  if (dialog_answer_) answer = dialog_answer_(request);
  int closed_by = answer.value_or(-1);
  if (closed_by < -1 || closed_by >= request.item_count) closed_by = -1;
  for (int i = 0; i < request.item_count; ++i) {
    const FarDialogItem& item = request.items[i];
    const bool edit = item.Type == ITEM_EDIT || item.Type == ITEM_FIXED_EDIT;
    if (edit && shown_text(item) != texts_before[static_cast<size_t>(i)]) {
      text << "Typed: [" << shown_text(item) << "]\n";
    }
    const bool box = item.Type == ITEM_CHECK_BOX;
    if ((box || item.Type == ITEM_RADIO_BUTTON) &&
        (item.Selected != 0) != marked_before[static_cast<size_t>(i)]) {
      const char* mark =
          box ? (item.Selected ? "[x] " : "[ ] ") : (item.Selected ? "(*) " : "( ) ");
      text << "Set: " << mark << shown_text(item) << '\n';
    }
  }
  text << "Answer: "
       << (closed_by < 0 ? std::string("Esc")
                         : "[ " + shown_text(request.items[closed_by]) + " ]")
       << '\n';
  if (options_.quiet && closed_by < 0) out_ << kept.str();
  out_.flush();
  return closed_by;
}

ScreenHandle BatchFrontEnd::save_screen() {
  return reinterpret_cast<ScreenHandle>(++screens_saved_);
}

void BatchFrontEnd::restore_screen(ScreenHandle) {
  if (!options_.terminal) {
    // A log keeps every line; the last state of the box goes into it before it closes.
    if (has_pending_) draw_pending(now());
    return;
  }
  has_pending_ = false;
  if (line_open_) {
    out_ << "\r\x1b[K";
    out_.flush();
    line_open_ = false;
  }
}

int BatchFrontEnd::run_on_file(const char* variable, const char* fallback,
                               const std::string& path) {
  flush_progress();
  std::cout.flush();
  std::fflush(nullptr);
  std::vector<std::string> argv = command_from_environment(variable, fallback);
  argv.push_back(path_argument(path));
  std::string error;
  if (!platform::run_program(argv, &error)) {
    out_ << "ortolan: " << error << '\n';
    out_.flush();
    return 0;
  }
  return 1;
}

int BatchFrontEnd::view(const std::string& path, bool) { return run_on_file("PAGER", platform::default_viewer(), path); }

int BatchFrontEnd::edit(const std::string& path) { return run_on_file("EDITOR", platform::default_editor(), path); }

}  // namespace host
