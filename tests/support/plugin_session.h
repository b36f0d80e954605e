// Runs the plug-in inside the scripted host, with its settings in a fresh folder and the
// SCSI layer chosen by the test. The plug-in comes either from the built module (through
// the real module boundary) or from entry points linked into the test program.
#pragma once

#include <optional>
#include <string>

#include "host/core/plugin_host.h"
#include "host/scripted/scripted_front_end.h"
#include "tests/support/temp_dir.h"

namespace test_support {

// Folder of the built programs, modules and resources.
std::string bin_dir();

// The built plug-in module and SCSI layer.
std::string plugin_module_path();
std::string aspi_library_path();
// The built module `stem` (a test's own SCSI layer, say) with this system's suffix.
std::string module_path(const std::string& stem);

// Removes what the plug-in stored in the settings of this system that a fresh settings
// folder does not isolate (the registry on Windows).
void forget_plugin_settings();

class PluginSession {
 public:
  // `aspi`: the SCSI layer the plug-in is to bind (ORTOLAN_ASPI); the built layer unless
  // given.
  explicit PluginSession(std::optional<std::string> aspi = std::nullopt);
  ~PluginSession();

  // Loads the built module; fails the test when it cannot.
  void load_module();
  // Attaches entry points linked into the test program, with the built resources.
  void attach(const host::EntryPoints& entry_points);
  void unload();

  // The settings file of the plug-in's registry key.
  std::string settings_file() const;

  // The language file's text of message `id`.
  std::string msg(int id) const;

  host::ScriptedFrontEnd ui;
  host::PluginHost host{ui};
  TempDir config;

 private:
  ScopedEnv config_home_;
  ScopedEnv aspi_;
};

}  // namespace test_support
