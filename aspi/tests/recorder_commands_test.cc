// Conformance of the virtual recorder at the request-block level: each command it knows,
// its answers on a blank and a written disc, and its refusals.
#include <gtest/gtest.h>

#include <fstream>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

constexpr Sense kNotReady{0x2, 0x04, 0x00};
constexpr Sense kNoMedium{0x2, 0x3A, 0x00};
constexpr Sense kTrayOpen{0x2, 0x3A, 0x02};
constexpr Sense kInvalidOpcode{0x5, 0x20, 0x00};
constexpr Sense kLbaOutOfRange{0x5, 0x21, 0x00};
constexpr Sense kInvalidWriteAddress{0x5, 0x21, 0x02};
constexpr Sense kInvalidFieldInCdb{0x5, 0x24, 0x00};
constexpr Sense kInvalidFieldInList{0x5, 0x26, 0x00};
constexpr Sense kListLengthError{0x5, 0x1A, 0x00};
constexpr Sense kSequenceError{0x5, 0x2C, 0x00};
constexpr Sense kCannotBlank{0x5, 0x30, 0x06};
constexpr Sense kRemovalPrevented{0x5, 0x53, 0x02};
constexpr Sense kIllegalMode{0x5, 0x64, 0x00};

std::string ident(const Result& inquiry) {
  return std::string(inquiry.data.begin() + 8, inquiry.data.begin() + 36);
}

using Identification = RecorderTest;

TEST_F(Identification, InquiryNamesACdDeviceWithSpacePaddedFields) {
  load("cdrw");
  Result answer = command(inquiry(), 36);
  ASSERT_TRUE(completed(answer));
  EXPECT_EQ(answer.data[0], 0x05);
  EXPECT_EQ(answer.data[1] & 0x80, 0x80);  // removable
  EXPECT_EQ(ident(answer), "ORTOLAN VIRTUAL CD-RW   1.0 ");
  load("cdr");
  EXPECT_EQ(ident(command(inquiry(), 36)), "ORTOLAN VIRTUAL CD-R    1.0 ");
}

TEST_F(Identification, InquiryGivesNoMoreThanTheAllocationLength) {
  load();
  Result answer = command(inquiry(5), 5);
  ASSERT_TRUE(completed(answer));
  EXPECT_EQ(answer.data, (std::vector<uint8_t>{0x05, 0x80, 0x05, 0x02, 31}));
}

TEST_F(Identification, VitalProductDataIsNotOffered) {
  load();
  auto cdb = inquiry();
  cdb[1] = 0x01;
  cdb[2] = 0x80;
  EXPECT_TRUE(refused_with(command(cdb, 36), kInvalidFieldInCdb));
}

TEST_F(Identification, UnknownCommandsAreInvalidOperationCodes) {
  load();
  for (uint8_t operation : {0x5D, 0xAC, 0xBE, 0xFF}) {
    std::vector<uint8_t> cdb(operation >= 0xA0 ? 12 : 10, 0);
    if (operation == 0xFF) cdb.resize(6);
    cdb[0] = operation;
    EXPECT_TRUE(refused_with(command(cdb), kInvalidOpcode)) << int{operation};
  }
}

TEST(VirtualDisk, AnswersAsADirectAccessDeviceAndKnowsLittleElse) {
  test_support::TempDir dir;
  LoadedLayer layer("virtual:disk:" + dir.file("unused"));
  Result answer = run(layer, 0, inquiry(), 36);
  ASSERT_TRUE(completed(answer));
  EXPECT_EQ(answer.data[0], 0x00);
  EXPECT_EQ(std::string(answer.data.begin() + 8, answer.data.begin() + 36), "ORTOLAN VIRTUAL DISK    1.0 ");
  EXPECT_TRUE(completed(run(layer, 0, test_unit_ready())));
  EXPECT_TRUE(refused_with(run(layer, 0, read_disc_information(), 34), kInvalidOpcode));
}

