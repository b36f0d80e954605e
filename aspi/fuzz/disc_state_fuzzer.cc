// Fuzzes what a virtual recorder does with the state file of its disc: the text is parsed
// as the recorder parses PATH.state, and every state it accepts is asked the questions a
// recording program asks (READ DISC INFORMATION, READ TRACK INFORMATION by each address
// type, READ TOC in both formats and both address forms), then written to, its track and
// session closed, and written back and read again. Then the text is put at PATH.state of
// a virtual recorder, which is made and sent the same questions as SCSI commands. Beyond
// the sanitizers' findings it stops on a reply that contradicts the state it describes, on
// a state that the recorder itself would leave but could not read back, and on a recorder
// whose answers are not those of the state (or, for a refused state, not "corrupted
// medium").
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "aspi/disc_files.h"
#include "aspi/disc_state.h"
#include "aspi/drive_config.h"
#include "aspi/mmc_commands.h"
#include "aspi/mmc_replies.h"
#include "aspi/sense.h"
#include "aspi/virtual_recorder.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "disc_state_fuzzer: %s\n", what);
  std::abort();
}

void expect(bool condition, const char* what) {
  if (!condition) fail(what);
}

uint32_t be32(const std::vector<uint8_t>& data, size_t at) {
  return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
}

// A track number as the replies carry it, in two bytes (LSB at `low`, MSB at `high`).
uint32_t split_number(const std::vector<uint8_t>& data, size_t low, size_t high) {
  return uint32_t{data[high]} << 8 | data[low];
}

void ask_disc_information(const aspi::DiscState& disc) {
  for (const bool erasable : {false, true}) {
    const std::vector<uint8_t> data = aspi::disc_information(disc, erasable);
    expect(data.size() == 34, "disc information is not 34 bytes");
    expect(split_number(data, 6, 11) == disc.last_track_of_last_session(), "last track number wrapped");
    expect(split_number(data, 4, 9) == disc.session_count(), "session count wrapped");
    expect(disc.last_track_of_last_session() <= aspi::kMaxTracks + 1, "a track number past 100");
  }
}

void ask_track_information(const aspi::DiscState& disc, uint8_t address_type, uint32_t number) {
  const aspi::Reply reply = aspi::track_information(disc, address_type, number);
  const auto* data = std::get_if<std::vector<uint8_t>>(&reply);
  if (data == nullptr) return;
  expect(data->size() == 48, "track information is not 48 bytes");
  const uint32_t track = split_number(*data, 2, 32);
  expect(track >= 1 && track <= aspi::kMaxTracks + 1, "track information names an impossible track");
  if (address_type == 1 && number != 0xFF) expect(track == number, "track information for another track");
  const uint32_t start = be32(*data, 8);
  expect(start <= disc.capacity() || track == disc.tracks().size() + 1, "a recorded track starts past the capacity");
}

void ask_table_of_contents(const aspi::DiscState& disc) {
  const uint8_t first_tracks[] = {0, 1, 2, 50, 99, 100, 0xAA, 0xFF};
  for (const uint8_t format : {0, 1, 2}) {
    for (const bool msf : {false, true}) {
      for (const uint8_t first : first_tracks) {
        const aspi::Reply reply = aspi::table_of_contents(disc, format, msf, first);
        const auto* data = std::get_if<std::vector<uint8_t>>(&reply);
        if (data == nullptr) continue;
        expect(data->size() >= 12 && (data->size() - 4) % 8 == 0, "table of contents of a broken size");
        expect((size_t{data->at(0)} << 8 | data->at(1)) == data->size() - 2, "table of contents length is wrong");
        expect(data->at(3) >= 1 && data->at(3) <= aspi::kMaxTracks, "table of contents names an impossible track");
      }
    }
  }
}

void ask_everything(const aspi::DiscState& disc) {
  ask_disc_information(disc);
  const uint32_t tracks = static_cast<uint32_t>(disc.tracks().size());
  for (uint32_t number = 0; number <= tracks + 2; ++number) ask_track_information(disc, 1, number);
  ask_track_information(disc, 1, 0xFF);
  ask_track_information(disc, 1, 0xFFFFFFFF);
  for (uint32_t session = 0; session <= disc.session_count() + 1; ++session) ask_track_information(disc, 2, session);
  std::vector<uint32_t> addresses = {0, disc.capacity() - 1, disc.capacity(), 0xFFFFFFFF};
  for (const aspi::Track& track : disc.tracks()) {
    addresses.push_back(track.start);
    addresses.push_back(track.start + track.length - 1);
    addresses.push_back(track.start + track.length);
  }
  for (const uint32_t lba : addresses) ask_track_information(disc, 0, lba);
  ask_table_of_contents(disc);
  (void)disc.free_blocks();
  (void)disc.recorded(0, disc.capacity());
}

// What the recorder keeps on its disc must read back as the same disc.
void expect_round_trip(const aspi::DiscState& disc, const char* after) {
  std::string error;
  const auto again = aspi::DiscState::parse(disc.serialize(), &error);
  if (!again) {
    std::fprintf(stderr, "disc_state_fuzzer: state after %s cannot be read back: %s\n%s", after, error.c_str(),
                 disc.serialize().c_str());
    std::abort();
  }
  expect(*again == disc, "state read back differs");
}

