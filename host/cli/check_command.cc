/*
 * Checks an ISO 9660 session, in an image file or on a disc, against the MD5 tags recorded inside
 * it. Both commands wrap their source in a BlockReader and pass it to check_session, which hashes
 * from the session's first block, past the volume descriptors, and then follows the superblock,
 * tree and session tags. One running MD5 serves all three, so blocks have to be hashed in order
 * and once each. The resulting SessionCheck supplies both the exit status and the printed verdict.
 */
#include "host/cli/check_command.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "host/scsi/recorder_probe.h"
#include "host/core/terminal_text.h"
#include "platform/checksum_tags.h"
#include "platform/files.h"
#include "platform/md5.h"

namespace host {

namespace {

constexpr uint32_t kBlock = 2048;
// Blocks read at a time between tags.
constexpr uint32_t kChunk = 32;
// Volume descriptors looked at before the set's terminator is given up on.
constexpr uint32_t kMaxDescriptors = 64;

const char* tag_label(platform::TagKind kind) {
  switch (kind) {
    case platform::TagKind::SUPERBLOCK: return "superblock";
    case platform::TagKind::TREE: return "tree";
    case platform::TagKind::SESSION: return "session";
    case platform::TagKind::RELOCATED: break;
  }
  return "relocated superblock";
}

// Keeps a position and an MD5 in step: md5_ covers the blocks from the start up to, but not
// including, next_. A tag's digest covers only the blocks before it, so a tag is first peeked at,
// compared with md5(), and only then taken into the hash for the tags after it.
class Walk {
 public:
  Walk(const BlockReader& read, uint32_t start) : read_(read), start_(start), next_(start) {}

  // Reads and hashes blocks up to (not including) `end`; false when one cannot be read.
  bool hash_until(uint32_t end) {
    std::vector<uint8_t> buffer(size_t{kChunk} * kBlock);
    while (next_ < end) {
      // The last run is cut to what is left: from block 19 to 100 the counts are 32, 32 and 17.
      const uint32_t count = std::min(kChunk, end - next_);
      if (!read(next_, count, buffer.data())) return false;
      md5_.update(buffer.data(), size_t{count} * kBlock);
      next_ += count;
    }
    return true;
  }

  // Reads block `lba` (the next one) into `block`, without hashing it yet.
  bool peek(uint32_t lba, uint8_t* block) { return read(lba, 1, block); }
  // `block` must be what peek just read at next(); hashing other bytes or skipping this call would
  // spoil the digest for the later tags.
  void take(const uint8_t* block) {
    md5_.update(block, kBlock);
    ++next_;
  }
  uint32_t next() const { return next_; }
  const platform::Md5& md5() const { return md5_; }
  const std::string& problem() const { return problem_; }

 private:
  bool read(uint32_t lba, uint32_t count, uint8_t* out) {
    // Each read overwrites the problem, so it is empty after a success. check_from relies on this
    // to tell a failed read from a used-up descriptor limit.
    problem_ = read_(lba, count, out);
    return problem_.empty();
  }

