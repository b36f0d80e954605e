// The plug-in module and the SCSI layer export exactly their entry points and nothing else
// of ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/support/plugin_session.h"

namespace {

// Names of the symbols a shared object defines in its dynamic table.
std::set<std::string> defined_dynamic_symbols(const std::string& path) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64], kind[8], name[400];
    if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(ModuleExportsTest, PluginExportsExactlyItsEntryPoints) {
  const std::set<std::string> expected = {
      "SetStartupInfo", "GetPluginInfo", "OpenPlugin",        "ClosePlugin",
      "Configure",      "ExitFAR",       "GetFindData",       "FreeFindData",
      "SetDirectory",   "GetOpenPluginInfo", "MakeDirectory", "PutFiles",
      "DeleteFiles",    "ProcessKey"};
  std::set<std::string> exported = defined_dynamic_symbols(test_support::plugin_module_path());
  // Sanitizer builds add their runtime's own hooks; they are not ours.
  std::erase_if(exported, [](const std::string& name) { return name.rfind("__", 0) == 0; });
  EXPECT_EQ(exported, expected);
}

TEST(ModuleExportsTest, ScsiLayerExportsItsTwoEntryPoints) {
  std::set<std::string> exported = defined_dynamic_symbols(test_support::aspi_library_path());
  std::erase_if(exported, [](const std::string& name) { return name.rfind("__", 0) == 0; });
  EXPECT_EQ(exported, (std::set<std::string>{"GetASPI32SupportInfo", "SendASPI32Command"}));
}

}  // namespace
