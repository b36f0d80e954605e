// The command line's subcommands, run in-process so that tests drive them exactly as the
// program does:
//
//   ortolan [--plugin PATH] COMMAND [ARGUMENTS]
//
// The plug-in module is --plugin PATH, else $ORTOLAN_PLUGIN, else Ortolan.so in the
// program's own folder. Results go to `out`; errors, boxes and progress to `err`, through
// the batch front end. Exit statuses: 0 done, 1 failed, 2 bad command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/batch_front_end.h"

namespace host {

class PluginHost;

class BatchCommands {
 public:
  // `program_dir` is the folder of the running program, where the plug-in is by default.
  BatchCommands(std::ostream& out, std::ostream& err, BatchFrontEnd& front_end,
                std::string program_dir);

  // Runs the command line `args` (without the program name); returns the exit status.
  int run(const std::vector<std::string>& args);

  // The plug-in module the commands use, after option parsing.
  std::string plugin_path() const;

 private:
  using Handler = int (BatchCommands::*)(const std::vector<std::string>& args);
  struct Command {
    const char* name;
    const char* synopsis;  // arguments, for the usage text
    const char* summary;
    Handler handler;
  };
  static const std::vector<Command>& commands();

  int help(const std::vector<std::string>& args);
  int info(const std::vector<std::string>& args);

  void print_usage(std::ostream& stream);
  int usage_error(const std::string& problem);
  void error(const std::string& message);
  // Loads the plug-in into `host`; prints the reason and returns false when it cannot.
  bool load_plugin(PluginHost& host);
  // Prints, as warnings, the problems the host noticed in the plug-in's calls.
  void report_protocol_errors(const PluginHost& host);

  std::ostream& out_;
  std::ostream& err_;
  BatchFrontEnd& front_end_;
  std::string program_dir_;
  std::string plugin_option_;  // --plugin, empty when not given
};

}  // namespace host
