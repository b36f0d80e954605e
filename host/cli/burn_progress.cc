#include "host/cli/burn_progress.h"

#include "host/core/terminal_text.h"

namespace host {
namespace {

constexpr std::string_view kFullCell = "\xE2\x96\x88";   // U+2588
constexpr std::string_view kEmptyCell = "\xE2\x96\x93";  // U+2593

// The number of full and of all cells when `line` is a bar made of nothing else.
bool read_bar(const std::string& line, unsigned* full, unsigned* cells) {
  *full = *cells = 0;
  std::string_view rest = line;
  while (!rest.empty()) {
    if (rest.substr(0, kFullCell.size()) == kFullCell) {
      ++*full;
    } else if (rest.substr(0, kEmptyCell.size()) != kEmptyCell) {
      return false;
    }
    ++*cells;
    rest.remove_prefix(kFullCell.size());
  }
  return *cells > 0;
}

// `text` without blanks at its ends, each run of several blanks inside made two spaces.
std::string trimmed(const std::string& text) {
  std::string out;
  size_t blanks = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      ++blanks;
      continue;
    }
    if (blanks > 0 && !out.empty()) out += blanks == 1 ? " " : "  ";
    blanks = 0;
    out += c;
  }
  return out;
}

}  // namespace

std::optional<BurnFigures> read_burn_box(const MessageBox& box, const std::string& writing_title) {
  if (box.button_count != 0 || box.lines.empty() || box.title() != writing_title) return std::nullopt;
  const std::vector<std::string> body = box.body();
  for (size_t i = 0; i < body.size(); ++i) {
    unsigned full = 0;
    unsigned cells = 0;
    if (!read_bar(body[i], &full, &cells)) continue;
    BurnFigures figures;
    figures.percent = full * 100 / cells;
    // The figures: every line with text after the bar, up to the separator.
    size_t at = i + 1;
    for (; at < body.size() && body[at] != MESSAGE_SEPARATOR; ++at) {
      const std::string text = trimmed(body[at]);
      if (text.empty()) continue;
      if (!figures.figures.empty()) figures.figures += "  ";
      figures.figures += text;
    }
    std::string file = body.back();
    while (!file.empty() && file.back() == ' ') file.pop_back();  // the plug-in pads it
    if (at + 1 < body.size() && file != "-") figures.file = file;
    return figures;
  }
  return std::nullopt;
}

BurnProgress::BurnProgress(std::string writing_title) : writing_title_(std::move(writing_title)) {}

std::string BurnProgress::line(const MessageBox& box) const {
  const std::optional<BurnFigures> figures = read_burn_box(box, writing_title_);
  if (!figures) return "";
  std::string text = printable(writing_title_);
  if (!figures->figures.empty()) text += "  " + printable(figures->figures);
  if (!figures->file.empty()) text += "  " + printable(figures->file);
  return text;
}

std::string BurnProgress::stage(const MessageBox& box) const {
  if (read_burn_box(box, writing_title_)) return "progress";
  // A box's title and first line say what it is about; the rest may change as it is
  // redrawn (the data a cancelled burn still records).
  std::string stage = "box";
  for (size_t i = 0; i < box.lines.size() && i < 2; ++i) stage += "\n" + box.lines[i];
  return stage;
}

}  // namespace host
