// The layer's entry points at the request-block level: support information, the adapter
// inquiry, how drives map to targets, malformed request blocks, and completion events.
#include <gtest/gtest.h>

#include <cstring>

#include "aspi/tests/aspi_harness.h"
#include "aspi/tests/harness_system.h"

namespace aspi_test {
namespace {

class RequestBlocks : public testing::Test {
 protected:
  void SetUp() override {
    layer_ = std::make_unique<LoadedLayer>("virtual:cdr:" + dir_.file("a") + ";virtual:disk:x;virtual:cdrw:" +
                                           dir_.file("b"));
  }
  // A well-formed INQUIRY request for target 0, which each case then spoils.
  AspiExecuteScsi inquiry_request() {
    AspiExecuteScsi request{};
    request.command = ASPI_CMD_EXECUTE_SCSI;
    request.flags = ASPI_FLAG_DATA_IN | ASPI_FLAG_EVENT_NOTIFY;
    request.data_length = sizeof buffer_;
    request.data = buffer_;
    request.sense_length = ASPI_SENSE_LENGTH;
    request.cdb_length = 6;
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    std::memcpy(request.cdb, cdb, sizeof cdb);
    return request;
  }
  // Sends `request` with a fresh event; returns how often the event was signalled.
  uint64_t send_counting_signals(AspiExecuteScsi* request) {
    CompletionEvent event;
    request->completion_event = event.handle();
    const uint32_t returned = layer_->send(request);
    EXPECT_EQ(returned, request->status);
    return event.take_signals();
  }

