// What the virtual recorder tells burning programs and the kernel's CD driver about
// itself before they use it: capabilities and write parameters pages, features and
// profiles, media events, mechanism status, ATIP and format capacities.
#include <gtest/gtest.h>

#include "aspi/tests/aspi_harness.h"

namespace aspi_test {
namespace {

constexpr Sense kInvalidFieldInCdb{0x5, 0x24, 0x00};

std::vector<uint8_t> mode_sense10(uint8_t page, uint16_t length) {
  return {0x5A, 0, page, 0, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
}
std::vector<uint8_t> get_configuration(uint8_t rt, uint16_t start, uint16_t length) {
  return {0x46, rt, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start), 0, 0, 0,
          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
}
std::vector<uint8_t> event_status(uint8_t classes) { return {0x4A, 0x01, 0, 0, classes, 0, 0, 0, 8, 0}; }

uint16_t be16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The feature codes of a GET CONFIGURATION answer, in order.
std::vector<uint16_t> features(const Result& answer) {
  std::vector<uint16_t> codes;
  const size_t end = std::min<size_t>(answer.data.size(), size_t{4} + (answer.data[2] << 8 | answer.data[3]));
  for (size_t at = 8; at + 4 <= end; at += size_t{4} + answer.data[at + 3]) codes.push_back(be16(answer.data, at));
  return codes;
}

using DriveFeatures = RecorderTest;

TEST_F(DriveFeatures, CapabilitiesPageTellsAWriterOfCdRAndCdRw) {
  load("cdr");
  Result answer = command(mode_sense10(0x2A, 44), 44);
  ASSERT_TRUE(completed(answer));
  EXPECT_EQ(be16(answer.data, 0), 42);  // mode data length
  const uint8_t* page = answer.data.data() + 8;
  EXPECT_EQ(page[0], 0x2A);
  EXPECT_EQ(page[3] & 0x07, 0x07);       // writes CD-R, CD-RW, test writes
  EXPECT_EQ(page[4] & 0xB0, 0xB0);       // underrun protection, multi-session, Mode 2 Form 1
  EXPECT_EQ(be16(answer.data, 8 + 30), 1);  // one write speed descriptor
  auto six = std::vector<uint8_t>{0x1A, 0, 0x2A, 0, 128, 0};
  Result short_header = command(six, 128);
  ASSERT_TRUE(completed(short_header));
  EXPECT_EQ(short_header.data[4], 0x2A);  // after the 4-byte header
  EXPECT_TRUE(refused_with(command(mode_sense10(0x01, 12), 12), kInvalidFieldInCdb));
}

TEST_F(DriveFeatures, WriteParametersPageReportsWhatWasSelected) {
  load("cdr");
  Result defaults = command(mode_sense10(0x05, 60), 60);
  ASSERT_TRUE(completed(defaults));
  EXPECT_EQ(defaults.data[8], 0x05);
  EXPECT_EQ(defaults.data[9], 0x32);
  EXPECT_EQ(defaults.data[10] & 0x0F, 1);  // track at once
  ASSERT_TRUE(completed(select({.mode2 = true})));
  Result selected = command(mode_sense10(0x05, 60), 60);
  ASSERT_TRUE(completed(selected));
  EXPECT_EQ(selected.data[12], 10);    // Mode 2 Form 1
  EXPECT_EQ(selected.data[16], 0x20);  // CD-ROM XA session
}

TEST_F(DriveFeatures, ConfigurationNamesTheDiscsProfileAndTrackAtOnce) {
  struct Case {
    const char* kind;
    uint16_t profile;
    bool rewritable_feature;
  };
  for (const Case& c : {Case{"cdr", 0x0009, false}, Case{"cdrw", 0x000A, true}}) {
    load(c.kind);
    Result all = command(get_configuration(0, 0, 512), 512);
    ASSERT_TRUE(completed(all)) << c.kind;
    EXPECT_EQ(be16(all.data, 6), c.profile) << c.kind;
    const std::vector<uint16_t> codes = features(all);
    EXPECT_EQ(codes.front(), 0x0000) << c.kind;  // the profile list first
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x002D), codes.end()) << c.kind;
    Result current = command(get_configuration(1, 0, 512), 512);
    const std::vector<uint16_t> current_codes = features(current);
    EXPECT_EQ(std::find(current_codes.begin(), current_codes.end(), 0x0037) != current_codes.end(),
              c.rewritable_feature)
        << c.kind;
  }
  Result one = command(get_configuration(2, 0x002D, 16), 16);
  ASSERT_TRUE(completed(one));
  EXPECT_EQ(features(one), std::vector<uint16_t>{0x002D});
  EXPECT_EQ(be16(one.data, 14), 0x0500);  // data block types 8 and 10
}

TEST_F(DriveFeatures, ADiscThatChangedIsNewMediaOnce) {
  load("cdr");
  Result first = command(event_status(0x10), 8);
  ASSERT_TRUE(completed(first));
  EXPECT_EQ(first.data[2], 0x04);         // media class
  EXPECT_EQ(first.data[4] & 0x0F, 0x02);  // new media: the disc was loaded
  EXPECT_EQ(first.data[5], 0x02);         // present, tray closed
  EXPECT_EQ(command(event_status(0x10), 8).data[4] & 0x0F, 0x00);
  ASSERT_TRUE(completed(select()));
  ASSERT_TRUE(completed(write(0, 16)));
  EXPECT_EQ(command(event_status(0x10), 8).data[4] & 0x0F, 0x00);  // a track being written is no change yet
  ASSERT_TRUE(completed(command(close_track(1))));
  ASSERT_TRUE(completed(command(close_session())));
  EXPECT_EQ(command(event_status(0x10), 8).data[4] & 0x0F, 0x02);
  EXPECT_EQ(command(event_status(0x10), 8).data[4] & 0x0F, 0x00);
  Result other_class = command(event_status(0x02), 8);
  EXPECT_EQ(other_class.data[2] & 0x80, 0x80);  // no event of the classes asked for
  auto asynchronous = event_status(0x10);
  asynchronous[1] = 0;
  EXPECT_TRUE(refused_with(command(asynchronous, 8), kInvalidFieldInCdb));
}

TEST_F(DriveFeatures, AtipTellsTheDiscTypeAndItsLastLeadOut) {
  for (const char* kind : {"cdr", "cdrw"}) {
    load(kind, ",capacity=1000");
    Result atip = command({0x43, 0, 0x04, 0, 0, 0, 0, 0, 28, 0}, 28);
    ASSERT_TRUE(completed(atip)) << kind;
    EXPECT_EQ((atip.data[6] & 0x40) != 0, std::string(kind) == "cdrw");
    // 1000 blocks + 150 = 1150 frames: 0:15:25.
    EXPECT_EQ(atip.data[12], 0);
    EXPECT_EQ(atip.data[13], 15);
    EXPECT_EQ(atip.data[14], 25);
  }
}

// The POINT bytes of a full table of contents, with their sessions.
std::vector<std::pair<int, int>> full_toc_points(const Result& answer) {
  std::vector<std::pair<int, int>> points;
  const size_t end = size_t{2} + be16(answer.data, 0);
  for (size_t at = 4; at + 11 <= end; at += 11) points.emplace_back(answer.data[at], answer.data[at + 3]);
  return points;
}

TEST_F(DriveFeatures, FullTocDescribesEachSessionAndWhereTheNextOneStarts) {
  load("cdr");
  const std::vector<uint8_t> full_toc = {0x43, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x00, 0};
  EXPECT_TRUE(refused_with(command(full_toc, 256), kInvalidFieldInCdb));  // blank: no lead-in yet
  for (int session = 0; session < 2; ++session) {
    ASSERT_TRUE(completed(select()));
    const uint32_t start = session == 0 ? 0 : be32(track_info_of_incomplete_track().data, 8);
    ASSERT_TRUE(completed(write(start, 16)));
    ASSERT_TRUE(completed(command(close_track(static_cast<uint16_t>(session + 1)))));
    ASSERT_TRUE(completed(command(close_session())));
  }
  Result open_disc = command(full_toc, 256);
  ASSERT_TRUE(completed(open_disc));
  EXPECT_EQ(open_disc.data[3], 2);  // last complete session
  const std::vector<std::pair<int, int>> expected = {
      {1, 0xA0}, {1, 0xA1}, {1, 0xA2}, {1, 1}, {1, 0xB0}, {1, 0xC0},
      {2, 0xA0}, {2, 0xA1}, {2, 0xA2}, {2, 2}, {2, 0xB0}};
  EXPECT_EQ(full_toc_points(open_disc), expected);
}

TEST_F(DriveFeatures, MechanismStatusAndFormatCapacities) {
  load("cdrw", ",capacity=1000");
  Result mechanism = command({0xBD, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, 8);
  ASSERT_TRUE(completed(mechanism));
  EXPECT_EQ(mechanism.data[1] & 0x10, 0);  // tray closed
  Result formats = command({0x23, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20);
  ASSERT_TRUE(completed(formats));
  EXPECT_EQ(formats.data[3], 16);  // current capacity and one full format
  EXPECT_EQ(be16(formats.data, 6), 1000);
  EXPECT_EQ(formats.data[8] & 0x03, 0x02);  // formatted media
}

}  // namespace
}  // namespace aspi_test
