#include "platform/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string real_path(const char* path) {
  char* resolved = realpath(path, nullptr);
  std::string result = resolved != nullptr ? resolved : "";
  free(resolved);
  return result;
}

TEST(Library, LoadsALibraryAndFindsItsSymbols) {
  Library* libm = library_open("libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(library_symbol(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library_symbol(libm, "no_such_symbol_anywhere"), nullptr);
  library_close(libm);
}

TEST(Library, MissingOrBrokenLibrariesGiveNull) {
  test_support::TempDir dir;
  ASSERT_TRUE(test_support::write_file(dir.file("fake.so"), "not an ELF file"));
  EXPECT_EQ(library_open(dir.file("missing.so").c_str()), nullptr);
  EXPECT_EQ(library_open(dir.file("fake.so").c_str()), nullptr);
  EXPECT_EQ(library_open(""), nullptr);
  EXPECT_EQ(library_open(nullptr), nullptr);
  EXPECT_EQ(library_symbol(nullptr, "cos"), nullptr);
  library_close(nullptr);
}

TEST(Library, ModuleDirectoryOfTheMainProgramIsItsRealFolder) {
  const std::string expected = folder_of(real_path("/proc/self/exe"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(module_directory(reinterpret_cast<const void*>(&folder_of)), expected);
}

TEST(Library, ModuleDirectoryOfASharedLibraryIsWhereItWasLoadedFrom) {
  Library* libm = library_open("libm.so.6");
  ASSERT_NE(libm, nullptr);
  const void* cosine = library_symbol(libm, "cos");
  Dl_info info{};
  ASSERT_NE(dladdr(cosine, &info), 0);
  const std::string expected = folder_of(real_path(info.dli_fname));
  EXPECT_EQ(module_directory(cosine), expected);
  EXPECT_NE(expected, folder_of(real_path("/proc/self/exe")));
  library_close(libm);
}

TEST(Library, ModuleDirectoryOfNoModuleIsEmpty) {
  EXPECT_EQ(module_directory(nullptr), "");
  int on_the_stack = 0;
  EXPECT_EQ(module_directory(&on_the_stack), "");
}

TEST(Library, EnvironmentTellsUnsetFromEmpty) {
  for (const auto& value : {std::optional<std::string>(), std::optional<std::string>(""),
                            std::optional<std::string>("/opt/aspi/libwnaspi32.so")}) {
    test_support::ScopedEnv env("ORTOLAN_LIBRARY_TEST", value);
    bool is_set = !value.has_value();  // the opposite of the expected answer
    EXPECT_EQ(environment("ORTOLAN_LIBRARY_TEST", &is_set), value.value_or(""));
    EXPECT_EQ(is_set, value.has_value());
  }
  EXPECT_EQ(environment("ORTOLAN_LIBRARY_TEST"), "");
}

}  // namespace
}  // namespace platform