  // A reference, not a copy: the caller's reader must outlive the Walk.
  const BlockReader& read_;
  uint32_t start_;
  uint32_t next_;
  platform::Md5 md5_;
  std::string problem_;
};

SessionCheck unreadable(SessionCheck check, const std::string& problem) {
  check.result = SessionCheck::kUnreadable;
  check.problem = problem;
  return check;
}

// Returns early with the default result, kNoTags, until a superblock tag has been found; from then
// on a missing or differing tag is a mismatch. `may_relocate` is false on the second call, which
// limits relocation to one jump.
SessionCheck check_from(const BlockReader& read, uint32_t start, bool may_relocate) {
  SessionCheck check;
  check.start = start;
  Walk walk(read, start);
  uint8_t block[kBlock];
  // The 16 blocks ahead of the descriptors are not examined but belong to the range the tags
  // cover, so they are hashed too.
  if (!walk.hash_until(start + 16)) return unreadable(check, walk.problem());
  // The volume descriptors, up to the set's terminator.
  for (uint32_t n = 0;; ++n) {
    // The limit is tested first, so after 64 descriptors no further block is read and problem() is
    // still empty from the last good read; that case ends as kNoTags, not as unreadable.
    if (n == kMaxDescriptors || !walk.peek(walk.next(), block)) {
      if (!walk.problem().empty()) return unreadable(check, walk.problem());
      check.problem = "no ISO 9660 volume descriptors at block " + std::to_string(start + 16);
      return check;
    }
    if (std::memcmp(block + 1, "CD001", 5) != 0) {
      check.problem = "no ISO 9660 volume descriptors at block " + std::to_string(start + 16);
      return check;
    }
    walk.take(block);
    if (block[0] == 255) break;
  }
  platform::TagKind expected = platform::TagKind::SUPERBLOCK;
  // The superblock tag is looked for right after the terminator. With start 0, a descriptor at 16
  // and the terminator at 17, this is block 18.
  uint32_t at = walk.next();
  while (true) {
    // Does nothing on the first pass, where `at` is already the next block. Later it hashes
    // everything between two tags, the earlier tag included.
    if (!walk.hash_until(at)) return unreadable(check, walk.problem());
    if (!walk.peek(at, block)) return unreadable(check, walk.problem());
    platform::ChecksumTag tag;
    const bool found = platform::parse_checksum_tag(block, kBlock, &tag);
    if (expected == platform::TagKind::SUPERBLOCK) {
      // The jump must lead forward, because block `at` has been consumed and a reader is only
      // called with ascending addresses. The session it names gets a new Walk, so its hash starts
      // afresh at its own first block.
      if (found && tag.kind == platform::TagKind::RELOCATED && may_relocate && tag.has_next &&
          tag.next > at) {
        return check_from(read, tag.next, false);
      }
      if (!found || tag.kind != platform::TagKind::SUPERBLOCK) {
        check.problem = "no checksum tags (none after the volume descriptors, block " +
                        std::to_string(at) + "): it was written without them (--no-md5, or " +
                        "by a program that writes none)";
        return check;
      }
    } else if (!found || tag.kind != expected) {
      check.result = SessionCheck::kMismatch;
      check.problem = std::string("no ") + tag_label(expected) + " tag at block " +
                      std::to_string(at) + ", where the one before it says it lies";
      return check;
    }
    uint8_t digest[16];
    // Taken from the running state, which goes on being updated for the next tag.
    walk.md5().digest(digest);
    // The tag must agree on its own place as well as on the digest. For start 0 and a tag at 18,
    // range_size has to be 18, covering blocks 0 to 17.
    if (tag.pos != at || tag.range_start != start || tag.range_size != at - start ||
        std::memcmp(digest, tag.md5, 16) != 0) {
      check.result = SessionCheck::kMismatch;
      check.problem = std::string("the ") + tag_label(tag.kind) + " tag at block " +
                      std::to_string(at) + " does not match blocks " + std::to_string(start) +
                      " to " + std::to_string(at - 1) + " (recorded " +
                      platform::md5_hex(tag.md5) + ", read " + platform::md5_hex(digest) + ")";
      return check;
    }
    ++check.tags;
    walk.take(block);
    // Counts the tag's own block too: a tag at 18 in a session from 0 gives 19.
    check.blocks = at + 1 - start;
    if (tag.kind == platform::TagKind::SESSION) break;
    // A next address at or before this tag would make hash_until return at once and peek read
    // backwards, so it ends the check here.
    if (!tag.has_next || tag.next <= at) {
      check.result = SessionCheck::kMismatch;
      check.problem = std::string("the ") + tag_label(tag.kind) + " tag at block " +
                      std::to_string(at) + " names no later tag";
      return check;
    }
    expected = tag.kind == platform::TagKind::SUPERBLOCK ? platform::TagKind::TREE
                                                         : platform::TagKind::SESSION;
    at = tag.next;
  }
  check.result = SessionCheck::kSound;
  return check;
}

}  // namespace

SessionCheck check_session(const BlockReader& read, uint32_t start) {
  // Only a check from block 0 may follow a relocated superblock; a session further on is checked
  // where it stands.
  return check_from(read, start, start == 0);
}

int check_exit_status(const SessionCheck& check) {
  switch (check.result) {
    case SessionCheck::kSound: return 0;
    case SessionCheck::kMismatch: return 4;
    case SessionCheck::kNoTags:
    case SessionCheck::kUnreadable: break;
  }
  return 1;
}

// Gives the verdict without the program's name or a newline, which the callers add.
std::string describe_check(const std::string& what, const SessionCheck& check) {
  switch (check.result) {
    case SessionCheck::kSound:
      return what + ": sound: the session at block " + std::to_string(check.start) + " (" +
             std::to_string(check.blocks) + " blocks) matches its " + std::to_string(check.tags) +
             " MD5 tags";
    case SessionCheck::kMismatch:
      return what + ": MD5 MISMATCH: " + check.problem;
    case SessionCheck::kNoTags:
      return what + ": cannot be checked: " + check.problem;
    case SessionCheck::kUnreadable: break;
  }
  return what + ": cannot be read: " + check.problem;
}

int run_check_file(const std::string& path, std::ostream& out, std::ostream& err) {
  const std::string shown = printable(path);
  platform::File* file = platform::file_open_read(path.c_str());
  platform::FileStatus status{};
  if (file == nullptr) {
    // Saved at once, since the calls below may change errno before it is compared with EISDIR.
    const int reason = errno;
    std::string why = platform::system_reason(reason);
    if (platform::file_status(path.c_str(), &status) && status.kind == platform::FILE_OTHER) {
      why = "not a regular file (a FIFO, socket or device); a disc in a recorder is checked "
            "with check -d N";
    } else if (reason == EISDIR) {
      why = "it is a folder, not an image file";
    }
    err << "ortolan: " << shown << ": cannot be read: " << why << "\n";
    return 1;
  }
  const uint64_t size = platform::file_status_of(file, &status) ? status.size : 0;
  // The volume descriptors start at block 16: a shorter file holds no ISO 9660 volume.
  if (size < uint64_t{17} * kBlock) {
    platform::file_close(file);
    err << "ortolan: " << shown << ": cannot be checked: not an ISO 9660 image: "
        << (size == 0 ? std::string("the file is empty")
                      : "only " + std::to_string(size) + " bytes, too few for the volume " +
                            "descriptors at block 16")
        << "\n";
    return 1;
  }
  // The first block not yet read from the file. The reader below captures it by reference and
  // moves it on with each call, so reading is sequential and needs no seek.
  uint32_t position = 0;
  // Forward only: blocks before `lba` are read and dropped. A read that stops short names
  // the first block not wholly in the file.
  std::vector<uint8_t> skip(kBlock);
  const BlockReader read = [&](uint32_t lba, uint32_t count, uint8_t* into) -> std::string {
    const auto ends_at = [&](uint32_t block) {
      return "the file ends at block " + std::to_string(block) + " (" + std::to_string(size) +
             " bytes): the image is cut short";
    };
    // Runs only when there is a gap, as after a jump to a relocated session.
    for (; position < lba; ++position) {
      const int64_t n = platform::file_read(file, skip.data(), kBlock);
      if (n < 0) return "block " + std::to_string(position) + ": " + platform::system_reason(errno);
      if (n != kBlock) return ends_at(position);
    }
    const size_t want = size_t{count} * kBlock;
    size_t got = 0;
    while (got < want) {
      const int64_t n = platform::file_read(file, into + got, want - got);
      // Names the block where reading stopped: with 5000 bytes of the run read, got / kBlock is 2,
      // so it is position + 2.
      const uint32_t block = position + static_cast<uint32_t>(got / kBlock);
      if (n < 0) return "block " + std::to_string(block) + ": " + platform::system_reason(errno);
      if (n == 0) return ends_at(block);
      got += static_cast<size_t>(n);
    }
    position += count;
    return "";
  };
  const SessionCheck check = check_session(read, 0);
  platform::file_close(file);
  const int exit_status = check_exit_status(check);
  if (exit_status == 0) {
    out << describe_check(shown, check) << "\n";
  } else {
    err << "ortolan: " << describe_check(shown, check) << "\n";
  }
  return exit_status;
}

}  // namespace host

