// The recorder's device during a burn on Windows (run under wine64): the burn holds
// \\.\CdRomN of its drive, shared with nobody, from its start to the end of its clean-up,
// and burns all the same when that device cannot be had. The device here is a named pipe
// put at that name by a symbolic link in the object namespace, as the system links a real
// drive's name to its device: a pipe of one instance takes one client, so while the burn
// holds it no other program gets in, and the pipe's end shows whether the burn has let go.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/status.h"
#include "platform/device.h"
#include "recorder/drive_table.h"
#include "recorder/transfer_ring.h"
#include "recorder/write_engine.h"
#include "shell/aspi_binding.h"
#include "tests/support/temp_dir.h"

// After the plug-in's headers: windows.h defines some of their names as macros.
#include <windows.h>
#include <winternl.h>

extern "C" NTSTATUS NTAPI NtCreateSymbolicLinkObject(PHANDLE link, ACCESS_MASK access,
                                                     POBJECT_ATTRIBUTES attributes,
                                                     PUNICODE_STRING target);

namespace ortolan {
namespace {

constexpr uint32_t SECTOR = 2048;
constexpr uint32_t IMAGE_SECTORS = 40;
constexpr ACCESS_MASK LINK_ALL_ACCESS = 0xF0001;

// What a device's pipe shows of the program at its other end.
enum class Holder { NEVER, HOLDING, LET_GO };

const char* holder_name(Holder holder) {
  switch (holder) {
    case Holder::NEVER: return "never opened";
    case Holder::HOLDING: return "held";
    case Holder::LET_GO: return "let go";
  }
  return "?";
}

// \\.\CdRomN standing for a drive: a pipe of one instance, linked at the device's name.
class StandInDevice {
 public:
  explicit StandInDevice(int number) : name_(platform::cd_device_name(number)) {
    const std::wstring pipe =
        L"ortolan-test-cdrom" + std::to_wstring(number) + L"-" +
        std::to_wstring(GetCurrentProcessId());
    pipe_ = CreateNamedPipeW((L"\\\\.\\pipe\\" + pipe).c_str(), PIPE_ACCESS_DUPLEX,
                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr);
    const std::wstring link_name = L"\\??\\CdRom" + std::to_wstring(number);
    const std::wstring target = L"\\Device\\NamedPipe\\" + pipe;
    UNICODE_STRING link_string;
    UNICODE_STRING target_string;
    RtlInitUnicodeString(&link_string, link_name.c_str());
    RtlInitUnicodeString(&target_string, target.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &link_string, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    linked_ = NtCreateSymbolicLinkObject(&link_, LINK_ALL_ACCESS, &attributes, &target_string);
  }
  ~StandInDevice() {
    if (other_ != INVALID_HANDLE_VALUE) CloseHandle(other_);
    if (link_ != nullptr) CloseHandle(link_);
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  }
  StandInDevice(const StandInDevice&) = delete;
  StandInDevice& operator=(const StandInDevice&) = delete;

  bool ready() const { return pipe_ != INVALID_HANDLE_VALUE && linked_ == 0; }
  const std::string& name() const { return name_; }

  Holder holder() const {
    DWORD available = 0;
    if (PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return Holder::HOLDING;
    return GetLastError() == ERROR_BROKEN_PIPE ? Holder::LET_GO : Holder::NEVER;
  }

  // Another program's attempt to open the device as the burn does: true when it got it (it
  // then keeps it until this stand-in ends).
  bool taken_by_another() {
    other_ = CreateFileW(std::wstring(name_.begin(), name_.end()).c_str(),
                         GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return other_ != INVALID_HANDLE_VALUE;
  }

 private:
  std::string name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE link_ = nullptr;
  NTSTATUS linked_ = -1;
  HANDLE other_ = INVALID_HANDLE_VALUE;
};

int32_t forty_sectors(WriteJob /*job*/) {
  const std::string sector(SECTOR, 'i');
  int32_t status = STATUS_OK;
  for (uint32_t s = 0; s < IMAGE_SECTORS && status == STATUS_OK; ++s) {
    if (ring_put(sector.data(), sector.size()) != 0) status = STATUS_WRITE_FAILED;
  }
  signal_producer_finished();
  return status;
}

// What the devices showed when the burn reported its first event, and whether another
// program could open the burning drive's device then.
struct DuringBurn {
  bool seen = false;
  std::vector<Holder> holders;
  bool another_got_it = false;
};
std::vector<StandInDevice*> devices;
int burning_device = 0;
DuringBurn during;

int look_at_devices(const EngineEvent& /*event*/) {
  if (during.seen || devices.empty()) return 1;
  during.seen = true;
  for (StandInDevice* device : devices) during.holders.push_back(device->holder());
  during.another_got_it = devices[burning_device]->taken_by_another();
  return 1;
}

class RecorderDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_progress_hook(nullptr);
    release_aspi();
    clear_drive_table();
    devices.clear();
  }

  // Two virtual recorders with blank discs; `options` go to both.
  void start(const std::string& options = "") {
    ++starts_;
    env_.emplace("ORTOLAN_DRIVES", "virtual:cdr:" + disc(0) + options + ";virtual:cdr:" +
                                       disc(1) + options);
    ASSERT_TRUE(bind_aspi());
    discover_drives();
    ASSERT_EQ(drive_table.drive_count, 2);
  }

  int32_t burn(int drive) {
    during = DuringBurn{};
    burning_device = drive;
    set_progress_hook(&look_at_devices);
    WriteJob job;
    job.drive_index = drive;
    job.track_number = 1;
    job.buf_size = 0;  // the smallest ring
    job.auto_eject = 0;
    return run_write_job(job, &forty_sectors);
  }

  std::string disc(int drive) const {
    return dir_.file("disc" + std::to_string(drive) + "-" + std::to_string(starts_));
  }

  test_support::TempDir dir_;
  std::optional<test_support::ScopedEnv> env_;
  int starts_ = 0;
};

// The burn holds its own drive's device, and only that one, while it writes: no other
// program can open it then. Once the burn is over, successful or failed, it has let go.
TEST_F(RecorderDeviceTest, TheBurningDrivesDeviceIsHeldUntilTheEnd) {
  const struct {
    const char* name;
    int drive;
    std::string options;
    int32_t status;
  } cases[] = {
      {"drive 0", 0, "", STATUS_OK},
      {"drive 1", 1, "", STATUS_OK},
      {"a WRITE fails", 1, ",fail=write@16", STATUS_WRITE_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInDevice cdrom0(0);
    StandInDevice cdrom1(1);
    ASSERT_TRUE(cdrom0.ready() && cdrom1.ready()) << "the stand-in devices could not be made";
    devices = {&cdrom0, &cdrom1};
    start(c.options);
    EXPECT_EQ(burn(c.drive), c.status);
    ASSERT_TRUE(during.seen);
    for (int number = 0; number < 2; ++number) {
      const Holder expected = number == c.drive ? Holder::HOLDING : Holder::NEVER;
      EXPECT_STREQ(holder_name(during.holders[number]), holder_name(expected)) << number;
    }
    EXPECT_FALSE(during.another_got_it);
    EXPECT_STREQ(holder_name(devices[c.drive]->holder()), holder_name(Holder::LET_GO));
    TearDown();
  }
}

// A device that cannot be had does not stop the burn: another program holds it, or the
// system has no device of that name (as for a drive its CD numbering counts otherwise).
TEST_F(RecorderDeviceTest, ABurnGoesOnWithoutTheDevice) {
  for (const bool device_exists : {true, false}) {
    SCOPED_TRACE(device_exists ? "held by another program" : "no such device");
    std::optional<StandInDevice> cdrom0;
    if (device_exists) {
      cdrom0.emplace(0);
      ASSERT_TRUE(cdrom0->ready());
      ASSERT_TRUE(cdrom0->taken_by_another());
    } else {
      ASSERT_EQ(platform::device_hold(platform::cd_device_name(0)), nullptr);
    }
    start();
    EXPECT_EQ(burn(0), STATUS_OK);
    const auto written = test_support::read_file(disc(0));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->substr(0, IMAGE_SECTORS * SECTOR), std::string(IMAGE_SECTORS * SECTOR, 'i'));
    TearDown();
  }
}

}  // namespace
}  // namespace ortolan
