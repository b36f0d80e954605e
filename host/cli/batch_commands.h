// The command line's subcommands, run in-process so that tests drive them exactly as the
// program does:
//
//   ortolan [--plugin PATH] COMMAND [ARGUMENTS]
//
// The plug-in module is --plugin PATH, else $ORTOLAN_PLUGIN, else Ortolan.so (Ortolan.dll
// on Windows) in the program's own folder. Results go to `out`; errors, boxes and progress to `err`, through
// the batch front end. Exit statuses: exit_status.h (0 done, 1 failed, 2 bad command line,
// 3 written but not everything).
//
// --plugin and --help are taken anywhere before a "--"; other options before the command
// are errors, and after it they belong to the command.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/cli/write_progress.h"
#include "host/scripted/batch_front_end.h"
#include "host/scripted/prompt_policy.h"

namespace host {

class PluginHost;

class BatchCommands {
 public:
  // `program_dir` is the folder of the running program, where the plug-in is by default.
  BatchCommands(std::ostream& out, std::ostream& err, BatchFrontEnd& front_end,
                std::string program_dir);

  // Runs the command line `args` (without the program name); returns the exit status.
  int run(const std::vector<std::string>& args);

  // How the user called the program, for the usage text and the pointers to help topics
  // ("ortolan", "./ortolan"); default "ortolan". Empty: kept as it is.
  void set_program_name(std::string name);

  // The plug-in module the commands use, after option parsing.
  std::string plugin_path() const;

  // Where questions for the person at the terminal go (--on-clash=ask, and burn's disc
  // checks); null: there is no terminal. Default: the process's controlling terminal, if
  // any; burn asks its disc checks only when standard input is a terminal.
  void set_terminal(TerminalQuestion terminal);

  // Where image's progress takes the time and the bytes written (default: this process's).
  void set_progress_sources(WriteProgress::Sources sources) {
    progress_sources_ = std::move(sources);
  }

  // Where `scsi` reads its commands (default: standard input).
  void set_input(std::istream& in) { in_ = &in; }

  // The interactive console, run with the plug-in module's path for `panels` and for no
  // command at all when standard input and output are terminals. Unset: neither opens it.
  void set_console(std::function<int(const std::string& plugin_path)> console) {
    console_ = std::move(console);
  }

 private:
  using Handler = int (BatchCommands::*)(const std::vector<std::string>& args);
  struct Command {
    const char* name;
    const char* synopsis;  // arguments, for the usage text
    const char* summary;
    Handler handler;
  };
  static const std::vector<Command>& commands();

  int burn(const std::vector<std::string>& args);
  int erase(const std::vector<std::string>& args);
  int help(const std::vector<std::string>& args);
  int image(const std::vector<std::string>& args);
  int info(const std::vector<std::string>& args);
  int ls(const std::vector<std::string>& args);
  int panels(const std::vector<std::string>& args);
  int scsi(const std::vector<std::string>& args);
  int check(const std::vector<std::string>& args);
  int serve_drive(const std::vector<std::string>& args);
  int version(const std::vector<std::string>& args);

  // The commands and options; with `details`, also how each command is used. With `only`,
  // just how that command is used (with the options it shares and its exit statuses).
  void print_usage(std::ostream& stream, bool details, const Command* only = nullptr);
  void print_commands(std::ostream& stream);
  int usage_error(const std::string& problem);
  void error(const std::string& message);
  // Says that this build has no interactive console; the exit status of a usage error.
  int no_console();
  // Loads the plug-in into `host`; prints the reason and returns false when it cannot.
  bool load_plugin(PluginHost& host);
  // Loads the plug-in, runs `run` with it, unloads it and reports its misuse of the host;
  // `run`'s exit status, or 1 when the plug-in cannot be loaded.
  int with_plugin(const std::function<int(PluginHost&)>& run);
  // Looks for recorder `number` before anything is loaded or copied; false (said why, with
  // how to name one) when there is none. *name gets "recorder N (IDENT)".
  bool find_recorder(int number, std::string* name);
  // Prints, as warnings, the problems the host noticed in the plug-in's calls.
  void report_protocol_errors(const PluginHost& host);

  std::ostream& out_;
  std::ostream& err_;
  std::istream* in_;
  BatchFrontEnd& front_end_;
  std::string program_dir_;
  std::string program_name_ = "ortolan";
  std::string plugin_option_;  // --plugin, empty when not given
  bool terminal_set_ = false;
  TerminalQuestion terminal_;
  std::function<int(const std::string& plugin_path)> console_;
  WriteProgress::Sources progress_sources_ = WriteProgress::of_this_process();
};

}  // namespace host
