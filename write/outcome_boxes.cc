#include "write/outcome_boxes.h"

#include <string>

#include "shell/host_services.h"
#include "shell/messages.h"
#include "shell/plugin_state.h"
#include "shell/status.h"

namespace ortolan {

namespace {

constexpr const char* PLUGIN_NAME = "Ortolan";

}  // namespace

int outcome_path_width() { return console_width * 2 / 3; }

void show_outcome_box(int message, const char* help_topic) {
  const char* lines[] = {PLUGIN_NAME, get_msg(message), get_msg(MSG_OK)};
  show_message(OUTCOME_BOX_FLAGS, help_topic, lines, 3, 1);
}

void show_outcome_box_with_path(int message, const char* path, const char* help_topic) {
  const std::string path_line = fit_text(path, outcome_path_width());
  const char* lines[] = {PLUGIN_NAME, get_msg(message), path_line.c_str(), get_msg(MSG_OK)};
  show_message(OUTCOME_BOX_FLAGS, help_topic, lines, 4, 1);
}

}  // namespace ortolan
