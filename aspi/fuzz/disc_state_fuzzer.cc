// Fuzzes what a virtual recorder does with the state file of its disc: the text is parsed
// as the recorder parses PATH.state, and every state it accepts is asked the questions a
// recording program asks (READ DISC INFORMATION, READ TRACK INFORMATION by each address
// type, READ TOC in both formats and both address forms), then written to, its track and
// session closed, and written back and read again. Beyond the sanitizers' findings it stops
// on a reply that contradicts the state it describes, and on a state that the recorder
// itself would leave but could not read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "aspi/disc_state.h"
#include "aspi/mmc_replies.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto disc = aspi::DiscState::parse(text, &error);
  if (!disc) {
    expect(!error.empty(), "a refused state without a reason");
    return 0;
  }
  expect(disc->tracks().size() <= aspi::kMaxTracks, "more than 99 tracks accepted");
  expect_round_trip(*disc, "reading");
  ask_everything(*disc);
  record_and_close(*disc);
  return 0;
}
