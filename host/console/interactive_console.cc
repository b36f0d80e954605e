// The console of the builds that have one: the terminal front end of this folder.
#include "host/console/interactive_console.h"

#include "host/console/console_app.h"

namespace host {

std::function<int(const std::string& plugin_path)> interactive_console(std::ostream& err) {
  return [&err](const std::string& plugin_path) { return console::run_console(plugin_path, err); };
}

}  // namespace host
