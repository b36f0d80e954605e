#include "host/console/text_viewer.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/console/keys.h"
#include "host/console/screen.h"

namespace host::console {
namespace {

constexpr size_t kMaxViewedBytes = 1 << 20;

struct Link {
  int line;
  int column;  // cells
  std::string topic;
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    lines.push_back(line);
  }
  return lines;
}

// The words of `lines` that name a topic of `help` (other than `current`).
std::vector<Link> find_links(const HelpFile& help, const std::vector<std::string>& lines,
                             const std::string& current) {
  std::vector<Link> links;
  const auto is_word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_';
  };
  for (size_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    size_t at = 0;
    while (at < line.size()) {
      if (!is_word(line[at])) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < line.size() && is_word(line[end])) ++end;
      const std::string word = line.substr(at, end - at);
      if (word != current && help.has_topic(word)) {
        links.push_back(Link{static_cast<int>(row), text_cells(line.substr(0, at)), word});
      }
      at = end;
    }
  }
  return links;
}

// Draws `lines` from `top` in a framed full screen titled `title`; the link `focus` (an
// index into links, -1 none) highlighted.
void draw_text(const std::string& title, const std::vector<std::string>& lines, int top,
               const std::vector<Link>& links, int focus, const std::string& key_line) {
  if (screen_too_small()) {
    draw_too_small();
    return;
  }
  const int width = screen_width();
  const int height = screen_height();
  const attr_t text = attribute(COLOUR_HELP);
  fill(0, 0, height, width, text);
  draw_frame(0, 0, height - 1, width, true, text);
  const std::string heading = " " + fit_text(title, width - 6) + " ";
  put_text(0, (width - text_cells(heading)) / 2, heading, text_cells(heading), text);
  const int rows = height - 3;
  for (int row = 0; row < rows; ++row) {
    const int index = top + row;
    if (index >= static_cast<int>(lines.size())) break;
    put_text(1 + row, 2, lines[static_cast<size_t>(index)], width - 4, text);
  }
  for (size_t i = 0; i < links.size(); ++i) {
    const int row = links[i].line - top;
    if (row < 0 || row >= rows || links[i].column >= width - 4) continue;
    const int cells = std::min(text_cells(links[i].topic), width - 4 - links[i].column);
    put_text(1 + row, 2 + links[i].column, links[i].topic, cells,
             attribute(static_cast<int>(i) == focus ? COLOUR_HELP_LINK_FOCUS : COLOUR_HELP_LINK));
  }
  put_text(height - 1, 0, key_line, width, attribute(COLOUR_KEY_LABEL));
  refresh();
}

// Scrolls with the movement keys; returns true when `key` was one.
bool scroll_key(const Key& key, int line_count, int* top) {
  const int rows = std::max(1, screen_height() - 3);
  const int last = std::max(0, line_count - rows);
  if (key.is_special(KEY_DOWN)) *top += 1;
  else if (key.is_special(KEY_UP)) *top -= 1;
  else if (key.is_special(KEY_NPAGE)) *top += rows;
  else if (key.is_special(KEY_PPAGE)) *top -= rows;
  else if (key.is_special(KEY_HOME)) *top = 0;
  else if (key.is_special(KEY_END)) *top = last;
  else return false;
  *top = std::clamp(*top, 0, last);
  return true;
}

bool closes(const Key& key) {
  return key.is(27) || key.is_special(KEY_F(10)) || key.is_special(KEY_EXIT);
}

}  // namespace

void run_help_viewer(const HelpFile& help, const std::string& topic) {
  std::vector<std::string> history;
  std::string current = help.topic_name_like(topic);
  if (current.empty()) current = help.topic_name_like("Contents");
  if (current.empty()) {
    const std::vector<std::string> names = help.topic_names();
    if (names.empty()) return;
    current = names.front();
  }
  for (;;) {
    const std::vector<std::string> lines = split_lines(help.topic(current));
    const std::vector<Link> links = find_links(help, lines, current);
    int top = 0;
    int focus = links.empty() ? -1 : 0;
    std::string next;
    bool back = false;
    for (;;) {
      draw_text("Help: " + current, lines, top, links, focus,
                " Esc Close  Tab Next link  Enter Open  BkSp Back  PgUp/PgDn Scroll");
      const Key key = read_key();
      if (closes(key)) return;
      if (scroll_key(key, static_cast<int>(lines.size()), &top)) continue;
      if (!links.empty() && (key.is('\t') || key.is_special(KEY_BTAB))) {
        const int count = static_cast<int>(links.size());
        focus = (focus + (key.is('\t') ? 1 : count - 1)) % count;
        const int rows = std::max(1, screen_height() - 3);
        const int line = links[static_cast<size_t>(focus)].line;
        if (line < top || line >= top + rows) top = std::max(0, line - rows / 2);
      } else if (focus >= 0 && (key.is('\r') || key.is('\n') || key.is_special(KEY_ENTER))) {
        next = links[static_cast<size_t>(focus)].topic;
        break;
      } else if ((key.is(127) || key.is(8) || key.is_special(KEY_BACKSPACE)) && !history.empty()) {
        back = true;
        break;
      }
    }
    if (back) {
      current = history.back();
      history.pop_back();
    } else {
      history.push_back(current);
      current = next;
    }
  }
}

void run_file_viewer(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  if (!file) {
    lines.push_back("Cannot open " + path);
  } else {
    std::string text(kMaxViewedBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    lines = split_lines(text);
  }
  int top = 0;
  for (;;) {
    draw_text(path, lines, top, {}, -1, " Esc Close  PgUp/PgDn Scroll  Home/End");
    const Key key = read_key();
    if (closes(key) || key.is_special(KEY_F(3))) return;
    scroll_key(key, static_cast<int>(lines.size()), &top);
  }
}

}  // namespace host::console
