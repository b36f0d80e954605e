#include "write/outcome_boxes.h"

#include <string>
#include <vector>

#include "base/host_services.h"
#include "base/messages.h"
#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "base/text_fit.h"

namespace ortolan {

int outcome_path_width() { return plugin_state.console_width * 2 / 3; }

void show_outcome_box(int message, const char* help_topic) {
  const std::string detail = take_status_detail();
  std::vector<const char*> lines = {PLUGIN_NAME, get_msg(message)};
  if (!detail.empty()) lines.push_back(detail.c_str());
  lines.push_back(get_msg(MSG_OK));
  show_message(OUTCOME_BOX_FLAGS, help_topic, lines.data(), static_cast<int>(lines.size()), 1);
}

void show_outcome_box_with_path(int message, const char* path, const char* help_topic) {
  const std::string detail = take_status_detail();
  const std::string path_line = fit_text(path, outcome_path_width());
  std::vector<const char*> lines = {PLUGIN_NAME, get_msg(message), path_line.c_str()};
  if (!detail.empty()) lines.push_back(detail.c_str());
  lines.push_back(get_msg(MSG_OK));
  show_message(OUTCOME_BOX_FLAGS, help_topic, lines.data(), static_cast<int>(lines.size()), 1);
}

void show_note_box(int message, const std::string& detail) {
  const char* lines[] = {PLUGIN_NAME, get_msg(message), detail.c_str(), get_msg(MSG_OK)};
  show_message(0, nullptr, lines, 4, 1);
}

}  // namespace ortolan
