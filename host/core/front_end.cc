/*
 * Takes apart the line list of a message box and flattens boxes and dialog items into plain
 * strings.
 */
#include "host/core/front_end.h"

#include <algorithm>
#include <cstring>

#include "host/core/terminal_text.h"

namespace host {

std::vector<std::string> MessageBox::body() const {
  const size_t buttons = static_cast<size_t>(std::max(button_count, 0));
  // Too few lines would put the end of the range before its start. With 5 lines and 2 buttons,
  // lines[1] and lines[2] are the body.
  if (lines.size() <= 1 + buttons) return {};
  return std::vector<std::string>(lines.begin() + 1, lines.end() - static_cast<long>(buttons));
}

std::vector<std::string> MessageBox::buttons() const {
  // The title is never taken for a button: 2 lines with a button_count of 5 give 1 button.
  const size_t count = std::min(static_cast<size_t>(std::max(button_count, 0)),
                                lines.empty() ? 0 : lines.size() - 1);
  return std::vector<std::string>(lines.end() - static_cast<long>(count), lines.end());
}

std::string box_text(const MessageBox& box) {
  std::string text;
  for (const std::string& line : box.body()) {
    if (line == MESSAGE_SEPARATOR || line.find_first_not_of(" \t") == std::string::npos) continue;
    text += (text.empty() ? "" : " ") + printable(line.substr(0, line.find_last_not_of(" \t") + 1));
  }
  return text.empty() && !box.lines.empty() ? printable(box.title()) : text;
}

std::string item_text(const FarDialogItem& item) {
  // Data filled to its last byte has no terminating zero, so the array size bounds the search.
  return std::string(item.Data, strnlen(item.Data, sizeof item.Data));
}

}  // namespace host
