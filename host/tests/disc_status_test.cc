// Reading a recorder's disc for `info` when the recorder does not answer as a virtual one
// does: refusals, unit attentions, silence and answers that cannot be right. (Discs in
// every state a recorder holds are read end to end in tests/integration.)
#include "host/scsi/disc_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace host {
namespace {

ScsiReply refused(uint8_t key, uint8_t asc, uint8_t ascq = 0) {
  ScsiReply reply;
  reply.sense_key = key;
  reply.asc = asc;
  reply.ascq = ascq;
  return reply;
}

ScsiReply done(std::vector<uint8_t> data = {}) {
  ScsiReply reply;
  reply.completed = true;
  reply.data = std::move(data);
  return reply;
}

// Disc information of an appendable disc with one closed session (tracks 1 and 2, the
// second the invisible one).
std::vector<uint8_t> appendable_disc() {
  std::vector<uint8_t> data(34, 0);
  data[2] = 0x01;
  data[4] = 2;
  data[5] = 2;
  data[6] = 2;
  return data;
}

// A drive that answers each operation code from a table (the first answer of a list
// first, the last one again and again), and counts what it was sent.
struct ScriptedDrive {
  std::map<uint8_t, std::vector<ScsiReply>> answers;
  std::map<uint8_t, int> sent;
  ScsiSender sender() {
    return [this](const std::vector<uint8_t>& cdb, size_t data_in) {
      const int n = sent[cdb[0]]++;
      const auto found = answers.find(cdb[0]);
      if (found == answers.end()) return refused(0x5, 0x20);
      ScsiReply reply = found->second[std::min<size_t>(n, found->second.size() - 1)];
      if (reply.completed) reply.data.resize(data_in, 0);
      return reply;
    };
  }
};

std::string told(const DiscStatus& status) { return describe_disc_status(status)[0]; }

TEST(DiscStatus, RefusalsAreToldWithTheirCause) {
  const struct {
    const char* name;
    std::map<uint8_t, std::vector<ScsiReply>> answers;
    std::string expected;
  } cases[] = {
      {"no disc", {{0x00, {refused(0x2, 0x3A, 0x01)}}}, "disc: none"},
      {"no disc at the second question", {{0x00, {done()}}, {0x51, {refused(0x2, 0x3A)}}}, "disc: none"},
      {"in use", {{0x00, {refused(0x2, 0x04)}}},
       "disc: cannot be told: the recorder is not ready (busy, or in use by another program) "
       "(sense 2/04/00)"},
      {"medium it cannot read", {{0x00, {refused(0x2, 0x30, 0x02)}}},
       "disc: cannot be told: the disc cannot be read in this recorder (sense 2/30/02)"},
      {"not reached", {{0x00, {refused(0, 0)}}},
       "disc: cannot be told: the recorder could not be reached (TEST UNIT READY was not carried out)"},
      {"silent", {{0x00, {[] { ScsiReply r; r.answered = false; return r; }()}}},
       "disc: cannot be told: the recorder did not answer TEST UNIT READY in time"},
      {"no disc information", {{0x00, {done()}}},
       "disc: cannot be told: the recorder refused READ DISC INFORMATION (sense 5/20/00)"},
      {"no track information", {{0x00, {done()}}, {0x51, {done(appendable_disc())}}},
       "disc: cannot be told: the recorder refused READ TRACK INFORMATION of track 1 (sense 5/20/00)"},
      {"disc status 3", {{0x00, {done()}}, {0x51, {done({0, 32, 0x03})}}},
       "disc: cannot be told: not a disc that is written in sessions (disc status 3)"},
      {"too many tracks", {{0x00, {done()}}, {0x51, {done({0, 32, 0x01, 1, 1, 1, 0xFF, 0, 0, 0, 0, 0xFF})}}},
       "disc: cannot be told: the recorder reports 65535 tracks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDrive drive{c.answers, {}};
    EXPECT_EQ(told(read_disc_status(drive.sender())), c.expected);
  }
}

// A drive tells of a reset or a changed disc once, as a unit attention, before it answers;
// one that keeps doing so is given up on.
TEST(DiscStatus, UnitAttentionsAreAskedPast) {
  ScriptedDrive once{{{0x00, {refused(0x6, 0x28), refused(0x6, 0x29), refused(0x2, 0x3A)}}}, {}};
  EXPECT_EQ(told(read_disc_status(once.sender())), "disc: none");
  ScriptedDrive always{{{0x00, {refused(0x6, 0x28)}}}, {}};
  EXPECT_EQ(told(read_disc_status(always.sender())),
            "disc: cannot be told: the recorder refused TEST UNIT READY (sense 6/28/00)");
  EXPECT_EQ(always.sent[0x00], 3);
}

// Without the table of contents there is no last session's start to pair with the next
// writable address: neither is shown, the sessions still are.
TEST(DiscStatus, WithoutATableOfContentsNoMultiSessionPairIsShown) {
  std::vector<uint8_t> closed_track(48, 0);
  closed_track[3] = 1;
  closed_track[7] = 0x02;  // last recorded address valid
  closed_track[31] = 99;
  std::vector<uint8_t> invisible(48, 0);
  invisible[3] = 2;
  invisible[6] = 0x40;  // blank
  invisible[7] = 0x01;  // next writable address valid
  invisible[10] = 0x2C;  // starts at 11500
  invisible[11] = 0xEC;
  invisible[14] = 0x2C;
  invisible[15] = 0xEC;
  invisible[17] = 0x01;  // 65536 blocks free
  ScriptedDrive drive{{{0x00, {done()}},
                       {0x51, {done(appendable_disc())}},
                       {0x52, {done(closed_track), done(invisible)}}},
                      {}};
  const DiscStatus status = read_disc_status(drive.sender());
  EXPECT_EQ(describe_disc_status(status),
            (std::vector<std::string>{"disc: appendable, not erasable, 1 session, 65536 blocks free",
                                      "session 1: start 0, 100 blocks"}));
  EXPECT_EQ(drive.sent[0x43], 1);
}

}  // namespace
}  // namespace host
