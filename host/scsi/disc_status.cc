/*
 * Asks a drive about its disc through a caller-supplied sender, then turns the result into text
 * lines. The queries go from general to specific: readiness, the disc as a whole, each track, and
 * last the multi-session start. An early failure ends the sequence with a problem text, while a
 * missing disc is a normal result. Tracks are folded into sessions as they are read, and the later
 * decisions about an interrupted burn and the next session's addresses rest on those sessions.
 */
#include "host/scsi/disc_status.h"

#include <cstdio>

#include "api/scsi_bytes.h"

namespace host {
namespace {

// Track numbers run to 99 on a CD; a drive claiming far more is not believed.
constexpr uint32_t kMostTracks = 999;
// A drive reports a changed medium or a reset once, as "unit attention", before it answers.
constexpr int kUnitAttentionTries = 3;
constexpr uint8_t kSenseNotReady = 0x2;
constexpr uint8_t kSenseUnitAttention = 0x6;
constexpr uint8_t kAscMediumNotPresent = 0x3A;

// READ DISC INFORMATION: disc status and last session state in byte 2.
constexpr uint8_t kDiscBlank = 0, kDiscAppendable = 1, kDiscClosed = 2;
constexpr uint8_t kSessionIncomplete = 1, kSessionComplete = 3;

// Key 5, code 0x24 and qualifier 0 give "5/24/00".
std::string sense_text(const ScsiReply& reply) {
  char code[16];
  std::snprintf(code, sizeof code, "%X/%02X/%02X", reply.sense_key & 0x0F, reply.asc, reply.ascq);
  return code;
}

// Why a command failed, for a person: the common causes in words, the sense always.
std::string failure(const std::string& command, const ScsiReply& reply) {
  if (!reply.answered) return "the recorder did not answer " + command + " in time";
  const uint8_t key = reply.sense_key & 0x0F;
  std::string why;
  // All-zero sense carries no reason from the drive, so the text says the command was not carried
  // out and leaves the sense off.
  if (key == 0 && reply.asc == 0 && reply.ascq == 0) {
    return "the recorder could not be reached (" + command + " was not carried out)";
  } else if (key == kSenseNotReady && reply.asc == 0x04) {
    why = "the recorder is not ready (busy, or in use by another program)";
  } else if (key == 0x3 && reply.asc == 0x31) {
    why = "the disc's format is damaged";
  } else if (key == kSenseNotReady && reply.asc == 0x30) {
    why = "the disc cannot be read in this recorder";
  } else {
    why = "the recorder refused " + command;
  }
  return why + " (sense " + sense_text(reply) + ")";
}

bool no_disc(const ScsiReply& reply) {
  return !reply.completed && (reply.sense_key & 0x0F) == kSenseNotReady &&
         reply.asc == kAscMediumNotPresent;
}

std::vector<uint8_t> cdb10(uint8_t operation) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = operation;
  return cdb;
}

// Positions and lengths are in blocks. next_writable and free_blocks are copied as the drive sends
// them and are used only when writable is set.
struct TrackInfo {
  uint32_t session = 0;
  uint32_t start = 0;
  uint32_t recorded = 0;          // blocks holding data
  bool writable = false;          // the next writable address lies in it
  uint32_t next_writable = 0;
  uint32_t free_blocks = 0;
};

// READ TRACK INFORMATION of track `number`; empty with *problem set when it fails.
std::optional<TrackInfo> read_track(const ScsiSender& send, uint32_t number, std::string* problem) {
  std::vector<uint8_t> cdb = cdb10(0x52);
  cdb[1] = 0x01;  // the address is a track number
  cdb[4] = static_cast<uint8_t>(number >> 8);
  cdb[5] = static_cast<uint8_t>(number);
  cdb[8] = 48;
  const ScsiReply reply = send(cdb, 48);
  // Byte 33 is the highest one read below, so a shorter reply is treated as a failure.
  if (!reply.completed || reply.data.size() < 34) {
    *problem = failure("READ TRACK INFORMATION of track " + std::to_string(number), reply);
    return std::nullopt;
  }
  const std::vector<uint8_t>& d = reply.data;
  TrackInfo track;
  // The number is split over two distant bytes: 0x2C in byte 3 and 0x01 in byte 33 make 300.
  track.session = d[3] | uint32_t{d[33]} << 8;
  track.start = scsi::get_be32(d.data() + 8);
  const bool blank = (d[6] & 0x40) != 0;
  track.writable = (d[7] & 0x01) != 0;
  const bool last_recorded_valid = (d[7] & 0x02) != 0;
  track.next_writable = scsi::get_be32(d.data() + 12);
  track.free_blocks = scsi::get_be32(d.data() + 16);
  // Blank is tested first, because an empty track can also be the writable one and must count as
  // 0.
  if (blank) {
    track.recorded = 0;
  } else if (track.writable) {
    // Writing has reached the next writable address: start 1000 and next 1500 mean 500 recorded
    // blocks.
    track.recorded = track.next_writable - track.start;
  } else if (last_recorded_valid) {
    // The last recorded address is inclusive, hence the + 1: start 0 and last 299 make 300 blocks.
    track.recorded = scsi::get_be32(d.data() + 28) + 1 - track.start;
  } else {
    // With no better figure from the drive, the whole track size stands for what is recorded.
    track.recorded = scsi::get_be32(d.data() + 24);
  }
  return track;
}

std::string count(uint32_t number, const char* one, const char* many) {
  return std::to_string(number) + " " + (number == 1 ? one : many);
}

}  // namespace

