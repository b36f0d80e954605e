// Where the plug-in looks for the SCSI layer: the library ORTOLAN_ASPI names, else the one
// beside the plug-in module, else the bare name for the system's own search (on Windows
// the normal DLL search, which finds the system's WNASPI32.DLL).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "shell/aspi_binding.h"
#include "tests/support/temp_dir.h"

namespace ortolan {
namespace {

TEST(AspiLibraryPath, TheNamedLibraryThenTheOneBesideThePluginThenTheSystemsSearch) {
  test_support::TempDir dir;
  const std::string with_library = dir.file("with");
  const std::string without_library = dir.file("without");
  ASSERT_TRUE(platform::make_directories(with_library.c_str(), 0700));
  ASSERT_TRUE(platform::make_directories(without_library.c_str(), 0700));
  const std::string beside = with_library + "/" + ASPI_LIBRARY_NAME;
  ASSERT_TRUE(test_support::write_file(beside, ""));

  const struct {
    const char* name;
    std::optional<std::string> named;  // ORTOLAN_ASPI
    std::string module_folder;
    std::string expected;
  } cases[] = {
      {"beside the plug-in", std::nullopt, with_library, beside},
      {"none beside", std::nullopt, without_library, ASPI_LIBRARY_NAME},
      {"folder unknown", std::nullopt, "", ASPI_LIBRARY_NAME},
      {"named, although one is beside", dir.file("other/layer"), with_library, dir.file("other/layer")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::ScopedEnv named("ORTOLAN_ASPI", c.named);
    EXPECT_EQ(aspi_library_path(c.module_folder), c.expected);
  }
}

}  // namespace
}  // namespace ortolan
