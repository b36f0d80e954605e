#include "host/batch_commands.h"

#include <filesystem>

#include "host/plugin_host.h"
#include "host/plugin_resources.h"
#include "host/recorder_probe.h"
#include "host/terminal_text.h"
#include "platform/library.h"
#include "platform/registry.h"

namespace host {
namespace {

constexpr const char* kProgram = "ortolan";
constexpr const char* kDefaultModule = "Ortolan.so";
constexpr const char* kSettingsKey = "Software\\Ortolan Plugin";

void print_menu(std::ostream& out, const char* heading, const char* const* strings, int count) {
  out << heading << ":\n";
  if (strings == nullptr || count <= 0) {
    out << "  (none)\n";
    return;
  }
  for (int i = 0; i < count; ++i) {
    out << "  " << (strings[i] ? printable(strings[i]) : std::string("(missing text)")) << '\n';
  }
}

}  // namespace

BatchCommands::BatchCommands(std::ostream& out, std::ostream& err, BatchFrontEnd& front_end,
                             std::string program_dir)
    : out_(out), err_(err), front_end_(front_end), program_dir_(std::move(program_dir)) {}

const std::vector<BatchCommands::Command>& BatchCommands::commands() {
  static const std::vector<Command> table = {
      {"info", "", "show the plug-in's menus, the recorders found and where settings live",
       &BatchCommands::info},
      {"help", "[TOPIC]", "show this text, or a topic of the plug-in's help",
       &BatchCommands::help},
  };
  return table;
}

std::string BatchCommands::plugin_path() const {
  if (!plugin_option_.empty()) return plugin_option_;
  std::string from_environment = platform::environment("ORTOLAN_PLUGIN");
  if (!from_environment.empty()) return from_environment;
  return program_dir_ + "/" + kDefaultModule;
}

int BatchCommands::run(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      words.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--plugin") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        return usage_error("--plugin needs a path");
      }
      plugin_option_ = args[++i];
    } else if (arg.rfind("--plugin=", 0) == 0) {
      plugin_option_ = arg.substr(9);
      if (plugin_option_.empty()) return usage_error("--plugin needs a path");
    } else if (arg == "--help" || arg == "-h") {
      words.insert(words.begin(), "help");
    } else {
      return usage_error("unknown option " + printable(arg));
    }
  }
  if (words.empty()) return usage_error("no command given");

  for (const Command& command : commands()) {
    if (words[0] == command.name) {
      return (this->*command.handler)(std::vector<std::string>(words.begin() + 1, words.end()));
    }
  }
  return usage_error("unknown command " + printable(words[0]));
}

void BatchCommands::print_usage(std::ostream& stream) {
  stream << "Usage: " << kProgram << " [--plugin PATH] COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const Command& command : commands()) {
    std::string left = std::string(command.name) +
                       (*command.synopsis ? std::string(" ") + command.synopsis : "");
    left.resize(std::max<size_t>(left.size() + 2, 16), ' ');
    stream << "  " << left << command.summary << '\n';
  }
  stream << "\nOptions:\n"
            "  --plugin PATH   the plug-in module to load (default: $ORTOLAN_PLUGIN, else\n"
            "                  "
         << kDefaultModule << " beside this program)\n";
}

int BatchCommands::usage_error(const std::string& problem) {
  front_end_.flush_progress();
  err_ << kProgram << ": " << problem << "\n\n";
  print_usage(err_);
  return 2;
}

void BatchCommands::error(const std::string& message) {
  front_end_.flush_progress();
  err_ << kProgram << ": " << message << '\n';
}

bool BatchCommands::load_plugin(PluginHost& host) {
  std::string reason;
  if (host.load_module(plugin_path(), &reason)) return true;
  const bool defaulted =
      plugin_option_.empty() && platform::environment("ORTOLAN_PLUGIN").empty();
  error("cannot load the plug-in: " + reason +
        (defaulted ? " (choose one with --plugin PATH or ORTOLAN_PLUGIN)" : ""));
  return false;
}

void BatchCommands::report_protocol_errors(const PluginHost& host) {
  for (const std::string& problem : host.protocol_errors()) {
    error("warning: the plug-in misused the host: " + problem);
  }
}

int BatchCommands::help(const std::vector<std::string>& args) {
  if (args.empty()) {
    front_end_.flush_progress();
    print_usage(out_);
    return 0;
  }
  if (args.size() > 1) return usage_error("help takes one topic");
  const std::string& topic = args[0];

  const std::string dir = folder_of(plugin_path());
  HelpFile help_file;
  bool found = false;
  std::string reason;
  if (!load_plugin_help(dir, &help_file, &found, &reason)) {
    error(reason);
    return 1;
  }
  if (!found) {
    error("the plug-in has no help file (*.hlf) in " + dir);
    return 1;
  }
  if (!help_file.has_topic(topic)) {
    error("no help topic \"" + printable(topic) + "\"; the topics are:");
    for (const std::string& name : help_file.topic_names()) err_ << "  " << name << '\n';
    return 2;
  }
  front_end_.flush_progress();
  out_ << help_file.topic(topic);
  return 0;
}

int BatchCommands::info(const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("info takes no arguments");
  PluginHost host(front_end_);
  if (!load_plugin(host)) return 1;

  const PluginInfo plugin = host.plugin_info();
  const RecorderProbe probe = probe_recorders(folder_of(host.module_path()));
  const std::string settings = platform::registry_key_file(kSettingsKey);
  std::error_code failed;
  const bool settings_exist = std::filesystem::exists(settings, failed);

  front_end_.flush_progress();
  out_ << "Plug-in: " << printable(host.module_path()) << '\n';
  print_menu(out_, "Disk menu", plugin.DiskMenuStrings, plugin.DiskMenuStringsNumber);
  print_menu(out_, "Plug-ins menu", plugin.PluginMenuStrings, plugin.PluginMenuStringsNumber);
  print_menu(out_, "Configuration menu", plugin.PluginConfigStrings,
             plugin.PluginConfigStringsNumber);
  out_ << "Recorders:\n";
  for (const FoundRecorder& recorder : probe.recorders) {
    out_ << "  " << printable(recorder.ident) << "  (adapter " << recorder.adapter
         << ", target " << recorder.target << ")\n";
  }
  if (probe.recorders.empty()) out_ << "  none\n";
  if (!probe.problem.empty()) out_ << "  (" << printable(probe.problem) << ")\n";
  out_ << "Settings: " << printable(settings)
       << (settings_exist ? " (exists)" : " (not created yet)") << '\n';
  out_.flush();

  host.unload();
  report_protocol_errors(host);
  return 0;
}

}  // namespace host
