// ortolan-burn-run: burns files and folders onto recorder 0 through the plug-in module, as
// a user of the file manager does: it opens a layout panel, copies the PATHs in, presses
// the write hot key and answers the write dialog with the first recorder chosen. For the
// burn benchmark (bench/burn.py), which times it against `ortolan-host image` and reads
// the lowest fill of the transfer ring from the progress boxes it saw.
//
//   ortolan-burn-run [--burn-free] PLUGIN PATH...
//
// The write dialog is answered with the highest speed, no test write, no forced erase, no
// eject, a disc left open for a next session, and buffer-underrun protection only with
// --burn-free. Standard output gets one line of JSON: whether the success box came, the
// lowest ring fill shown once streaming had begun (the drive's buffer shown above 0 %, so
// an unthrottled drive gives none) and before the whole image had been produced (the
// ring then drains to its end), the number of progress boxes, and the boxes with buttons
// as text. Exit status 0 when the burn succeeded, 1 otherwise, 2 for bad usage.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/core/plugin_host.h"
#include "host/core/plugin_panel_ops.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/exclude_patterns.h"
#include "host/scripted/layout_copy.h"
#include "host/scripted/prompt_policy.h"

namespace {

// The write dialog's items the run answers, as the plug-in builds the dialog.
constexpr int kWriteDialogItems = 26;
constexpr int kWriteButton = 3;
constexpr int kImageFileBox = 9;
constexpr int kMaxSpeedBox = 19;
constexpr int kFinalizeBox = 20;
constexpr int kBurnFreeBox = 21;
constexpr int kForceEraseBox = 22;
constexpr int kTestModeBox = 23;
constexpr int kAutoEjectBox = 25;
constexpr int kWriteTitleMessage = 48;
constexpr int kSuccessMessage = 0;
constexpr int kWritingMessage = 43;
// The line of the progress box with the two fills ("Transfer buffer: N%  Recorder
// buffer: M%"): the sixth of its nine.
constexpr size_t kProgressLines = 9;
constexpr size_t kFillLine = 5;

// The command line's front end, watching the boxes go by.
class WatchingFrontEnd : public host::BatchFrontEnd {
 public:
  WatchingFrontEnd() : BatchFrontEnd(std::cerr, quiet_options()) {}

  int message(const host::MessageBox& box) override {
    if (box.button_count == 0 && box.lines.size() == kProgressLines && box.title() == writing_title) {
      ++progress_boxes;
      unsigned ring = 0, drive = 0;
      const std::string& line = box.lines[kFillLine];
      // The two numbers of the line, whatever the words around them.
      std::vector<unsigned> numbers;
      for (size_t i = 0; i < line.size();) {
        if (line[i] >= '0' && line[i] <= '9') {
          unsigned value = 0;
          while (i < line.size() && line[i] >= '0' && line[i] <= '9') value = value * 10 + (line[i++] - '0');
          numbers.push_back(value);
        } else {
          ++i;
        }
      }
      if (numbers.size() == 2) {
        ring = numbers[0];
        drive = numbers[1];
        if (drive > 0) streaming = true;
        if (streaming) ring_fills.push_back(ring);
      }
    }
    const int answer = BatchFrontEnd::message(box);
    if (box.button_count > 0) {
      std::string text;
      for (const std::string& line : box.lines) text += (text.empty() ? "" : " | ") + line;
      answered.push_back(text);
      if (box.lines.size() > 1 && box.lines[1] == success_text) succeeded = true;
    }
    return answer;
  }

  std::string writing_title;
  std::string success_text;
  size_t progress_boxes = 0;
  bool streaming = false;
  std::vector<unsigned> ring_fills;  // once streaming had begun

