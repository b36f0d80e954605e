#include "host/burn_progress.h"

#include "host/terminal_text.h"
#include "host/write_progress.h"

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

std::string trimmed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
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
    // The fills: the first line with text after the bar.
    size_t at = i + 1;
    while (at < body.size() && trimmed(body[at]).empty()) ++at;
    if (at < body.size() && body[at] != MESSAGE_SEPARATOR) figures.buffers = trimmed(body[at]);
    std::string file = body.back();
    while (!file.empty() && file.back() == ' ') file.pop_back();  // the plug-in pads it
    if (body.size() > i + 1 && file != "-") figures.file = file;
    return figures;
  }
  return std::nullopt;
}

BurnProgress::BurnProgress(std::string writing_title, std::function<uint64_t()> clock)
    : writing_title_(std::move(writing_title)), clock_(std::move(clock)) {}

void BurnProgress::start() { started_ms_ = clock_(); }

std::string BurnProgress::line(const MessageBox& box) const {
  const std::optional<BurnFigures> figures = read_burn_box(box, writing_title_);
  if (!figures) return "";
  std::string text = printable(writing_title_) + "  " + std::to_string(figures->percent) + "%";
  if (!figures->buffers.empty()) text += "  " + printable(figures->buffers);
  const uint64_t elapsed_ms = clock_() - started_ms_;
  if (elapsed_ms >= 1000 && figures->percent > 0 && figures->percent < 100) {
    text += "  " +
            duration_text(elapsed_ms * (100 - figures->percent) / figures->percent / 1000) +
            " left";
  }
  if (!figures->file.empty()) text += "  " + printable(figures->file);
  return text;
}

}  // namespace host