DiscStatus read_disc_status(const ScsiSender& send) {
  DiscStatus status;
  ScsiReply ready;
  for (int attempt = 0; attempt < kUnitAttentionTries; ++attempt) {
    // Six zero bytes are TEST UNIT READY, which transfers no data. Only unit attention is worth
    // repeating; if it persists through the last try, it is reported as a failure below.
    ready = send(std::vector<uint8_t>(6, 0), 0);
    if (ready.completed || (ready.sense_key & 0x0F) != kSenseUnitAttention) break;
  }
  if (no_disc(ready)) {
    status.kind = DiscStatus::kNone;
    return status;
  }
  if (!ready.completed) {
    status.problem = failure("TEST UNIT READY", ready);
    return status;
  }

  std::vector<uint8_t> cdb = cdb10(0x51);
  cdb[8] = 34;
  const ScsiReply info = send(cdb, 34);
  // The disc can be removed after the readiness test, so its absence is checked again here.
  if (no_disc(info)) {
    status.kind = DiscStatus::kNone;
    return status;
  }
  if (!info.completed || info.data.size() < 12) {
    status.problem = failure("READ DISC INFORMATION", info);
    return status;
  }
  const std::vector<uint8_t>& d = info.data;
  // Byte 2 packs three values: 0x15 gives disc status 1 (appendable), last session state 1
  // (incomplete) and the erasable bit set.
  const uint8_t disc = d[2] & 0x03;
  const uint8_t last_session = (d[2] >> 2) & 0x03;
  status.erasable = (d[2] & 0x10) != 0;
  const uint32_t session_count = d[4] | uint32_t{d[9]} << 8;
  const uint32_t last_track = d[6] | uint32_t{d[11]} << 8;
  if (disc == kDiscBlank) {
    status.kind = DiscStatus::kBlank;
  } else if (disc == kDiscAppendable) {
    status.kind = DiscStatus::kAppendable;
  } else if (disc == kDiscClosed) {
    status.kind = DiscStatus::kClosed;
  } else {
    // kind still holds its initial kUnknown here, so only the reason needs setting.
    status.problem = "not a disc that is written in sessions (disc status 3)";
    return status;
  }
  // The count is a 16-bit value and each track costs one command, so this also bounds the loop
  // below.
  if (last_track > kMostTracks) {
    status.kind = DiscStatus::kUnknown;
    status.problem = "the recorder reports " + std::to_string(last_track) + " tracks";
    return status;
  }

  // Every track, grouped into the sessions that hold recorded blocks.
  for (uint32_t number = 1; number <= last_track; ++number) {
    std::string problem;
    const std::optional<TrackInfo> track = read_track(send, number, &problem);
    if (!track) {
      // kind was already set from the disc information and has to be put back, since the session
      // list is only partly built.
      status.kind = DiscStatus::kUnknown;
      status.problem = problem;
      return status;
    }
    // Done before tracks without data are skipped, since the writable track is often still empty.
    // If several tracks are writable, the last one read wins.
    if (track->writable) {
      status.free_blocks = track->free_blocks;
      status.next_writable_address = track->next_writable;
    }
    if (track->recorded == 0) continue;
    const uint32_t end = track->start + track->recorded;
    // Only the latest session is compared, so the grouping relies on tracks of one session having
    // consecutive numbers.
    if (status.sessions.empty() || status.sessions.back().number != track->session) {
      // On an appendable disc, sessions numbered below the drive's session count are complete; the
      // last one is complete only if the drive reports that state.
      const bool complete = disc == kDiscClosed || track->session < session_count ||
                            last_session == kSessionComplete;
      status.sessions.push_back({track->session, track->start, track->recorded, complete});
    } else {
      // The length runs from the session's start and so includes gaps between tracks: start 0 and
      // a later track of 500 blocks at 1150 give 1650.
      status.sessions.back().blocks = end - status.sessions.back().start;
    }
  }
  // An incomplete last session without recorded blocks is not in the list, so the back entry is
  // then an earlier, complete one and no interruption is reported.
  status.interrupted = disc == kDiscAppendable && last_session == kSessionIncomplete &&
                       !status.sessions.empty() && !status.sessions.back().complete;
  if (disc != kDiscAppendable) status.next_writable_address.reset();

  // The last complete session's start as the table of contents gives it, as a program
  // that builds the next session's image asks for it.
  bool any_complete = false;
  for (const DiscSession& session : status.sessions) any_complete = any_complete || session.complete;
  // A refused or short answer here is not an error: the start stays unset and the rest of the
  // status remains valid.
  if (disc == kDiscAppendable && any_complete && status.next_writable_address) {
    cdb = cdb10(0x43);
    cdb[2] = 0x01;  // format 1: multi-session information
    cdb[8] = 12;
    const ScsiReply toc = send(cdb, 12);
    if (toc.completed && toc.data.size() >= 12) {
      status.last_session_start = scsi::get_be32(toc.data.data() + 8);
    }
  }
  // The two addresses are useful only as a pair, so after this line either both are set or neither
  // is.
  if (!status.last_session_start) status.next_writable_address.reset();
  return status;
}

