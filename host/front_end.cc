#include "host/front_end.h"

#include <algorithm>

namespace host {

std::vector<std::string> MessageBox::body() const {
  const size_t buttons = static_cast<size_t>(std::max(button_count, 0));
  if (lines.size() <= 1 + buttons) return {};
  return std::vector<std::string>(lines.begin() + 1, lines.end() - static_cast<long>(buttons));
}

std::vector<std::string> MessageBox::buttons() const {
  const size_t count = std::min(static_cast<size_t>(std::max(button_count, 0)),
                                lines.empty() ? 0 : lines.size() - 1);
  return std::vector<std::string>(lines.end() - static_cast<long>(count), lines.end());
}

}  // namespace host
