// The command line's `help`: the usage text and the help file's topics, a command's usage,
// or one topic of the plug-in's help with the command line's equivalents of its keys.
#include "host/cli/batch_commands.h"
#include "host/cli/help_equivalents.h"
#include "host/core/help_file.h"
#include "host/core/plugin_resources.h"
#include "host/core/terminal_text.h"
#include "platform/paths.h"

namespace host {

int BatchCommands::help(const std::vector<std::string>& args) {
  if (args.size() > 1) return usage_error("help takes one topic");
  const std::string dir = folder_of(plugin_path());
  HelpFile help_file;
  bool found = false;
  std::string reason;
  const bool loaded = load_plugin_help(dir, &help_file, &found, &reason);
  if (args.empty()) {
    front_end_.flush_progress();
    print_usage(out_, true);
    // The help's topics, when the plug-in has a help file; the commands stand without.
    if (loaded && found) {
      out_ << "\nTopics of the plug-in's help (" << program_name_ << " help TOPIC):\n";
      for (const std::string& name : help_file.topic_names()) out_ << "  " << name << '\n';
    }
    return 0;
  }
  const std::string& topic = args[0];
  // A command's name gives its usage; the help file's topics have other names.
  for (const Command& command : commands()) {
    if (topic == command.name) {
      front_end_.flush_progress();
      print_usage(out_, true, &command);
      return 0;
    }
  }
  if (!loaded) {
    error(reason);
    return 1;
  }
  if (!found) {
    error("the plug-in has no help file (*.hlf) in " + dir);
    return 1;
  }
  const std::string name = help_file.topic_name_like(topic);
  if (name.empty()) {
    error("no help topic \"" + printable(topic) + "\"; the topics are:");
    for (const std::string& known : help_file.topic_names()) err_ << "  " << known << '\n';
    return 2;
  }
  front_end_.flush_progress();
  out_ << with_command_line_equivalents(help_file.topic(name));
  return 0;
}

}  // namespace host
