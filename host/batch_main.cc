// ortolan-host: the host's command line. See batch_commands.h for the commands.
#include <iostream>
#include <string>
#include <vector>

#include "host/batch_commands.h"
#include "host/batch_front_end.h"
#include "host/console/console_app.h"
#include "platform/library.h"

namespace {
// Any address inside this program, to find the folder it was started from.
const int kAnchor = 0;
}  // namespace

int main(int argc, char** argv) {
  host::BatchFrontEnd front_end(std::cerr, host::BatchFrontEnd::for_stderr());
  host::BatchCommands commands(std::cout, std::cerr, front_end,
                               platform::module_directory(&kAnchor));
  // The name the user typed: the wrapper script passes its own; else this program's.
  std::string called = platform::environment("ORTOLAN_PROGRAM_NAME");
  if (called.empty() && argc > 0 && argv[0] != nullptr) {
    called = argv[0];
    called = called.substr(called.rfind('/') + 1);
  }
  commands.set_program_name(called);
  commands.set_console([](const std::string& plugin_path) {
    return host::console::run_console(plugin_path, std::cerr);
  });
  const int status = commands.run(std::vector<std::string>(argv + 1, argv + argc));
  front_end.finish();
  std::cout.flush();
  return status;
}