// With log=FILE every command the drive receives is a line: its bytes, the data length,
// the request status and the sense, failures and refused transfers included.
TEST(CommandLog, OneLinePerCommandWithItsOutcome) {
  test_support::TempDir dir;
  const std::string log = dir.file("commands.log");
  {
    LoadedLayer layer("virtual:cdr:" + dir.file("disc") + ",log=" + log);
    EXPECT_TRUE(completed(run(layer, 0, test_unit_ready())));
    EXPECT_TRUE(completed(run(layer, 0, read_disc_information(), 34)));
    EXPECT_TRUE(refused_with(run(layer, 0, blank(1)), Sense{0x5, 0x30, 0x06}));
    run(layer, 0, read_disc_information(), 8000);  // more data than the command moves
  }
  EXPECT_EQ(test_support::read_file(log).value_or(""),
            "00 00 00 00 00 00 data=0 status=01 sense=0/00/00\n"
            "51 00 00 00 00 00 00 00 22 00 data=34 status=01 sense=0/00/00\n"
            "A1 01 00 00 00 00 00 00 00 00 00 00 data=0 status=04 sense=5/30/06\n"
            "51 00 00 00 00 00 00 00 22 00 data=8000 status=04 sense=0/00/00\n");
}

using BlankDisc = RecorderTest;

TEST_F(BlankDisc, IsReadyAndReportsItselfEmptyAndErasableOnCdRw) {
  load("cdrw");
  EXPECT_TRUE(completed(command(test_unit_ready())));
  const Result info = disc_info();
  ASSERT_TRUE(completed(info));
  EXPECT_EQ(be16(info.data, 0), 32);
  EXPECT_EQ(info.data[2], 0x10);  // erasable, last session empty, disc empty
  EXPECT_EQ(info.data[3], 1);     // first track
  EXPECT_EQ(info.data[4], 1);     // sessions
  EXPECT_EQ(info.data[5], 1);     // first and last track of the last session
  EXPECT_EQ(info.data[6], 1);
  EXPECT_EQ(be32(info.data, 16), 0x00611A42u);  // lead-in 97:26:66
  EXPECT_EQ(be32(info.data, 20), 0x004F3B4Au);  // last possible lead-out 79:59:74
  load("cdr");
  EXPECT_EQ(disc_info().data[2], 0x00);
}

TEST_F(BlankDisc, OffersTrackOneFromBlockZero) {
  load("cdr");
  const Result track = track_info_of_incomplete_track();
  ASSERT_TRUE(completed(track));
  EXPECT_EQ(be16(track.data, 0), 46);
  EXPECT_EQ(track.data[2], 1);            // track
  EXPECT_EQ(track.data[3], 1);            // session
  EXPECT_EQ(track.data[6] & 0x40, 0x40);  // blank
  EXPECT_EQ(track.data[7] & 0x01, 0x01);  // next writable address valid
  EXPECT_EQ(be32(track.data, 8), 0u);     // track start
  EXPECT_EQ(be32(track.data, 12), 0u);    // next writable address
  EXPECT_EQ(be32(track.data, 16), 359849u);  // free blocks
}

TEST_F(BlankDisc, HasNoTableOfContentsAndNoReadableBlocks) {
  load();
  EXPECT_TRUE(refused_with(command(read_toc(1), 12), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(read10(0, 1), 2048), kLbaOutOfRange));
}

TEST_F(BlankDisc, TheCapacityOptionSetsTheFreeBlocks) {
  load("cdr", ",capacity=1000");
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 16), 1000u);
  EXPECT_EQ(be32(disc_info().data, 20), 0x000F19u);  // 1000 + 150 frames = 00:15:25
}

using Writing = RecorderTest;

TEST_F(Writing, NeedsWriteParametersFirst) {
  load();
  EXPECT_TRUE(refused_with(write(0, 16), kSequenceError));
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(completed(write(0, 16)));
}