// Changes the disc as the recorder would, where the recorder would allow it.
void record_and_close(aspi::DiscState disc) {
  const auto address = disc.next_writable_address();
  if (address && !disc.track_numbers_exhausted()) {
    disc.record(1, aspi::DataMode::kMode1);
    expect_round_trip(disc, "a write");
    ask_everything(disc);
    aspi::DiscState track_closed = disc;
    if (track_closed.close_track(track_closed.tracks().back().number) == aspi::CloseResult::kClosed) {
      expect_round_trip(track_closed, "closing the track");
    }
  }
  for (const bool next_session : {false, true}) {
    aspi::DiscState session_closed = disc;
    if (session_closed.close_session(next_session) == aspi::CloseResult::kClosed) {
      expect_round_trip(session_closed, "closing the session");
      ask_everything(session_closed);
    }
  }
}

// A virtual recorder's disc in a folder of its own, made once: the blocks file is sparse
// and as large as the largest disc, so that every state's tracks are on it.
class RecorderDisc {
 public:
  RecorderDisc() {
    // In memory where the system offers it: the state is rewritten for every input.
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/disc-state-fuzzer-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) fail("cannot make a temporary folder");
    folder_ = folder;
    path_ = folder_ + "/disc";
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, off_t{aspi::kMaxCapacity} * aspi::kBlockSize) != 0) fail("cannot make the disc");
    close(fd);
  }
  ~RecorderDisc() {
    unlink((path_ + ".state").c_str());
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }

  // A recorder whose disc has `text` as its state. What it says while loading a damaged
  // state is not shown: that is the input most of the time.
  std::unique_ptr<aspi::VirtualRecorder> load(const std::string& text) {
    const std::string state = path_ + ".state";
    const int fd = open(state.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      fail("cannot write the state");
    }
    close(fd);
    aspi::VirtualDriveConfig config;
    config.kind = aspi::VirtualKind::kCdR;
    config.path = path_;
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet, STDERR_FILENO);
    auto recorder = std::make_unique<aspi::VirtualRecorder>(config);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(quiet);
    return recorder;
  }

 private:
  std::string folder_, path_;
};

struct Answer {
  bool good;
  aspi::Sense sense;
  std::vector<uint8_t> data;
};

Answer ask(aspi::VirtualRecorder& recorder, std::vector<uint8_t> cdb, uint16_t length) {
  cdb[7] = static_cast<uint8_t>(length >> 8);
  cdb[8] = static_cast<uint8_t>(length);
  Answer answer{false, {}, std::vector<uint8_t>(length, 0)};
  const aspi::ScsiRequest request{cdb.data(), cdb.size(), length ? aspi::Direction::kIn : aspi::Direction::kNone,
                                  length ? answer.data.data() : nullptr, length};
  const aspi::ScsiOutcome outcome = recorder.execute(request);
  answer.good = outcome.aspi_status == 0x01;
  if (!answer.good) {
    expect(outcome.sense.size() >= 14, "a refusal without sense data");
    answer.sense = {static_cast<uint8_t>(outcome.sense[2] & 0x0F), outcome.sense[12], outcome.sense[13]};
  }
  return answer;
}

// A 10-byte CDB with `field` big-endian in bytes 2 to 5; the allocation length is set by ask().
std::vector<uint8_t> cdb10(uint8_t opcode, uint8_t byte1, uint32_t field, uint8_t byte6) {
  return {opcode, byte1, static_cast<uint8_t>(field >> 24), static_cast<uint8_t>(field >> 16),
          static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field), byte6, 0, 0, 0};
}

// Sends the recorder the questions about its disc; `disc` is what the text parses to.
void ask_recorder(aspi::VirtualRecorder& recorder, const std::optional<aspi::DiscState>& disc) {
  std::vector<Answer> answers;
  const Answer information = ask(recorder, cdb10(0x51, 0, 0, 0), 34);
  answers.push_back(information);
  if (disc) {
    expect(information.good && information.data == aspi::disc_information(*disc, false),
           "the recorder's disc information is not that of its state");
  }
  for (const uint16_t length : {uint16_t{4}, uint16_t{12}, uint16_t{804}}) {
    for (const uint8_t format : {0, 1}) {
      for (const uint8_t msf : {0x00, 0x02}) {
        answers.push_back(ask(recorder, cdb10(0x43, msf, uint32_t{format} << 24, 1), length));
        answers.push_back(ask(recorder, cdb10(0x43, msf, uint32_t{format} << 24, 0xAA), length));
      }
    }
  }
  for (const uint8_t type : {0, 1, 2}) {
    for (const uint32_t number : {0u, 1u, 2u, 99u, 100u, 0xFFu, 11400u, 0xFFFFFFFFu}) {
      answers.push_back(ask(recorder, cdb10(0x52, type, number, 0), 48));
    }
  }
  if (!disc) {
    for (const Answer& answer : answers) {
      expect(!answer.good && answer.sense == aspi::sense::kMediumFormatCorrupted,
             "a recorder with a damaged state answers other than \"corrupted medium\"");
    }
  }
}

RecorderDisc& recorder_disc() {
  static RecorderDisc disc;
  return disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto disc = aspi::DiscState::parse(text, &error);
  if (disc) {
    expect(disc->tracks().size() <= aspi::kMaxTracks, "more than 99 tracks accepted");
    expect_round_trip(*disc, "reading");
    ask_everything(*disc);
    record_and_close(*disc);
  } else {
    expect(!error.empty(), "a refused state without a reason");
  }
  // A state too large to be read is not damaged but unreadable: the drive is not ready.
  if (size > aspi::DiscFiles::kMaxStateBytes) return 0;
  const std::unique_ptr<aspi::VirtualRecorder> recorder = recorder_disc().load(text);
  ask_recorder(*recorder, disc);
  return 0;
}