namespace host {

namespace {

// READ(10) of `count` blocks at `lba` through `send`; "" when read, else the drive's sense.
std::string read_blocks(const ScsiSender& send, uint32_t lba, uint32_t count, uint8_t* out) {
  // The address goes in four bytes and the count in two, high byte first: block 0x12345 becomes 00
  // 01 23 45, and 32 blocks become 00 20.
  const std::vector<uint8_t> cdb{0x28, 0, static_cast<uint8_t>(lba >> 24),
                                 static_cast<uint8_t>(lba >> 16), static_cast<uint8_t>(lba >> 8),
                                 static_cast<uint8_t>(lba), 0, static_cast<uint8_t>(count >> 8),
                                 static_cast<uint8_t>(count), 0};
  const ScsiReply reply = send(cdb, size_t{count} * kBlock);
  if (!reply.answered) return "the drive did not answer in time";
  // A reply with less data than asked for counts as a failure even when the command completed, so
  // the copy below never reads past the reply.
  if (!reply.completed || reply.data.size() < size_t{count} * kBlock) {
    char sense[32];
    // Hexadecimal key/code/qualifier: key 3, code 0x11 and qualifier 5 print as 3/11/05.
    std::snprintf(sense, sizeof sense, "%X/%02X/%02X", reply.sense_key, reply.asc, reply.ascq);
    return std::string("READ(10) failed, sense ") + sense;
  }
  std::memcpy(out, reply.data.data(), size_t{count} * kBlock);
  return "";
}

}  // namespace

int run_check_command(const std::vector<std::string>& args, const std::string& module_dir,
                      std::ostream& out, std::ostream& err) {
  const char* usage = "check takes FILE (an image file) or -d N (the disc in recorder N)";
  if (args.size() == 1 && args[0] != "-d") return run_check_file(args[0], out, err);
  // At most two characters, all digits, so the number lies within 0 to 99 and stoul cannot throw.
  // A lone "-d" also ends here.
  if (args.size() != 2 || args[0] != "-d" || args[1].empty() || args[1].size() > 2 ||
      args[1].find_first_not_of("0123456789") != std::string::npos) {
    err << "ortolan: " << usage << "\n";
    return 2;
  }
  const size_t wanted = std::stoul(args[1]);
  const std::string what = "the disc in recorder " + args[1];
  bool found = false;
  // Stays 1 when the recorder is found but has no complete session to check.
  int status = 1;
  const RecorderProbe probe = probe_recorders_using(
      module_dir, [&](size_t index, const ScsiSender& send) {
        if (index != wanted) return;
        found = true;
        const DiscStatus disc = read_disc_status(send);
        const DiscSession* last = nullptr;
        // Keeps the last complete one in list order; an incomplete session after it is passed
        // over. The pointer refers into `disc` and is used only within this callback.
        for (const DiscSession& session : disc.sessions) {
          if (session.complete) last = &session;
        }
        if (last == nullptr) {
          err << "ortolan: " << what << " cannot be checked: "
              << (disc.kind == DiscStatus::kUnknown ? disc.problem : "it holds no complete session")
              << "\n";
          return;
        }
        // A run that cannot be read is read again block by block, to name the first.
        const BlockReader read = [&](uint32_t lba, uint32_t count, uint8_t* into) {
          if (read_blocks(send, lba, count, into).empty()) return std::string();
          for (uint32_t i = 0; i < count; ++i) {
            // Each block goes to its own place in the buffer, so if all the single reads succeed
            // the run is as complete as one read in one piece.
            const std::string one = read_blocks(send, lba + i, 1, into + size_t{i} * kBlock);
            if (!one.empty()) return "block " + std::to_string(lba + i) + ": " + one;
          }
          return std::string();  // each block alone could be read
        };
        const SessionCheck check = check_session(read, last->start);
        status = check_exit_status(check);
        if (status == 0) {
          out << describe_check(what, check) << "\n";
        } else {
          err << "ortolan: " << describe_check(what, check) << "\n";
        }
      });
  // Distinguishes a number that matched no recorder (status 2) from a disc that failed its check;
  // the probe's own problem is added when it has one.
  if (!found) {
    err << "ortolan: no recorder " << wanted << " (ortolan info lists them, from 0)"
        << (probe.problem.empty() ? "" : ": " + probe.problem) << "\n";
    return 2;
  }
  return status;
}

}  // namespace host