  // The lowest ring fill before the whole image had been produced: the fills before the
  // last run that only falls, the ring draining once the producer has put its last byte.
  // (The progress bar counts what the recorder has recorded, so it cannot tell.)
  std::optional<unsigned> lowest_ring() const {
    size_t producing = ring_fills.size();
    while (producing > 0 && (producing == ring_fills.size() ||
                             ring_fills[producing - 1] >= ring_fills[producing])) {
      --producing;
    }
    std::optional<unsigned> lowest;
    for (size_t i = 0; i < producing; ++i) {
      if (!lowest || ring_fills[i] < *lowest) lowest = ring_fills[i];
    }
    return lowest;
  }
  bool succeeded = false;
  std::vector<std::string> answered;

 private:
  static Options quiet_options() {
    Options options;
    options.quiet = true;
    return options;
  }
};

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool burn_free = false;
  if (!args.empty() && args.front() == "--burn-free") {
    burn_free = true;
    args.erase(args.begin());
  }
  if (args.size() < 2) {
    std::cerr << "usage: ortolan-burn-run [--burn-free] PLUGIN PATH...\n";
    return 2;
  }
  const std::string plugin = args.front();
  const std::vector<std::string> paths(args.begin() + 1, args.end());

  WatchingFrontEnd front_end;
  host::PluginHost host(front_end);
  std::string reason;
  if (!host.load_module(plugin, &reason)) {
    std::cerr << "ortolan-burn-run: cannot load " << plugin << ": " << reason << '\n';
    return 1;
  }
  front_end.writing_title = host.language().text(kWritingMessage);
  front_end.success_text = host.language().text(kSuccessMessage);
  const std::string write_title = host.language().text(kWriteTitleMessage);
  const auto error = [](const std::string& message) { std::cerr << "ortolan-burn-run: " << message << '\n'; };

  std::vector<std::string> problems;
  const std::vector<host::CopyGroup> groups = host::group_by_folder(paths, &problems);
  for (const std::string& problem : problems) error(problem);
  const PanelHandle panel = host::open_layout_panel(host, &reason);
  if (panel == PANEL_NONE || !problems.empty()) {
    if (!reason.empty()) error(reason);
    return 1;
  }
  host::PromptAnswerer answerer(host::ClashPolicy::kSkip, host::PromptTexts::from_language(host.language()),
                                std::cerr, nullptr);
  host::copy_groups_into_panel(host, panel, groups, answerer, front_end, error, host::ExcludePatterns());

  bool dialog_answered = false;
  {
    const host::BatchFrontEnd::ScopedAnswers answers(
        front_end, [](const host::MessageBox&) { return -1; },  // a retry box: give up
        [&](const host::DialogRequest& request) -> std::optional<int> {
          FarDialogItem* items = request.items;
          if (dialog_answered || request.item_count != kWriteDialogItems ||
              std::strcmp(items[0].Data, write_title.c_str()) != 0) {
            return std::nullopt;
          }
          dialog_answered = true;
          items[kImageFileBox].Selected = 0;
          items[kMaxSpeedBox].Selected = 1;
          items[kFinalizeBox].Selected = 0;
          items[kBurnFreeBox].Selected = burn_free ? 1 : 0;
          items[kForceEraseBox].Selected = 0;
          items[kTestModeBox].Selected = 0;
          items[kAutoEjectBox].Selected = 0;
          return kWriteButton;
        },
        nullptr);
    host.process_key(panel, 'G', KEY_STATE_CTRL);
  }
  front_end.finish();
  host.close_plugin(panel);
  host.unload();

  std::string boxes;
  for (const std::string& box : front_end.answered) boxes += (boxes.empty() ? "" : ", ") + json_string(box);
  std::cout << "{\"ok\": " << (front_end.succeeded ? "true" : "false")
            << ", \"dialog\": " << (dialog_answered ? "true" : "false") << ", \"lowest_ring_percent\": "
            << (front_end.lowest_ring() ? std::to_string(*front_end.lowest_ring()) : "null")
            << ", \"progress_boxes\": " << front_end.progress_boxes << ", \"boxes\": [" << boxes << "]}\n";
  return front_end.succeeded ? 0 : 1;
}
