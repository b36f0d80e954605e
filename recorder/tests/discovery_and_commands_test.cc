// Drive discovery and the command templates, with the plug-in linked into the test and the
// real SCSI layer (virtual recorders) loaded at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/plugin_state.h"
#include "platform/events.h"
#include "platform/library.h"
#include "platform/memory.h"
#include "recorder/drive_table.h"
#include "recorder/scsi_command.h"
#include "shell/aspi_binding.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"

namespace ortolan {
namespace {

using test_support::PluginSession;

// Starts the plug-in with the virtual drives `drives` (ORTOLAN_DRIVES).
class DriveTest : public ::testing::Test {
 protected:
  void start(const std::string& drives) {
    drives_env_.emplace("ORTOLAN_DRIVES", drives);
    session_.emplace();
    session_->attach(test_support::in_process_entry_points());
  }

  std::string disc(const std::string& name) { return discs_.file(name); }

  test_support::TempDir discs_;
  std::optional<test_support::ScopedEnv> drives_env_;
  std::optional<PluginSession> session_;
};

TEST_F(DriveTest, NoDrivesMeansAnEmptyTable) {
  start("");
  EXPECT_EQ(drive_table.drive_count, 0);
  EXPECT_EQ(discover_drives(), 0);  // "no adapters" is a usable answer
}

TEST_F(DriveTest, ListsCdRecordersAndSkipsOtherDevices) {
  start("virtual:cdr:" + disc("a") + ";virtual:disk:" + disc("d") + ";virtual:cdrw:" + disc("b"));
  ASSERT_EQ(drive_table.drive_count, 2);
  EXPECT_EQ(drive_table.entries[0].ha_id, 0);
  EXPECT_EQ(drive_table.entries[0].target_id, 0);
  EXPECT_EQ(drive_table.entries[1].target_id, 2);  // the disk at target 1 was skipped
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::strlen(drive_table.entries[i].ident), 28u) << drive_table.entries[i].ident;
  }
}