TEST_F(Writing, GoesOnlyToTheNextWritableAddressAndReadsBack) {
  load();
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(refused_with(write(16, 16), kInvalidWriteAddress));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 3)));
  EXPECT_TRUE(refused_with(write(0, 1), kInvalidWriteAddress));  // no overwriting

  const Result back = command(read10(5, 14), 14 * 2048);
  ASSERT_TRUE(completed(back));
  EXPECT_EQ(back.data, pattern_blocks(5, 14));
  EXPECT_TRUE(refused_with(command(read10(18, 2), 2 * 2048), kLbaOutOfRange));  // block 19 never written

  const Result track = track_info_of_incomplete_track();
  EXPECT_EQ(track.data[2], 1);
  EXPECT_EQ(track.data[6] & 0x4F, 0x01);  // not blank, Mode 1
  EXPECT_EQ(track.data[7], 0x03);         // next writable and last recorded address valid
  EXPECT_EQ(be32(track.data, 12), 19u);
  EXPECT_EQ(be32(track.data, 16), 359849u - 19);
  EXPECT_EQ(be32(track.data, 28), 18u);
  EXPECT_EQ(disc_info().data[2], 0x10 | 0x04 | 0x01);  // erasable, session incomplete, disc incomplete
}

TEST_F(Writing, TheSectorFileHoldsBlockNAtNTimes2048) {
  load();
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 4)));
  std::ifstream file(disc_, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, pattern_blocks(0, 4));
}

TEST_F(Writing, StopsAtTheCapacity) {
  load("cdr", ",capacity=40");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 32)));
  EXPECT_TRUE(refused_with(write(32, 16), kLbaOutOfRange));
  EXPECT_TRUE(completed(write(32, 8)));
  EXPECT_EQ(track_info_of_incomplete_track().data[7] & 0x01, 0);  // no next writable address
  EXPECT_TRUE(refused_with(write(40, 1), kLbaOutOfRange));
}

TEST_F(Writing, ATestWriteRecordsNothing) {
  load();
  ASSERT_TRUE(completed(select({.test_write = true})));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(write(16, 16)));  // the simulation moves on
  EXPECT_TRUE(refused_with(write(0, 1), kInvalidWriteAddress));
  EXPECT_TRUE(completed(command(synchronize_cache())));
  EXPECT_TRUE(completed(command(close_track(1))));
  EXPECT_TRUE(completed(command(close_session())));
  EXPECT_TRUE(refused_with(command(read10(0, 1), 2048), kLbaOutOfRange));
  EXPECT_EQ(disc_info().data[2], 0x10);  // still blank
  EXPECT_EQ(be32(track_info_of_incomplete_track().data, 12), 0u);
}

TEST_F(Writing, KeepsOneDataModePerSession) {
  load();
  ASSERT_TRUE(completed(select({.mode2 = true})));
  ASSERT_TRUE(completed(write(0, 1)));
  EXPECT_EQ(track_info_of_incomplete_track().data[6] & 0x0F, 2);  // Mode 2
  ASSERT_TRUE(completed(command(close_track(1))));
  ASSERT_TRUE(completed(select({.mode2 = false})));
  EXPECT_TRUE(refused_with(write(151, 1), kIllegalMode));
  ASSERT_TRUE(completed(select({.mode2 = true})));
  EXPECT_TRUE(completed(write(151, 1)));
  EXPECT_EQ(disc_info().data[8], 0x20);  // CD-ROM XA disc
}

TEST_F(Writing, ZeroBlocksIsNoOperation) {
  load();
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(completed(command(write10(0, 0))));
  EXPECT_EQ(disc_info().data[2], 0x10);
}

struct PageCase {
  const char* name;
  size_t byte;  // in the 60-byte list
  uint8_t value;
  Sense refusal;
};

class WriteParameterChecks : public RecorderTest, public testing::WithParamInterface<PageCase> {};

TEST_P(WriteParameterChecks, RefuseUnsupportedFieldsAndKeepTheOldParameters) {
  load();
  std::vector<uint8_t> list = write_parameters();
  list[GetParam().byte] = GetParam().value;
  EXPECT_TRUE(refused_with(run_out(*layer_, 0, mode_select(60), list), GetParam().refusal));
  EXPECT_TRUE(refused_with(write(0, 1), kSequenceError));  // still no write parameters
}

