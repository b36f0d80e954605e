// The host's start-up record as the plug-in copies it: as many bytes as the record's first
// field says, never more than the plug-in's own copy holds, so that a host with a longer
// record is cut at the copy's end and a host with a shorter one leaves the services it did
// not give as missing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/plugin_state.h"
#include "shell/entry_points.h"
#include "tests/support/temp_dir.h"

namespace ortolan {
namespace {

const char* ORTOLAN_WINAPI no_text(intptr_t /*module_number*/, int /*id*/) { return ""; }

class StartupRecordTest : public ::testing::Test {
 protected:
  // Starts the plug-in with `record` (its size field already set) and returns its copy;
  // the plug-in is unloaded again.
  PluginStartupInfo start_with(const PluginStartupInfo* record) {
    SetStartupInfo(record);
    const PluginStartupInfo copy = plugin_state.host_info;
    ExitFAR();
    return copy;
  }

  test_support::TempDir dir;
  // Settings in a folder of their own; no SCSI layer, whose warning needs a host.
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", dir.path()};
  test_support::ScopedEnv aspi{"ORTOLAN_ASPI", dir.file("no-layer")};
};

TEST_F(StartupRecordTest, TheCopyTakesWhatTheRecordGivesUpToItsOwnSize) {
  // A longer record: the copy ends where its own size does.
  std::vector<unsigned char> longer(sizeof(PluginStartupInfo) + 64, 0xA5);
  PluginStartupInfo record{};
  record.StructSize = static_cast<int>(longer.size());
  record.ModuleNumber = 7;
  record.GetMsg = &no_text;
  std::memcpy(longer.data(), &record, sizeof record);
  PluginStartupInfo copy = start_with(reinterpret_cast<const PluginStartupInfo*>(longer.data()));
  EXPECT_EQ(std::memcmp(&copy, longer.data(), sizeof copy), 0);

  // A shorter record, ending before Control: the services behind its end are missing.
  std::memset(&record, 0x5A, sizeof record);
  record.StructSize = static_cast<int>(offsetof(PluginStartupInfo, Control));
  record.ModuleNumber = 9;
  record.GetMsg = &no_text;
  record.Message = nullptr;
  record.Dialog = nullptr;
  copy = start_with(&record);
  EXPECT_EQ(copy.ModuleNumber, 9);
  EXPECT_EQ(copy.GetMsg, &no_text);
  EXPECT_EQ(copy.Control, nullptr);
  EXPECT_EQ(copy.SaveScreen, nullptr);
  EXPECT_EQ(copy.Editor, nullptr);
}

}  // namespace
}  // namespace ortolan
