// The builds without an interactive console: the command line says so when asked for it.
#include "host/console/interactive_console.h"

namespace host {

std::function<int(const std::string& plugin_path)> interactive_console(std::ostream&) {
  return nullptr;
}

}  // namespace host
