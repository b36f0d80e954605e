// The plug-in DLL as a Windows host meets it: the system loader loads it beside this
// program (with nothing but system DLLs to find) and every entry point resolves by its
// plain name.
#include <gtest/gtest.h>

#include <string>

#include "api/aspi.h"
#include "api/host_api.h"
#include "platform/library.h"
#include "shell/aspi_binding.h"

namespace {

TEST(WindowsModuleTest, LoaderFindsEveryEntryPointByItsPlainName) {
  const std::string folder = platform::module_directory(reinterpret_cast<const void*>(
      &platform::module_directory));
  ASSERT_FALSE(folder.empty());
  platform::Library* module = platform::library_open((folder + "/Ortolan.dll").c_str());
  ASSERT_NE(module, nullptr) << folder << "/Ortolan.dll did not load";
#define X(name) EXPECT_NE(platform::library_symbol(module, #name), nullptr) << #name;
  PLUGIN_ENTRY_POINT_NAMES
#undef X
  EXPECT_EQ(platform::library_symbol(module, "_SetStartupInfo@4"), nullptr);
  platform::library_close(module);
}

// With no ASPI library beside the plug-in, it binds the one the system's normal DLL search
// finds by its bare name: the system's WNASPI32.DLL on a real Windows; here the virtual
// recorders' library, which sits in this program's folder (searched first).
TEST(WindowsModuleTest, TheAspiLibraryIsFoundByTheNormalDllSearch) {
  platform::Library* layer = platform::library_open(ortolan::ASPI_LIBRARY_NAME);
  ASSERT_NE(layer, nullptr) << ortolan::ASPI_LIBRARY_NAME << " was not found";
  EXPECT_NE(platform::library_symbol(layer, ASPI_SUPPORT_INFO_NAME), nullptr);
  EXPECT_NE(platform::library_symbol(layer, ASPI_SEND_COMMAND_NAME), nullptr);
  platform::library_close(layer);
}

}  // namespace
