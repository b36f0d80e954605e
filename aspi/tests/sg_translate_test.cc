// The SG_IO path without a device: how a request becomes an sg_io_hdr, how its result
// becomes a request status and sense, when the device is taken exclusively, and what
// happens with devices that are missing or not SCSI generic devices.
#include "aspi/sg_translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/aspi.h"
#include "aspi/sg_device.h"
#include "aspi/tests/aspi_harness.h"

namespace aspi {
namespace {

TEST(SgHeader, CarriesCdbDataSenseAndDirection) {
  const uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0};
  uint8_t data[2048];
  uint8_t sense[kSgSenseBytes];
  const ScsiRequest read{cdb, sizeof cdb, Direction::kIn, data, sizeof data};
  sg_io_hdr_t header;
  build_sg_header(read, sense, 60000, &header);
  EXPECT_EQ(header.interface_id, 'S');
  EXPECT_EQ(header.cmdp, cdb);
  EXPECT_EQ(header.cmd_len, 10);
  EXPECT_EQ(header.dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(header.dxferp, data);
  EXPECT_EQ(header.dxfer_len, 2048u);
  EXPECT_EQ(header.sbp, sense);
  EXPECT_EQ(header.mx_sb_len, kSgSenseBytes);
  EXPECT_EQ(header.timeout, 60000u);

  const ScsiRequest write{cdb, 12, Direction::kOut, data, sizeof data};
  build_sg_header(write, sense, 1, &header);
  EXPECT_EQ(header.dxfer_direction, SG_DXFER_TO_DEV);

  const ScsiRequest none{cdb, 6, Direction::kOut, nullptr, 0};  // "out" without data: no transfer
  build_sg_header(none, sense, 1, &header);
  EXPECT_EQ(header.dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(header.dxferp, nullptr);
  EXPECT_EQ(header.dxfer_len, 0u);
}

TEST(SgHeader, APaddedCommandGoesWithItsOwnLength) {
  struct Case {
    uint8_t operation_code;
    size_t given, sent;
  };
  const Case cases[] = {
      {0x1B, 12, 6},    // START STOP UNIT padded to 12 bytes
      {0x00, 6, 6},     // TEST UNIT READY as it is
      {0x28, 12, 10},   // READ(10)
      {0x5B, 10, 10},   // CLOSE TRACK/SESSION
      {0xA1, 12, 12},   // BLANK
      {0x88, 16, 16},   // READ(16)
      {0x2A, 6, 6},     // shorter than its group: sent as given, nothing is made up
      {0xD8, 12, 12},   // a vendor's command: its length is the vendor's
  };
  for (const Case& c : cases) {
    uint8_t cdb[16] = {c.operation_code};
    uint8_t sense[kSgSenseBytes];
    const ScsiRequest request{cdb, c.given, Direction::kNone, nullptr, 0};
    sg_io_hdr_t header;
    build_sg_header(request, sense, 1, &header);
    EXPECT_EQ(header.cmd_len, c.sent) << std::hex << int{c.operation_code};
  }
}

struct ResultCase {
  const char* name;
  uint8_t status;
  uint16_t host_status;
  uint16_t driver_status;
  uint8_t sense_written;
  uint8_t aspi_status;
  uint8_t adapter_status;
  uint8_t target_status;
  size_t sense_kept;
};

class SgResults : public testing::TestWithParam<ResultCase> {};

TEST_P(SgResults, MapToTheRequestStatus) {
  const ResultCase& c = GetParam();
  sg_io_hdr_t header{};
  header.status = c.status;
  header.host_status = c.host_status;
  header.driver_status = c.driver_status;
  header.sb_len_wr = c.sense_written;
  uint8_t sense[kSgSenseBytes] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
  const ScsiOutcome outcome = sg_outcome(header, sense);
  EXPECT_EQ(outcome.aspi_status, c.aspi_status);
  EXPECT_EQ(outcome.adapter_status, c.adapter_status);
  EXPECT_EQ(outcome.target_status, c.target_status);
  ASSERT_EQ(outcome.sense.size(), c.sense_kept);
  if (c.sense_kept) {
    EXPECT_EQ(outcome.sense[12], 0x24);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgResults,
    testing::Values(ResultCase{"Good", 0x00, 0, 0, 0, ASPI_STATUS_DONE, 0, 0, 0},
                    ResultCase{"RecoveredErrorIsGood", 0x00, 0, 0x08, 18, ASPI_STATUS_DONE, 0, 0, 0},
                    ResultCase{"CheckCondition", 0x02, 0, 0x08, 18, ASPI_STATUS_ERROR, 0, 0x02, 18},
                    ResultCase{"SenseLongerThanAskedIsCut", 0x02, 0, 0x08, 200, ASPI_STATUS_ERROR, 0, 0x02,
                               kSgSenseBytes},
                    ResultCase{"Busy", 0x08, 0, 0, 0, ASPI_STATUS_ERROR, 0, 0x08, 0},
                    ResultCase{"ReservationConflict", 0x18, 0, 0, 0, ASPI_STATUS_ERROR, 0, 0x18, 0},
                    ResultCase{"NoTarget", 0x00, 0x01, 0, 0, ASPI_STATUS_ERROR, 0x11, 0, 0},
                    ResultCase{"AdapterTimeout", 0x00, 0x03, 0, 0, ASPI_STATUS_ERROR, 0x0B, 0, 0},
                    ResultCase{"OtherAdapterFailure", 0x00, 0x07, 0, 0, ASPI_STATUS_ERROR, 0x13, 0, 0},
                    ResultCase{"DriverTimeout", 0x00, 0, 0x06, 0, ASPI_STATUS_ERROR, 0x0B, 0, 0}),
    [](const testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

TEST(SgCallFailures, AGoneDeviceIsNoDeviceAndOtherErrorsAreTransportFailures) {
  EXPECT_EQ(sg_call_failed(ENODEV).aspi_status, ASPI_STATUS_NO_DEVICE);
  EXPECT_EQ(sg_call_failed(EBADF).aspi_status, ASPI_STATUS_NO_DEVICE);
  const ScsiOutcome other = sg_call_failed(ENOMEM);
  EXPECT_EQ(other.aspi_status, ASPI_STATUS_ERROR);
  EXPECT_EQ(other.adapter_status, 0x13);
}

TEST(SgTimeouts, BlankingAndClosingGetHoursOthersAMinute) {
  EXPECT_GE(sg_timeout_ms(0xA1), 3600u * 1000);
  EXPECT_GE(sg_timeout_ms(0x5B), 3600u * 1000);
  EXPECT_GE(sg_timeout_ms(0x2A), 60u * 1000);
  EXPECT_EQ(sg_timeout_ms(0x12), 60u * 1000);
}

TEST(SgExclusiveUse, StartsWithTheFirstCommandThatChangesTheDisc) {
  const uint8_t write[10] = {0x2A};
  const uint8_t blank[12] = {0xA1, 0x01};
  const uint8_t close_track[10] = {0x5B, 0, 0x01};
  const uint8_t close_session[10] = {0x5B, 0, 0x02};
  const uint8_t read[10] = {0x28};
  const uint8_t mode_select[10] = {0x55, 0x10};
  const uint8_t eject[6] = {0x1B, 0x01, 0, 0, 0x02, 0};
  const uint8_t load[6] = {0x1B, 0x01, 0, 0, 0x03, 0};
  EXPECT_TRUE(starts_exclusive_use(write));
  EXPECT_TRUE(starts_exclusive_use(blank));
  EXPECT_TRUE(starts_exclusive_use(close_track));
  EXPECT_FALSE(starts_exclusive_use(read));
  EXPECT_FALSE(starts_exclusive_use(mode_select));
  EXPECT_TRUE(ends_exclusive_use(close_session));
  EXPECT_TRUE(ends_exclusive_use(blank));
  EXPECT_TRUE(ends_exclusive_use(eject));
  EXPECT_FALSE(ends_exclusive_use(close_track));
  EXPECT_FALSE(ends_exclusive_use(load));
  EXPECT_FALSE(ends_exclusive_use(write));
  // A write or an erase holds the device from PREVENT to ALLOW, whatever it sends between.
  const uint8_t prevent[6] = {0x1E, 0, 0, 0, 0x01, 0};
  const uint8_t allow[6] = {0x1E, 0, 0, 0, 0x00, 0};
  EXPECT_TRUE(starts_exclusive_use(prevent));
  EXPECT_FALSE(ends_exclusive_use(prevent));
  EXPECT_TRUE(ends_exclusive_use(allow));
  EXPECT_FALSE(starts_exclusive_use(allow));
}

TEST(SgTranslation, AHeldDeviceAnswersInquiryWithWhatTheKernelKnowsOfIt) {
  const SysfsIdentity identity{5, "ORTOLAN", "VIRTUAL CD-RW RECORDER X", "1.0"};
  uint8_t reply[40];
  std::memset(reply, 0xEE, sizeof reply);
  inquiry_from_identity(identity, reply, sizeof reply);
  EXPECT_EQ(reply[0], 0x05);
  EXPECT_EQ(reply[1], 0x80);
  EXPECT_EQ(reply[4], 31);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply + 8), 28), "ORTOLAN VIRTUAL CD-RW RE1.0 ");
  EXPECT_EQ(reply[36], 0xEE) << "nothing past the standard reply";
  uint8_t short_reply[5] = {};
  inquiry_from_identity(identity, short_reply, sizeof short_reply);
  EXPECT_EQ(short_reply[0], 0x05);
  EXPECT_EQ(short_reply[4], 31);
}

TEST(SgDevices, AMissingDeviceOrAnotherKindOfFileIsRefused) {
  std::string error;
  EXPECT_FALSE(SgDevice::open("/dev/no-such-sg", &error));
  EXPECT_EQ(error, "cannot open /dev/no-such-sg: No such file or directory");
  EXPECT_FALSE(SgDevice::open("/dev/null", &error));
  EXPECT_EQ(error, "/dev/null is not a SCSI generic device");
}

TEST(SgDevices, AListedDeviceThatCannotBeUsedIsSkippedWithAReason) {
  aspi_test::LoadedLayer layer("sg:/dev/null;sg:/dev/no-such-sg");
  EXPECT_EQ(layer.stderr_text(),
            "libwnaspi32: ORTOLAN_DRIVES entry 'sg:/dev/null' skipped: /dev/null is not a SCSI generic device\n"
            "libwnaspi32: ORTOLAN_DRIVES entry 'sg:/dev/no-such-sg' skipped: cannot open /dev/no-such-sg: No "
            "such file or directory\n");
  EXPECT_EQ(layer.support_info(), 0xE800u);
}

TEST(SgDevices, WithoutOrtolanDrivesOnlyCdDevicesAreServed) {
  // Whatever this machine has: every device served must answer as a CD/DVD device.
  aspi_test::LoadedLayer layer(std::nullopt);
  EXPECT_EQ(layer.stderr_text(), "");
  AspiAdapterInquiry adapter{};
  adapter.command = ASPI_CMD_ADAPTER_INQUIRY;
  if (layer.send(&adapter) != ASPI_STATUS_DONE) {
    EXPECT_EQ(layer.support_info(), 0xE800u);
    return;
  }
  for (uint8_t target = 0; target < adapter.adapter_unique[3]; ++target) {
    EXPECT_EQ(aspi_test::run(layer, target, aspi_test::inquiry(), 36).data[0], 0x05);
  }
}

}  // namespace
}  // namespace aspi
