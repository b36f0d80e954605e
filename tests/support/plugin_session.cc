#include "tests/support/plugin_session.h"

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace test_support {

std::string bin_dir() { return ORTOLAN_BIN_DIR; }
std::string plugin_module_path() { return bin_dir() + "/" + ORTOLAN_MODULE_FILE; }
std::string aspi_library_path() { return bin_dir() + "/" + ORTOLAN_SCSI_LAYER_FILE; }
std::string module_path(const std::string& stem) {
  return bin_dir() + "/" + stem + ORTOLAN_MODULE_SUFFIX;
}

PluginSession::PluginSession(std::optional<std::string> aspi)
    : config_home_("XDG_CONFIG_HOME", config.path()),
      aspi_("ORTOLAN_ASPI", aspi ? *aspi : aspi_library_path()) {
  forget_plugin_settings();
}

PluginSession::~PluginSession() {
  unload();
  forget_plugin_settings();
  EXPECT_TRUE(host.protocol_errors().empty())
      << "host saw protocol errors, the first: " << host.protocol_errors().front();
  for (const std::string& problem : ui.unexpected()) ADD_FAILURE() << problem;
  EXPECT_EQ(ui.pending_answers(), 0u) << "answers queued but never asked for";
}

void PluginSession::load_module() {
  std::string error;
  ASSERT_TRUE(host.load_module(plugin_module_path(), &error)) << error;
}

void PluginSession::attach(const host::EntryPoints& entry_points) {
  std::string error;
  ASSERT_TRUE(host.attach(entry_points, bin_dir(), &error)) << error;
}

void PluginSession::unload() {
  if (host.loaded()) host.unload();
}

std::string PluginSession::settings_file() const {
  return platform::registry_key_file("Software\\Ortolan Plugin");
}

std::string PluginSession::msg(int id) const { return host.language().text(id); }

}  // namespace test_support