INSTANTIATE_TEST_SUITE_P(
    Fields, WriteParameterChecks,
    testing::Values(PageCase{"PageLength", 9, 0x10, kInvalidFieldInList},
                    PageCase{"SessionAtOnce", 10, 0x02, kInvalidFieldInList},
                    PageCase{"PacketWriting", 10, 0x00, kInvalidFieldInList},
                    PageCase{"ReservedMultiSession", 11, 0x84, kInvalidFieldInList},
                    PageCase{"FixedPacket", 11, 0xE4, kInvalidFieldInList},
                    PageCase{"AudioTrack", 11, 0xC0, kInvalidFieldInList},
                    PageCase{"RawBlocks", 12, 0x00, kInvalidFieldInList},
                    PageCase{"Mode2InCdRomSession", 12, 0x0A, kInvalidFieldInList},
                    PageCase{"CdiSession", 16, 0x10, kInvalidFieldInList},
                    PageCase{"UnknownPage", 8, 0x2A, kInvalidFieldInList},
                    PageCase{"SubpageFormat", 8, 0x45, kInvalidFieldInList},
                    PageCase{"BlockDescriptorsBeyondTheList", 7, 0x80, kListLengthError}),
    [](const testing::TestParamInfo<PageCase>& info) { return info.param.name; });

TEST_F(Writing, TakesAnAudioPageButRefusesToRecordAudio) {
  load();
  std::vector<uint8_t> list = write_parameters();
  list[11] = 0xC0;  // multi-session, audio track
  list[12] = 0x00;  // raw 2352-byte blocks
  ASSERT_TRUE(completed(run_out(*layer_, 0, mode_select(60), list)));
  EXPECT_TRUE(refused_with(write(0, 1), kIllegalMode));
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(completed(write(0, 1)));
}

TEST_F(Writing, ModeSelectChecksItsCdbAndListLength) {
  load();
  auto no_page_format = mode_select(60);
  no_page_format[1] = 0x00;
  EXPECT_TRUE(refused_with(run_out(*layer_, 0, no_page_format, write_parameters()), kInvalidFieldInCdb));
  auto save_pages = mode_select(60);
  save_pages[1] = 0x11;
  EXPECT_TRUE(refused_with(run_out(*layer_, 0, save_pages, write_parameters()), kInvalidFieldInCdb));
  std::vector<uint8_t> truncated = write_parameters();
  truncated.resize(30);
  EXPECT_TRUE(refused_with(run_out(*layer_, 0, mode_select(30), truncated), kListLengthError));
  std::vector<uint8_t> header_only(8, 0);
  EXPECT_TRUE(completed(run_out(*layer_, 0, mode_select(8), header_only)));
  EXPECT_TRUE(refused_with(write(0, 1), kSequenceError));
  std::vector<uint8_t> longer_page = write_parameters();
  longer_page[9] = 0x36;
  longer_page.resize(64, 0);
  EXPECT_TRUE(completed(run_out(*layer_, 0, mode_select(64), longer_page)));
}

using Closing = RecorderTest;

TEST_F(Closing, ATrackNeedsItsNumberAndSomeData) {
  load();
  ASSERT_TRUE(completed(select()));
  EXPECT_TRUE(refused_with(command(close_track(1)), kSequenceError));  // nothing written
  ASSERT_TRUE(completed(write(0, 16)));
  EXPECT_TRUE(refused_with(command(close_track(2)), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(close_track(0xFF)), kInvalidFieldInCdb));
  ASSERT_TRUE(completed(command(close_track(1))));
  const Result next = track_info_of_incomplete_track();
  EXPECT_EQ(next.data[2], 2);
  EXPECT_EQ(next.data[3], 1);
  EXPECT_EQ(be32(next.data, 12), 16u + 150);  // after the next track's pregap
  const Result first = command(read_track_information(1, 1), 48);
  ASSERT_TRUE(completed(first));
  EXPECT_EQ(be32(first.data, 24), 16u);  // track size
  EXPECT_EQ(first.data[7], 0x02);        // complete: only the last recorded address is valid
}

TEST_F(Closing, AnEmptySessionCannotBeClosed) {
  load();
  EXPECT_TRUE(refused_with(command(close_session()), kSequenceError));
}

