#include "host/console/text_cells.h"

#include <wchar.h>

#include "platform/codepage.h"

namespace host::console {

int char_cells(char32_t point) {
  if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return 1;  // drawn as '?'
  const int width = wcwidth(static_cast<wchar_t>(point));
  return width < 0 ? 1 : width;
}

Glyph glyph_at(std::string_view text, size_t at) {
  Glyph glyph;
  const std::string_view rest = text.substr(at);
  char32_t point = platform::utf8_decode(rest, &glyph.bytes);
  if (glyph.bytes == 0) glyph.bytes = 1;
  // A byte that starts no UTF-8 character is the Latin-1 character of its number.
  if (point == 0xFFFD && !rest.starts_with("\xEF\xBF\xBD")) {
    point = static_cast<unsigned char>(rest[0]);
    glyph.bytes = 1;
  }
  const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
  glyph.point = control || wcwidth(static_cast<wchar_t>(point)) < 0 ? U'?' : point;
  glyph.cells = char_cells(point);
  return glyph;
}

int text_cells(std::string_view text) {
  int cells = 0;
  for (size_t at = 0; at < text.size();) {
    const Glyph glyph = glyph_at(text, at);
    cells += glyph.cells;
    at += glyph.bytes;
  }
  return cells;
}

std::string cut_text(std::string_view text, int cells) {
  size_t at = 0;
  int used = 0;
  while (at < text.size()) {
    const Glyph glyph = glyph_at(text, at);
    if (used + glyph.cells > cells) break;
    used += glyph.cells;
    at += glyph.bytes;
  }
  return std::string(text.substr(0, at));
}

std::string tail_text(std::string_view text, int cells) {
  // The starts of the characters, then as many from the end as fit.
  std::vector<size_t> starts;
  std::vector<int> widths;
  for (size_t at = 0; at < text.size();) {
    const Glyph glyph = glyph_at(text, at);
    starts.push_back(at);
    widths.push_back(glyph.cells);
    at += glyph.bytes;
  }
  size_t from = text.size();
  int used = 0;
  for (size_t i = starts.size(); i-- > 0;) {
    if (used + widths[i] > cells) break;
    used += widths[i];
    from = starts[i];
  }
  return std::string(text.substr(from));
}

std::string fit_text(std::string_view text, int cells) {
  if (cells <= 0) return std::string();
  if (text_cells(text) <= cells) return std::string(text);
  return cut_text(text, cells - 1) + "\u2026";
}

std::vector<std::string> wrap_text(std::string_view text, int cells) {
  std::vector<std::string> lines;
  if (cells <= 0) cells = 1;
  while (text_cells(text) > cells) {
    const std::string head = cut_text(text, cells);
    size_t end = head.size();
    // Break after the last space that fits, unless the line would then be empty.
    size_t space = std::string_view(text).substr(0, end + 1).find_last_of(' ');
    if (space != std::string_view::npos && space > 0) end = space;
    if (end == 0) end = glyph_at(text, 0).bytes;  // not even one character fits
    std::string line(text.substr(0, end));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    text.remove_prefix(end);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  lines.emplace_back(text);
  return lines;
}

std::wstring drawn_characters(std::string_view text) {
  std::wstring drawn;
  for (size_t at = 0; at < text.size();) {
    const Glyph glyph = glyph_at(text, at);
    drawn += static_cast<wchar_t>(glyph.point);
    at += glyph.bytes;
  }
  return drawn;
}

}  // namespace host::console
