// ORTOLAN_DRIVES parsing: every entry form and option, and the reasons entries are skipped.
#include "aspi/drive_config.h"

#include <gtest/gtest.h>

namespace aspi {
namespace {

// Checks parse_drive_list by comparing the drives and problem lines it returns with values built
// by hand. Valid texts must give exactly the expected drives in order and no problem line. Each
// invalid entry is parsed between two valid ones, to show that it costs one problem line and
// leaves its neighbours intact. The last test generates lists around and far beyond the drive
// limit. The builder functions set just the fields an entry mentions, so whatever else the
// expected drive holds is the default of its config type.
VirtualDriveConfig virtual_drive(VirtualKind kind, std::string path) {
  VirtualDriveConfig config;
  config.kind = kind;
  config.path = std::move(path);
  return config;
}

struct GoodCase {
  const char* text;
  std::vector<DriveConfig> drives;
};

class GoodDriveLists : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodDriveLists, ParseToTheDrivesInOrder) {
  const DriveList list = parse_drive_list(GetParam().text);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(list.problems.empty()) << list.problems.front();
  EXPECT_EQ(list.drives, GetParam().drives);
}

// The space in the path is part of the expected value: blanks inside a PATH are kept, while those
// around an entry are dropped.
VirtualDriveConfig with_options() {
  VirtualDriveConfig config = virtual_drive(VirtualKind::kCdRw, "/d/x y.bin");
  config.capacity = 1000;
  config.speed = 8;
  config.buffer_bytes = 65536;
  return config;
}

// Expected result of two fail options in one entry, whose rules join into one list. In
// op:5B#2=5/72/03 the operation code and the sense are hexadecimal. A write@ rule without a sense
// gets 3/0C/00, and the lwip and nodisc rules get the fixed senses set here.
VirtualDriveConfig with_faults() {
  VirtualDriveConfig config = virtual_drive(VirtualKind::kCdR, "a");
  FaultRule write_at{FaultRule::kWriteAt};
  write_at.lba = 300;
  write_at.sense = {0x3, 0x0C, 0x00};
  FaultRule nth{FaultRule::kNthCommand};
  nth.operation_code = 0x5B;
  nth.count = 2;
  nth.sense = {0x5, 0x72, 0x03};
  FaultRule busy{FaultRule::kLongWrite};
  busy.count = 3;
  busy.sense = {0x2, 0x04, 0x08};
  FaultRule busy_at{FaultRule::kLongWrite};
  busy_at.count = 2;
  busy_at.lba = 64;
  // Tells lwip@64:2 from a plain lwip:3, which names no block; the write@ rule sets its lba
  // without this flag.
  busy_at.has_lba = true;
  busy_at.sense = {0x2, 0x04, 0x08};
  FaultRule no_disc{FaultRule::kNoDisc};
  no_disc.sense = {0x2, 0x3A, 0x00};
  // The rules are compared in sequence, so this must follow the order in the text, across both
  // fail options.
  config.faults = {write_at, nth, busy, busy_at, no_disc};
  return config;
}

VirtualDriveConfig with_log() {
  VirtualDriveConfig config = virtual_drive(VirtualKind::kCdR, "a");
  config.log_path = "/tmp/commands.log";
  return config;
}

// Empty text and entries made only of blanks are no error: they give neither drives nor problem
// lines.
INSTANTIATE_TEST_SUITE_P(
    Entries, GoodDriveLists,
    testing::Values(
        GoodCase{"", {}},
        GoodCase{" ; ;", {}},
        GoodCase{"virtual:cdr:/tmp/a.bin", {virtual_drive(VirtualKind::kCdR, "/tmp/a.bin")}},
        GoodCase{" virtual:cdrw:b ;virtual:disk:c;sg:/dev/sg3",
                 {virtual_drive(VirtualKind::kCdRw, "b"), virtual_drive(VirtualKind::kDisk, "c"),
                  SgDriveConfig{"/dev/sg3"}}},
        GoodCase{"virtual:cdrw:/d/x y.bin,capacity=1000,speed=8,buffer=65536", {with_options()}},
        GoodCase{"virtual:cdr:a,fail=write@300+op:5B#2=5/72/03,fail=lwip:3+lwip@64:2+nodisc", {with_faults()}},
        GoodCase{"virtual:cdr:a,log=/tmp/commands.log", {with_log()}},
        GoodCase{"virtual:cdr:a,corrupt=20+0+300", {[] {
                   VirtualDriveConfig config = virtual_drive(VirtualKind::kCdR, "a");
                   // The blocks stay in the order written, not sorted, and block 0 is accepted.
                   config.corrupt_blocks = {20, 0, 300};
                   return config;
                 }()}},
        // "\," and "\;" put the separators into a path; other backslashes are the path's.
        GoodCase{"virtual:cdr:/d/a\\,b\\;c.bin;virtual:cdrw:C:\\discs\\x,capacity=1000",
                 {virtual_drive(VirtualKind::kCdR, "/d/a,b;c.bin"), [] {
                    // The colon after the drive letter belongs to the path, and the comma after
                    // the last x, having no backslash before it, still starts the options.
                    VirtualDriveConfig config = virtual_drive(VirtualKind::kCdRw, "C:\\discs\\x");
                    config.capacity = 1000;
                    return config;
                  }()}},
        GoodCase{"virtual:cdr:a,log=/tmp/x\\,y.log", {[] {
                   VirtualDriveConfig config = virtual_drive(VirtualKind::kCdR, "a");
                   // The escaped comma works in an option's value just as it does in PATH.
                   config.log_path = "/tmp/x,y.log";
                   return config;
                 }()}}));

struct BadCase {
  const char* text;
  const char* reason;  // part of the problem line
};

class BadDriveLists : public testing::TestWithParam<BadCase> {};

// The text under test must be a single entry: an unescaped semicolon in it would add another entry
// to the list.
TEST_P(BadDriveLists, AreSkippedWithAReasonAndTheRestKept) {
  const std::string text = std::string("virtual:cdr:first;") + GetParam().text + ";sg:/dev/sg9";
  const DriveList list = parse_drive_list(text);
  // Stops the test here on a mismatch, because the lines below index problems[0].
  ASSERT_EQ(list.problems.size(), 1u);
  EXPECT_NE(list.problems[0].find("entry 2"), std::string::npos) << list.problems[0];
  EXPECT_NE(list.problems[0].find(GetParam().reason), std::string::npos) << list.problems[0];
  const std::vector<DriveConfig> kept{virtual_drive(VirtualKind::kCdR, "first"), SgDriveConfig{"/dev/sg9"}};
  EXPECT_EQ(list.drives, kept);
}

// Several cases sit just outside a limit or form: capacity 449850, buffer 2047, speed 0, a
// three-digit operation code. The sense key in 10/00/00 is hexadecimal 10, or 16, one more than a
// four-bit key can hold.
INSTANTIATE_TEST_SUITE_P(
    Entries, BadDriveLists,
    testing::Values(BadCase{"cdrom:/dev/sr0", "unknown kind"},
                    BadCase{"virtual:dvd:x", "unknown virtual kind 'dvd'"},
                    BadCase{"virtual:cdr", "no ':PATH'"},
                    BadCase{"virtual:cdr:", "empty PATH"},
                    BadCase{"virtual:cdr:,speed=4", "empty PATH"},
                    BadCase{"sg:", "no device"},
                    BadCase{"virtual:disk:x,speed=4", "takes no options"},
                    BadCase{"virtual:cdr:x,speed", "not NAME=VALUE"},
                    BadCase{"virtual:cdr:x,colour=red", "unknown option 'colour'"},
                    BadCase{"virtual:cdr:x,log=", "log needs a FILE"},
                    BadCase{"virtual:cdr:x,log=a,log=b", "given twice"},
                    BadCase{"virtual:cdr:x,speed=0", "speed '0'"},
                    BadCase{"virtual:cdr:x,speed=4x", "speed '4x'"},
                    BadCase{"virtual:cdr:x,speed=2,speed=4", "given twice"},
                    BadCase{"virtual:cdr:x,capacity=0", "capacity '0'"},
                    BadCase{"virtual:cdr:x,capacity=449850", "capacity '449850'"},
                    BadCase{"virtual:cdr:x,capacity=-5", "capacity '-5'"},
                    BadCase{"virtual:cdr:x,buffer=2047", "buffer '2047'"},
                    BadCase{"virtual:cdr:x,buffer=99999999999999", "buffer '"},
                    BadCase{"virtual:cdr:x,corrupt=", "corrupt ''"},
                    BadCase{"virtual:cdr:x,corrupt=5+", "corrupt '5+'"},
                    BadCase{"virtual:cdr:x,corrupt=5+x", "corrupt '5+x'"},
                    BadCase{"virtual:cdr:x,fail=", "empty rule"},
                    BadCase{"virtual:cdr:x,fail=nodisc+", "empty rule"},
                    BadCase{"virtual:cdr:x,fail=explode", "unknown rule 'explode'"},
                    BadCase{"virtual:cdr:x,fail=write@", "bad block number"},
                    BadCase{"virtual:cdr:x,fail=write@12a", "bad block number"},
                    BadCase{"virtual:cdr:x,fail=write@5=3/0C", "bad sense"},
                    BadCase{"virtual:cdr:x,fail=write@5=10/00/00", "bad sense"},
                    BadCase{"virtual:cdr:x,fail=op:2A", "expected op:XX#N"},
                    BadCase{"virtual:cdr:x,fail=op:2A#0", "expected op:XX#N"},
                    BadCase{"virtual:cdr:x,fail=op:123#1", "expected op:XX#N"},
                    BadCase{"virtual:cdr:x,fail=lwip", "expected lwip:K"},
                    BadCase{"virtual:cdr:x,fail=lwip:0", "expected lwip:K"},
                    BadCase{"virtual:cdr:x,fail=lwip#5:1", "expected lwip:K"},
                    BadCase{"virtual:cdr:x,fail=lwip:2=3/0C/00", "takes no sense"},
                    BadCase{"virtual:cdr:x,fail=nodisc=2/3A/00", "takes no sense"}));

// However many entries lie beyond the sixteenth drive, one line tells of them.
TEST(DriveListLimit, EntriesBeyondSixteenDrivesAreSkippedWithOneLine) {
  // Entries are numbered from 1, so with 17 the one refused is entry 17; with 100 a single line
  // covers the range 17 to 100.
  const struct {
    int entries;
    const char* problem;
  } cases[] = {
      {16, nullptr},
      {17, "ORTOLAN_DRIVES entry 17 skipped: at most 16 drives"},
      {100, "ORTOLAN_DRIVES entries 17 to 100 skipped: at most 16 drives"},
  };
  for (const auto& c : cases) {
    std::string text;
    // Every entry, the last included, ends in a semicolon; the empty piece after it is not
    // counted, or 16 entries would already report a problem.
    for (int i = 0; i < c.entries; ++i) text += "virtual:cdr:d" + std::to_string(i) + ";";
    const DriveList list = parse_drive_list(text);
    EXPECT_EQ(list.drives.size(), kMaxDrives) << c.entries;
    // A null problem stands for no problem lines and must be tested first, since a std::string
    // cannot be built from a null pointer.
    EXPECT_EQ(list.problems, c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>{})
        << c.entries;
  }
}

}  // namespace
}  // namespace aspi