TEST_F(Closing, OtherCloseFunctionsAreRefused) {
  load();
  auto cdb = close_session();
  cdb[2] = 0x06;
  EXPECT_TRUE(refused_with(command(cdb), kInvalidFieldInCdb));
}

TEST_F(Closing, WithoutMultiSessionTheDiscIsClosedForGood) {
  load("cdr");
  ASSERT_TRUE(completed(select({.next_session = false})));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(close_session())));
  const Result info = disc_info();
  EXPECT_EQ(info.data[2], 0x0C | 0x02);  // last session complete, disc complete
  EXPECT_EQ(be32(info.data, 16), 0xFFFFFFFFu);
  EXPECT_EQ(be32(info.data, 20), 0xFFFFFFFFu);
  EXPECT_TRUE(refused_with(write(16, 1), kInvalidWriteAddress));
  EXPECT_TRUE(refused_with(write(11416, 1), kInvalidWriteAddress));
  EXPECT_TRUE(refused_with(track_info_of_incomplete_track(), kInvalidFieldInCdb));
  EXPECT_TRUE(refused_with(command(close_session()), kSequenceError));
  const Result read_back = command(read10(0, 16), 16 * 2048);
  ASSERT_TRUE(completed(read_back));
  EXPECT_EQ(read_back.data, pattern_blocks(0, 16));
}

using Blanking = RecorderTest;

TEST_F(Blanking, ACdRCannotBeBlanked) {
  load("cdr");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  EXPECT_TRUE(refused_with(command(blank(1)), kCannotBlank));
  EXPECT_TRUE(refused_with(command(blank(0)), kCannotBlank));
  EXPECT_TRUE(completed(command(read10(0, 1), 2048)));
}

TEST_F(Blanking, MinimalBlankMakesACdRwBlankAgain) {
  load("cdrw");
  ASSERT_TRUE(completed(select({.next_session = false})));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(close_session())));
  ASSERT_TRUE(completed(command(blank(1))));
  EXPECT_EQ(disc_info().data[2], 0x10);
  EXPECT_TRUE(refused_with(command(read10(0, 1), 2048), kLbaOutOfRange));
  ASSERT_TRUE(completed(write(0, 16)));  // the write parameters stay
}

TEST_F(Blanking, FullBlankAlsoErasesTheBlocks) {
  load("cdrw");
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  ASSERT_TRUE(completed(command(blank(0))));
  EXPECT_EQ(disc_info().data[2], 0x10);
  std::ifstream file(disc_, std::ios::binary | std::ios::ate);
  EXPECT_EQ(file.tellg(), 0);
}

TEST_F(Blanking, OtherBlankingTypesAreRefused) {
  load("cdrw");
  for (uint8_t type : {2, 3, 4, 5, 6}) EXPECT_TRUE(refused_with(command(blank(type)), kInvalidFieldInCdb)) << int{type};
}

using DriveSettings = RecorderTest;

TEST_F(DriveSettings, ReadBufferCapacityWithoutSpeedEmulationShowsAnEmptyBuffer) {
  load("cdr", ",buffer=65536");
  const Result bytes = command(read_buffer_capacity(), 12);
  ASSERT_TRUE(completed(bytes));
  EXPECT_EQ(be16(bytes.data, 0), 10);
  EXPECT_EQ(be32(bytes.data, 4), 65536u);
  EXPECT_EQ(be32(bytes.data, 8), 65536u);
  const Result blocks = command(read_buffer_capacity(true), 12);
  EXPECT_EQ(be32(blocks.data, 8), 32u);
}

TEST_F(DriveSettings, SetCdSpeedTakesClvOrCav) {
  load();
  EXPECT_TRUE(completed(command(set_cd_speed(0xFFFF))));
  EXPECT_TRUE(completed(command(set_cd_speed(4 * 176))));
  auto cdb = set_cd_speed(0xFFFF);
  cdb[1] = 0x02;
  EXPECT_TRUE(refused_with(command(cdb), kInvalidFieldInCdb));
}