TEST_F(DriveTest, AtMostFourDrives) {
  std::string drives;
  for (int i = 0; i < 6; ++i) drives += "virtual:cdrw:" + disc("d" + std::to_string(i)) + ";";
  start(drives);
  ASSERT_EQ(drive_table.drive_count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(drive_table.entries[i].target_id, i);
}

TEST_F(DriveTest, UnusableLayerLeavesTheTableEmpty) {
  start("virtual:cdr:" + disc("a"));
  ASSERT_EQ(drive_table.drive_count, 1);
  clear_drive_table();
  plugin_state.aspi_support_info = &support_info_stub;
  plugin_state.aspi_send_command = &send_command_stub;
  EXPECT_EQ(discover_drives(), 17);
  EXPECT_EQ(drive_table.drive_count, 0);
}

TEST(DiscoveryTest, AdaptersWithoutTargetsAreNotScanned) {
  PluginSession session(test_support::bin_dir() + "/aspi_two_adapters.so");
  session.attach(test_support::in_process_entry_points());
  ASSERT_EQ(drive_table.drive_count, 1);
  EXPECT_EQ(drive_table.entries[0].ha_id, 1);
  EXPECT_EQ(drive_table.entries[0].target_id, 0);
  // Padding zeros in the inquiry data are shown as blanks: always 28 characters.
  EXPECT_STREQ(drive_table.entries[0].ident, "PADDED  Recorder            ");
  auto scanned = reinterpret_cast<int (*)(int)>(
      platform::library_symbol(plugin_state.aspi_library, "ScannedTargets"));
  ASSERT_NE(scanned, nullptr);
  EXPECT_EQ(scanned(0), 0);
  EXPECT_EQ(scanned(1), 2);  // TEST UNIT READY and INQUIRY
}

// Every template goes through the real layer to a virtual CD-RW and is accepted: lengths,
// directions and data sizes agree with what the drive expects.
TEST_F(DriveTest, TemplatesAreAcceptedByARecorder) {
  start("virtual:cdrw:" + disc("rw"));
  ASSERT_EQ(drive_table.drive_count, 1);
  const DriveEntry& drive = drive_table.entries[0];
  const platform::EventHandle event = platform::event_create(true, false);
  constexpr size_t BUFFER = 32 * 1024;
  auto* data = static_cast<uint8_t*>(platform::page_alloc(BUFFER));
  AspiExecuteScsi request;
  auto send = [&](ScsiCommand command, uint32_t length) {
    const uint8_t status = send_and_wait(drive, command, length ? data : nullptr, length,
                                         event, &request);
    EXPECT_EQ(request.cdb_length, command.cdb_length);
    return status;
  };
  auto ok = [&](const char* what, ScsiCommand command, uint32_t length) {
    EXPECT_EQ(send(command, length), ASPI_STATUS_DONE)
        << what << " sense " << std::hex << pack_sense(request);
  };

  ok("TEST UNIT READY", TEST_UNIT_READY, 0);
  ok("INQUIRY", INQUIRY, INQUIRY_LENGTH);
  ok("PREVENT", PREVENT_REMOVAL, 0);
  ok("READ DISC INFORMATION", READ_DISC_INFORMATION, DISC_INFORMATION_LENGTH);
  EXPECT_EQ(data[2] & 0x03, 0);  // blank
  ok("READ TRACK INFORMATION", READ_TRACK_INFORMATION, TRACK_INFORMATION_LENGTH);
  const uint32_t next_writable =
      uint32_t{data[12]} << 24 | uint32_t{data[13]} << 16 | uint32_t{data[14]} << 8 | data[15];
  ok("SET CD SPEED", SET_CD_SPEED, 0);
  build_write_params_page({false, true, false, true}, data);
  ok("MODE SELECT", MODE_SELECT_10, WRITE_PARAMS_LENGTH);
  ok("READ BUFFER CAPACITY", READ_BUFFER_CAPACITY, BUFFER_CAPACITY_LENGTH);
  ScsiCommand write = WRITE_10;
  patch_big_endian(write, 2, 4, next_writable);
  patch_big_endian(write, 7, 2, 16);
  std::memset(data, 0x5A, 16 * 2048);
  ok("WRITE(10)", write, 16 * 2048);
  ScsiCommand sync = SYNCHRONIZE_CACHE;
  patch_big_endian(sync, 2, 4, next_writable);
  ok("SYNCHRONIZE CACHE", sync, 0);
  ScsiCommand close_track = CLOSE_TRACK;
  patch_big_endian(close_track, 4, 2, 1);
  ok("CLOSE TRACK", close_track, 0);
  ok("CLOSE SESSION", CLOSE_SESSION, 0);
  ScsiCommand read = READ_10;
  patch_big_endian(read, 2, 4, next_writable + 3);
  ok("READ(10)", read, 2048);
  EXPECT_EQ(data[0], 0x5A);
  ok("READ TOC", READ_TOC_SESSIONS, TOC_SESSIONS_LENGTH);
  ok("BLANK minimal", BLANK_MINIMAL, 0);
  ok("ALLOW", ALLOW_REMOVAL, 0);

  // A failure: READ of a block never written, on the blanked disc. Its sense is packed.
  ScsiCommand unwritten = READ_10;
  patch_big_endian(unwritten, 2, 4, 1000);
  EXPECT_NE(send(unwritten, 2048), ASPI_STATUS_DONE);
  EXPECT_EQ(pack_sense(request) >> 16, request.sense_area[2]);
  EXPECT_NE(pack_sense(request), 0);
  ok("START STOP UNIT", START_STOP_UNIT, 0);

  platform::page_free(data, BUFFER);
  platform::event_close(event);
}

TEST(PackSenseTest, BytesTwoTwelveAndThirteen) {
  AspiExecuteScsi request{};
  EXPECT_EQ(pack_sense(request), 0);  // failed before reaching the device: no sense
  request.sense_area[0] = 0x70;
  request.sense_area[2] = 0x02;
  request.sense_area[12] = 0x04;
  request.sense_area[13] = 0x08;
  EXPECT_EQ(pack_sense(request), LONG_WRITE_IN_PROGRESS);
  request.sense_area[2] = 0x42;  // end-of-medium flag with the same key
  EXPECT_EQ(pack_sense(request), 0x420408);
  EXPECT_NE(pack_sense(request), LONG_WRITE_IN_PROGRESS);
}

TEST(WriteParamsPageTest, OptionsSetTheirBits) {
  const struct {
    WriteParameters options;
    uint8_t byte2, byte3, byte4, byte8;
  } cases[] = {
      {{false, false, false, false}, 0x01, 0xC4, 0x08, 0x00},
      {{true, true, true, true}, 0x51, 0x04, 0x0A, 0x20},
      {{false, true, false, true}, 0x41, 0xC4, 0x0A, 0x20},
  };
  for (const auto& c : cases) {
    uint8_t page[WRITE_PARAMS_LENGTH];
    std::memset(page, 0xEE, sizeof page);
    build_write_params_page(c.options, page);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(page[i], 0) << "header byte " << i;
    EXPECT_EQ(page[8], 0x05);
    EXPECT_EQ(page[9], 0x32);
    EXPECT_EQ(page[10], c.byte2);
    EXPECT_EQ(page[11], c.byte3);
    EXPECT_EQ(page[12], c.byte4);
    EXPECT_EQ(page[16], c.byte8);
    for (int i = 17; i < 60; ++i) EXPECT_EQ(page[i], 0) << "byte " << i;
  }
}

}  // namespace
}  // namespace ortolan