// Unknown, missing and blank discs give a single line. Only appendable and closed discs go on to
// the session list.
std::vector<std::string> describe_disc_status(const DiscStatus& status) {
  std::vector<std::string> lines;
  const std::string erasable = status.erasable ? "erasable" : "not erasable";
  const std::string free = count(status.free_blocks, "block free", "blocks free");
  switch (status.kind) {
    case DiscStatus::kUnknown:
      return {"disc: cannot be told: " + status.problem};
    case DiscStatus::kNone:
      return {"disc: none"};
    case DiscStatus::kBlank:
      return {"disc: blank, " + erasable + ", " + free};
    case DiscStatus::kAppendable:
    case DiscStatus::kClosed:
      break;
  }
  const uint32_t sessions = static_cast<uint32_t>(status.sessions.size());
  lines.push_back(std::string("disc: ") +
                  (status.kind == DiscStatus::kAppendable ? "appendable" : "closed") + ", " +
                  erasable + ", " + count(sessions, "session", "sessions") + ", " + free);
  for (const DiscSession& session : status.sessions) {
    lines.push_back("session " + std::to_string(session.number) + ": start " +
                    std::to_string(session.start) + ", " +
                    count(session.blocks, "block", "blocks") +
                    (session.complete ? "" : ", open"));
  }
  if (status.interrupted) {
    lines.push_back("the last session was left open by an interrupted burn");
  }
  if (status.last_session_start && status.next_writable_address) {
    lines.push_back("msinfo: " + std::to_string(*status.last_session_start) + "," +
                    std::to_string(*status.next_writable_address) +
                    " (the last session's start, the next writable address)");
  }
  return lines;
}

}  // namespace host