TEST_F(DriveSettings, APreventedMediumCannotBeEjected) {
  load();
  ASSERT_TRUE(completed(command(prevent_removal(true))));
  EXPECT_TRUE(refused_with(command(start_stop_unit(true, false)), kRemovalPrevented));
  EXPECT_TRUE(completed(command(test_unit_ready())));
  ASSERT_TRUE(completed(command(prevent_removal(false))));
  ASSERT_TRUE(completed(command(start_stop_unit(true, false))));
  EXPECT_TRUE(refused_with(command(test_unit_ready()), kTrayOpen));
  EXPECT_TRUE(refused_with(disc_info(), kTrayOpen));
  EXPECT_TRUE(completed(command(inquiry(), 36)));
  ASSERT_TRUE(completed(command(start_stop_unit(true, true))));  // load
  EXPECT_TRUE(completed(command(test_unit_ready())));
}

TEST_F(DriveSettings, StartStopUnitRefusesPowerConditionsAndPreventRefusesPersistentLocks) {
  load();
  auto power = start_stop_unit(false, true);
  power[4] = 0x30;
  EXPECT_TRUE(refused_with(command(power), kInvalidFieldInCdb));
  EXPECT_TRUE(completed(command(start_stop_unit(false, true))));
  EXPECT_TRUE(refused_with(command({0x1E, 0, 0, 0, 0x02, 0}), kInvalidFieldInCdb));
}

TEST_F(DriveSettings, RequestSenseTellsWhetherTheDriveIsReady) {
  load();
  Result ready = command({0x03, 0, 0, 0, 18, 0}, 18);
  ASSERT_TRUE(completed(ready));
  EXPECT_EQ(ready.data[0], 0x70);
  EXPECT_EQ(ready.data[2], 0x00);
  ASSERT_TRUE(completed(command(start_stop_unit(true, false))));
  Result open = command({0x03, 0, 0, 0, 18, 0}, 18);
  ASSERT_TRUE(completed(open));
  EXPECT_EQ(open.data[2], 0x02);
  EXPECT_EQ(open.data[12], 0x3A);
  EXPECT_EQ(open.data[13], 0x02);
}

TEST_F(DriveSettings, ResetWhenTheLayerIsLoadedAgain) {
  load();
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(command(prevent_removal(true))));
  load();
  EXPECT_TRUE(refused_with(write(0, 1), kSequenceError));
  EXPECT_TRUE(completed(command(start_stop_unit(true, false))));
}

TEST_F(DriveSettings, CommandsThatNeedADiscRefuseWithoutOne) {
  load("cdrw", ",fail=nodisc");
  const std::vector<std::pair<std::vector<uint8_t>, size_t>> need_disc{
      {test_unit_ready(), 0}, {read_disc_information(), 34}, {read_track_information(1, 0xFF), 48},
      {read_toc(1), 12},      {read10(0, 1), 2048},          {synchronize_cache(), 0},
      {close_track(1), 0},    {close_session(), 0},          {blank(1), 0}};
  for (const auto& [cdb, in] : need_disc) EXPECT_TRUE(refused_with(command(cdb, in), kNoMedium)) << int{cdb[0]};
  EXPECT_TRUE(refused_with(select(), kNoMedium));
  EXPECT_TRUE(refused_with(write(0, 1), kNoMedium));
  EXPECT_TRUE(completed(command(inquiry(), 36)));
  EXPECT_TRUE(completed(command(read_buffer_capacity(), 12)));
  EXPECT_TRUE(completed(command(set_cd_speed(0xFFFF))));
  EXPECT_TRUE(completed(command(prevent_removal(true))));
}

TEST_F(DriveSettings, UnusableDiscFilesMakeTheDriveNotReady) {
  const std::string missing_folder = dir_.file("no/such/folder/disc.bin");
  LoadedLayer layer("virtual:cdr:" + missing_folder);
  EXPECT_NE(layer.stderr_text().find("cannot open disc file " + missing_folder), std::string::npos)
      << layer.stderr_text();
  EXPECT_TRUE(refused_with(run(layer, 0, test_unit_ready()), kNotReady));
  EXPECT_TRUE(completed(run(layer, 0, inquiry(), 36)));
}

}  // namespace
}  // namespace aspi_test
