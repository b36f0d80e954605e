// The command line's `info`: the plug-in's menus, the recorders the SCSI layer offers with
// their discs, and where the settings live.
#include <filesystem>
#include <optional>

#include "host/cli/batch_commands.h"
#include "host/cli/exit_status.h"
#include "host/cli/recorder_choice.h"
#include "host/core/plugin_host.h"
#include "host/core/plugin_resources.h"
#include "host/core/terminal_text.h"
#include "host/scsi/disc_status.h"
#include "host/scsi/recorder_probe.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace host {
namespace {

// Checks its arguments, then loads the plug-in and gathers its menus, the recorder probe and the
// settings path before it prints anything to the output stream. An unusable -d therefore ends in a
// usage error with no partial listing. Once the plug-in is loaded, both ways out of the command
// unload it and then report protocol errors.
constexpr const char* kSettingsKey = "Software\\Ortolan Plugin";

void print_menu(std::ostream& out, const char* heading, const char* const* strings, int count) {
  out << heading << ":\n";
  // A null array or a count of zero or less prints as "(none)"; a null entry within the array
  // still gets its own line, with a placeholder.
  if (strings == nullptr || count <= 0) {
    out << "  (none)\n";
    return;
  }
  for (int i = 0; i < count; ++i) {
    out << "  " << (strings[i] ? printable(strings[i]) : std::string("(missing text)")) << '\n';
  }
}

// A recorder as info lists it: its number for -d, its ident and address, whether the
// plug-in's dialogs offer it, and its disc.
void print_recorder(std::ostream& out, const FoundRecorder& recorder, int number) {
  const std::string indent = "        ";
  std::string option = "-d " + std::to_string(number);
  // Pads to six columns but keeps at least one space: "-d 3" grows from 4 to 6, "-d 100" from 6 to
  // 7. With the two leading spaces, numbers up to 99 line up with the 8-space indent below.
  option.resize(std::max<size_t>(option.size() + 1, 6), ' ');
  out << "  " << option << printable(recorder.ident)
      << "  (adapter " << recorder.adapter << ", target " << recorder.target << ")\n";
  // Numbers start at 0, so the first recorder beyond the dialogs' list has number
  // kDialogRecorderLines itself.
  if (number >= kDialogRecorderLines) {
    out << indent << "not offered by the plug-in: its dialogs list only the first "
        << kDialogRecorderLines << " recorders\n";
  }
  if (!recorder.disc) return;
  for (const std::string& line : describe_disc_status(*recorder.disc)) {
    out << indent << printable(line) << '\n';
  }
}

}  // namespace

int BatchCommands::info(const std::vector<std::string>& args) {
  std::optional<int> only;
  for (size_t i = 0; i < args.size(); ++i) {
    int number = 0;
    // A second -d is refused too, since `only` is already set by then.
    if (args[i] != "-d" || only) return usage_error("info takes only -d N");
    // The bounds test comes first, so ++i steps onto N only when there is one.
    if (i + 1 >= args.size() || !parse_recorder_number(args[++i], &number)) {
      return usage_error("-d needs N, the recorder's number (ortolan info lists them, from 0)");
    }
    only = number;
  }
  PluginHost host(front_end_);
  if (!load_plugin(host)) return 1;

  const PluginInfo plugin = host.plugin_info();
  const RecorderProbe probe = probe_recorders(folder_of(host.module_path()), 10000, true);
  if (only && !recorder_exists(probe, *only, err_)) {
    host.unload();
    report_protocol_errors(host);
    return kExitUsage;
  }
  const std::string settings = platform::registry_key_file(kSettingsKey);
  std::error_code failed;
  // With the error code passed, a failed lookup counts as "not created yet" instead of throwing.
  const bool settings_exist = std::filesystem::exists(settings, failed);

  front_end_.flush_progress();
  out_ << "Plug-in: " << printable(host.module_path()) << '\n';
  print_menu(out_, "Disk menu", plugin.DiskMenuStrings, plugin.DiskMenuStringsNumber);
  print_menu(out_, "Plug-ins menu", plugin.PluginMenuStrings, plugin.PluginMenuStringsNumber);
  print_menu(out_, "Configuration menu", plugin.PluginConfigStrings,
             plugin.PluginConfigStringsNumber);
  out_ << "Recorders:\n";
  for (size_t i = 0; i < probe.recorders.size(); ++i) {
    // Skipping keeps the probe's own index, so the number shown is the one given to -d.
    if (only && static_cast<size_t>(*only) != i) continue;
    print_recorder(out_, probe.recorders[i], static_cast<int>(i));
  }
  if (probe.recorders.empty()) out_ << "  none\n";
  if (!probe.problem.empty()) out_ << "  (" << printable(probe.problem) << ")\n";
  out_ << "Settings: " << printable(settings)
       << (settings_exist ? " (exists)" : " (not created yet)") << '\n';
  out_.flush();

  // The menu texts are held in `plugin` as plain pointers, so unloading waits until they have been
  // printed.
  host.unload();
  report_protocol_errors(host);
  return 0;
}

}  // namespace host