  test_support::TempDir dir_;
  std::unique_ptr<LoadedLayer> layer_;
  uint8_t buffer_[36] = {};
};

TEST_F(RequestBlocks, OneAdapterWithATargetPerDrive) {
  EXPECT_EQ(layer_->support_info(), 0x0101u);
  AspiAdapterInquiry inquiry{};
  inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
  EXPECT_EQ(layer_->send(&inquiry), ASPI_STATUS_DONE);
  EXPECT_EQ(inquiry.status, ASPI_STATUS_DONE);
  EXPECT_EQ(inquiry.adapter_count, 1);
  EXPECT_EQ(inquiry.adapter_unique[3], 3);
  EXPECT_EQ(inquiry.host_target_id, 3);
  EXPECT_EQ(std::string(inquiry.manager_id, 16), "ORTOLAN ASPI    ");

  inquiry.adapter = 1;
  EXPECT_EQ(layer_->send(&inquiry), ASPI_STATUS_INVALID_ADAPTER);
}

TEST_F(RequestBlocks, TargetsFollowTheOrderOfTheList) {
  const auto answer = [&](uint8_t target) { return run(*layer_, target, inquiry(), 36).data; };
  const auto product = [](const std::vector<uint8_t>& data) { return std::string(data.begin() + 16, data.begin() + 32); };
  EXPECT_EQ(product(answer(0)), "VIRTUAL CD-R    ");
  EXPECT_EQ(answer(1)[0], 0x00);
  EXPECT_EQ(product(answer(2)), "VIRTUAL CD-RW   ");
}

struct BadRequest {
  const char* name;
  void (*spoil)(AspiExecuteScsi*);
  uint8_t status;
  uint8_t adapter_status;
};

class BadRequests : public RequestBlocks, public testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequests, EndWithAFailureStatusAndTheirEventSignalled) {
  AspiExecuteScsi request = inquiry_request();
  GetParam().spoil(&request);
  request.sense_area[0] = 0xEE;  // stale sense from an earlier use of the block
  EXPECT_EQ(send_counting_signals(&request), 1u);
  EXPECT_EQ(request.status, GetParam().status);
  EXPECT_EQ(request.adapter_status, GetParam().adapter_status);
  EXPECT_EQ(request.target_status, 0);
  if (request.sense_length <= ASPI_SENSE_AREA_SIZE) {
    EXPECT_EQ(request.sense_area[0], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BadRequests,
    testing::Values(
        BadRequest{"UnknownAdapter", [](AspiExecuteScsi* r) { r->adapter = 1; }, ASPI_STATUS_INVALID_ADAPTER, 0},
        BadRequest{"UnknownTarget", [](AspiExecuteScsi* r) { r->target = 3; }, ASPI_STATUS_NO_DEVICE, 0},
        BadRequest{"OtherLun", [](AspiExecuteScsi* r) { r->lun = 1; }, ASPI_STATUS_NO_DEVICE, 0},
        BadRequest{"NoCdb", [](AspiExecuteScsi* r) { r->cdb_length = 0; }, ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"CdbOver16", [](AspiExecuteScsi* r) { r->cdb_length = 17; }, ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"CdbShorterThanItsGroup", [](AspiExecuteScsi* r) {
                     r->cdb[0] = 0x51;  // a 10-byte command in 6 bytes
                   },
                   ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"SenseLengthOver16", [](AspiExecuteScsi* r) { r->sense_length = 17; },
                   ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"NullDataWithALength", [](AspiExecuteScsi* r) { r->data = nullptr; },
                   ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"BothDirections", [](AspiExecuteScsi* r) { r->flags |= ASPI_FLAG_DATA_OUT; },
                   ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"DataWithoutADirection", [](AspiExecuteScsi* r) { r->flags = ASPI_FLAG_EVENT_NOTIFY; },
                   ASPI_STATUS_INVALID_COMMAND, 0},
        BadRequest{"ShorterThanTheAllocationLength", [](AspiExecuteScsi* r) { r->data_length = 35; },
                   ASPI_STATUS_ERROR, 0x12},
        BadRequest{"LongerThanTheAllocationLength", [](AspiExecuteScsi* r) { r->cdb[4] = 20; },
                   ASPI_STATUS_ERROR, 0x12},
        BadRequest{"WrongDirection", [](AspiExecuteScsi* r) {
                     r->flags = ASPI_FLAG_DATA_OUT | ASPI_FLAG_EVENT_NOTIFY;
                   },
                   ASPI_STATUS_ERROR, 0x12},
        BadRequest{"DataForACommandWithout", [](AspiExecuteScsi* r) { r->cdb[0] = 0x00; },
                   ASPI_STATUS_ERROR, 0x12},
        BadRequest{"WriteOfPartOfABlock", [](AspiExecuteScsi* r) {
                     const uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
                     std::memcpy(r->cdb, cdb, sizeof cdb);
                     r->cdb_length = 10;
                     r->flags = ASPI_FLAG_DATA_OUT | ASPI_FLAG_EVENT_NOTIFY;
                   },
                   ASPI_STATUS_ERROR, 0x12}),
    [](const testing::TestParamInfo<BadRequest>& info) { return info.param.name; });

TEST_F(RequestBlocks, AStartStopUnitInTwelveBytesIsAccepted) {
  EXPECT_TRUE(completed(run(*layer_, 0, start_stop_unit(false, true))));
}

TEST_F(RequestBlocks, EventsAreSignalledOnlyWhenAskedFor) {
  AspiExecuteScsi request = inquiry_request();
  request.flags = ASPI_FLAG_DATA_IN;
  EXPECT_EQ(send_counting_signals(&request), 0u);
  EXPECT_EQ(request.status, ASPI_STATUS_DONE);
}

TEST_F(RequestBlocks, AnEventThatIsNotAnEventIsLeftAlone) {
  {
    const OpenFileHandle file(dir_.file("not-an-event"));
    ASSERT_TRUE(file.is_open());
    AspiExecuteScsi request = inquiry_request();
    request.completion_event = file.handle();
    layer_->send(&request);
    EXPECT_EQ(request.status, ASPI_STATUS_DONE);
    EXPECT_EQ(file.size(), 0u);
  }
  AspiExecuteScsi request = inquiry_request();
  request.completion_event = -1;
  layer_->send(&request);
  EXPECT_EQ(request.status, ASPI_STATUS_DONE);
}

TEST_F(RequestBlocks, UnknownRequestKindsAndNullAreInvalid) {
  uint8_t block[64] = {0x05};
  EXPECT_EQ(layer_->send(block), ASPI_STATUS_INVALID_COMMAND);
  EXPECT_EQ(block[1], ASPI_STATUS_INVALID_COMMAND);
  EXPECT_EQ(layer_->send(nullptr), ASPI_STATUS_INVALID_COMMAND);
}

TEST_F(RequestBlocks, ACheckConditionFillsOnlyTheSenseAskedFor) {
  AspiExecuteScsi request = inquiry_request();
  request.cdb[0] = 0x5A;  // not supported
  request.cdb_length = 10;
  request.cdb[4] = 0;
  request.data_length = 0;
  request.data = nullptr;
  request.flags = ASPI_FLAG_EVENT_NOTIFY;
  request.sense_length = 8;
  std::memset(request.sense_area, 0xEE, sizeof request.sense_area);
  EXPECT_EQ(send_counting_signals(&request), 1u);
  EXPECT_EQ(request.status, ASPI_STATUS_ERROR);
  EXPECT_EQ(request.target_status, 0x02);
  EXPECT_EQ(request.sense_area[0], 0x70);
  EXPECT_EQ(request.sense_area[2], 0x05);
  EXPECT_EQ(request.sense_area[7], 10);
  EXPECT_EQ(request.sense_area[8], 0xEE);  // beyond the sense length: untouched
}

TEST(NoDrives, MeansNoAdaptersAndEveryRequestFails) {
  LoadedLayer layer(std::string(""));
  EXPECT_EQ(layer.support_info(), 0xE800u);
  AspiAdapterInquiry inquiry{};
  inquiry.command = ASPI_CMD_ADAPTER_INQUIRY;
  EXPECT_EQ(layer.send(&inquiry), ASPI_STATUS_INVALID_ADAPTER);
  const Result result = run(layer, 0, test_unit_ready());
  EXPECT_EQ(result.status, ASPI_STATUS_INVALID_ADAPTER);
  EXPECT_TRUE(result.signalled);
}

TEST(DriveList, MalformedEntriesAreReportedOnStandardErrorAndSkipped) {
  test_support::TempDir dir;
  LoadedLayer layer("virtual:cdr:" + dir.file("a") + ",speed=fast;floppy:/dev/fd0;virtual:cdrw:" + dir.file("b"));
  EXPECT_EQ(layer.stderr_text(),
            "libwnaspi32: ORTOLAN_DRIVES entry 1 'virtual:cdr:" + dir.file("a") +
                ",speed=fast' skipped: speed 'fast' is not a whole number from 1 to 1000\n"
                "libwnaspi32: ORTOLAN_DRIVES entry 2 'floppy:/dev/fd0' skipped: unknown kind (expected "
                "virtual:cdr, virtual:cdrw, virtual:disk or sg)\n");
  AspiAdapterInquiry adapter{};
  adapter.command = ASPI_CMD_ADAPTER_INQUIRY;
  layer.send(&adapter);
  EXPECT_EQ(adapter.adapter_unique[3], 1);
  const Result target0 = run(layer, 0, inquiry(), 36);
  EXPECT_EQ(std::string(target0.data.begin() + 16, target0.data.begin() + 29), "VIRTUAL CD-RW");
}

}  // namespace
}  // namespace aspi_test
