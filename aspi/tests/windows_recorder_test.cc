// The virtual recorders as a Windows program meets them: completion through the Windows
// events a caller waits on, the disc kept to one process by its lock while others may read
// it, and the drives that exist on Linux only refused with the reason.
// platform/events.h comes before <windows.h>, whose macros share names with its constants.
#include "platform/events.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "aspi/tests/aspi_harness.h"
#include "platform/library.h"
#include "platform/win32/wide.h"
#include "tests/support/temp_dir.h"

namespace aspi_test {
namespace {

constexpr char kHeldDiscVariable[] = "ORTOLAN_TEST_HELD_DISC";

AspiExecuteScsi inquiry_request(uint8_t* buffer, uint32_t length) {
  AspiExecuteScsi request{};
  request.command = ASPI_CMD_EXECUTE_SCSI;
  request.flags = ASPI_FLAG_DATA_IN | ASPI_FLAG_EVENT_NOTIFY;
  request.data_length = length;
  request.data = buffer;
  request.sense_length = ASPI_SENSE_LENGTH;
  request.cdb_length = 6;
  const uint8_t cdb[6] = {0x12, 0, 0, 0, static_cast<uint8_t>(length), 0};
  std::memcpy(request.cdb, cdb, sizeof cdb);
  return request;
}

// The caller's side as the plug-in does it: an event of the platform layer in the request,
// waited on with a time-out. Both reset modes, since callers use either.
TEST(WindowsCompletion, TheCallersEventIsSetWhenTheRequestEnds) {
  test_support::TempDir dir;
  const LoadedLayer layer("virtual:cdr:" + dir.file("disc"));
  EXPECT_EQ(layer.support_info(), 0x0101u);
  for (const bool manual_reset : {true, false}) {
    SCOPED_TRACE(manual_reset ? "manual reset" : "auto reset");
    const platform::EventHandle event = platform::event_create(manual_reset, false);
    ASSERT_NE(event, platform::NO_EVENT);
    uint8_t answer[36] = {};
    AspiExecuteScsi request = inquiry_request(answer, sizeof answer);
    request.completion_event = event;
    EXPECT_EQ(layer.send(&request), ASPI_STATUS_DONE);
    EXPECT_EQ(platform::event_wait(event, 5000), platform::WAIT_SIGNALLED);
    EXPECT_EQ(request.status, ASPI_STATUS_DONE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer) + 16, 16), "VIRTUAL CD-R    ");

    // A request that fails sets it as well, its status and sense filled in first.
    platform::event_reset(event);
    request = inquiry_request(answer, sizeof answer);
    request.cdb[0] = 0x5D;  // SEND CUE SHEET: session at once, which the drive does not do
    request.cdb_length = 10;
    request.completion_event = event;
    layer.send(&request);
    EXPECT_EQ(platform::event_wait(event, 5000), platform::WAIT_SIGNALLED);
    EXPECT_EQ(request.status, ASPI_STATUS_ERROR);
    EXPECT_EQ(request.sense_area[2] & 0x0F, 0x05);
    platform::event_close(event);
  }
}

// Runs this program again with only `test` selected and ORTOLAN_TEST_HELD_DISC set to
// `disc`; returns its exit status (0: the test passed there).
DWORD run_in_another_process(const std::string& test, const std::string& disc) {
  const test_support::ScopedEnv held(kHeldDiscVariable, disc);
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                         platform::win32::to_wide(test.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 255;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// The other process's side: the disc that ORTOLAN_TEST_HELD_DISC names is held elsewhere,
// so its drive is there but busy, as a device another program holds, and the layer says why.
TEST(WindowsDiscLock, DISABLED_DiscHeldByAnotherProcess) {
  const std::string disc = platform::environment(kHeldDiscVariable);
  ASSERT_FALSE(disc.empty());
  const LoadedLayer layer("virtual:cdr:" + disc);
  EXPECT_NE(layer.stderr_text().find("disc file " + disc + " is in use by another drive or process"),
            std::string::npos)
      << layer.stderr_text();
  EXPECT_EQ(layer.support_info(), 0x0101u);
  EXPECT_EQ(run(layer, 0, test_unit_ready()).target_status, 0x08);
}

// The other process's side once the drive let go: the disc loads there with the 16 blocks
// committed at SYNCHRONIZE CACHE.
TEST(WindowsDiscLock, DISABLED_DiscFreeForAnotherProcess) {
  const std::string disc = platform::environment(kHeldDiscVariable);
  ASSERT_FALSE(disc.empty());
  const LoadedLayer layer("virtual:cdr:" + disc);
  EXPECT_EQ(layer.stderr_text(), "");
  const Result blocks = run(layer, 0, read10(0, 16), 16 * 2048);
  EXPECT_TRUE(completed(blocks));
  EXPECT_EQ(blocks.data, pattern_blocks(0, 16));
  EXPECT_TRUE(completed(run(layer, 0, read_track_information(1, 0xFF), 48)));
}

// While one process's drive holds a disc, another process is refused it, yet may still read
// the disc file (as an ISO reader would); once the drive lets go, the disc is free again
// and holds what was written.
TEST_F(RecorderTest, ADiscIsKeptToTheProcessWhoseDriveHoldsIt) {
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(synchronize_cache())));
  EXPECT_EQ(run_in_another_process("WindowsDiscLock.DISABLED_DiscHeldByAnotherProcess", disc_), 0u);
  const auto blocks = test_support::read_file(disc_);
  ASSERT_TRUE(blocks);
  EXPECT_EQ(std::vector<uint8_t>(blocks->begin(), blocks->end()), pattern_blocks(0, 16));

  unload();
  EXPECT_EQ(run_in_another_process("WindowsDiscLock.DISABLED_DiscFreeForAnotherProcess", disc_), 0u);
}

// SCSI generic devices are a Linux matter: an "sg:" entry is skipped with the reason, and
// the drives after it move up one target.
TEST(WindowsDriveList, ScsiGenericEntriesAreRefusedWithTheReason) {
  test_support::TempDir dir;
  const LoadedLayer layer("sg:/dev/sg0;virtual:cdrw:" + dir.file("disc"));
  EXPECT_EQ(layer.stderr_text(),
            "libwnaspi32: ORTOLAN_DRIVES entry 'sg:/dev/sg0' skipped: SCSI generic devices exist on Linux only; "
            "this library serves virtual:cdr:PATH, virtual:cdrw:PATH and virtual:disk:PATH drives here\n");
  EXPECT_EQ(layer.support_info(), 0x0101u);
  const Result answer = run(layer, 0, inquiry(), 36);
  ASSERT_TRUE(completed(answer));
  EXPECT_EQ(std::string(answer.data.begin() + 16, answer.data.begin() + 32), "VIRTUAL CD-RW   ");
}

}  // namespace
}  // namespace aspi_test
