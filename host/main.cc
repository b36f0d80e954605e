// ortolan-host: the host's command line. See batch_commands.h for the commands.
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "host/cli/batch_commands.h"
#include "host/console/interactive_console.h"
#include "host/scripted/batch_front_end.h"
#include "platform/library.h"
#include "platform/process.h"

namespace {
// Any address inside this program, to find the folder it was started from.
const int kAnchor = 0;

int run(int argc, char** argv) {
  host::BatchFrontEnd front_end(std::cerr, host::BatchFrontEnd::for_stderr());
  host::BatchCommands commands(std::cout, std::cerr, front_end,
                               platform::module_directory(&kAnchor));
  // The name the user typed: the wrapper script passes its own; else this program's.
  std::string called = platform::environment("ORTOLAN_PROGRAM_NAME");
  if (called.empty() && argc > 0 && argv[0] != nullptr) {
    called = argv[0];
    called = called.substr(called.find_last_of("/\\") + 1);
  }
  commands.set_program_name(called);
  commands.set_console(host::interactive_console(std::cerr));
  const int status = commands.run(platform::program_arguments(argc, argv));
  front_end.finish();
  std::cout.flush();
  return status;
}
}  // namespace

// Memory running out anywhere in a command ends it with a message and status 1, never with
// an exception that aborts the program. A write the plug-in had begun has ended by then (the
// plug-in's calls return only when their work is done); an image file replaces its target
// only when complete.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::fputs("ortolan: out of memory; the command was stopped\n", stderr);
    return 1;
  }
}
