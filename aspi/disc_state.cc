/*
 * Keeps a disc as a list of tracks, a count of closed sessions and a closed flag, and answers
 * questions about it from these and the capacity. incomplete_track() is the hub: it returns the
 * open track or makes up the one the next write would start, and the address and session queries
 * build on it. record() extends that track, close_track() and close_session() finish it, and
 * blank() drops them all. serialize() and parse() carry the same fields as text, and parse() hands
 * out a state only after consistent() has accepted it. Nothing here locks, so callers must
 * serialise access to a shared object.
 */
#include "aspi/disc_state.h"

#include <sstream>

namespace aspi {

DiscState::DiscState(uint32_t capacity) : capacity_(capacity) {}

// A disc whose sessions are all closed still counts as incomplete while another session may
// follow; only closed_ makes it complete.
DiscStatus DiscState::status() const {
  if (closed_) return DiscStatus::kComplete;
  return tracks_.empty() ? DiscStatus::kEmpty : DiscStatus::kIncomplete;
}

// After close_session(true) with room left, the last session is the new open one, so this gives
// kEmpty while status() gives kIncomplete.
SessionState DiscState::last_session_state() const {
  if (closed_) return SessionState::kComplete;
  return open_session_has_tracks() ? SessionState::kIncomplete : SessionState::kEmpty;
}

uint32_t DiscState::session_count() const { return closed_ ? closed_sessions_ : closed_sessions_ + 1; }

uint32_t DiscState::first_track_of_last_session() const {
  // An open session without tracks is found too, through the invisible track; 1 is used only when
  // nothing matches.
  const auto first = first_track_of_session(session_count());
  return first ? first->number : 1;
}

uint32_t DiscState::last_track_of_last_session() const {
  if (closed_) return tracks_.empty() ? 0 : tracks_.back().number;
  // incomplete_track() is empty only when closed_ is set, which the line above has dealt with, so
  // the dereference holds.
  return incomplete_track()->number;
}

bool DiscState::open_session_has_tracks() const {
  // Tracks stand in session order, so the last one alone tells whether the open session has any.
  return !tracks_.empty() && tracks_.back().session == closed_sessions_ + 1;
}

// The gap depends on whether the last track's session is closed. With track 1 at block 0 and 1000
// blocks long, the next track starts at 1150 in the same session, but at 12400 once session 1 is
// closed.
uint32_t DiscState::invisible_track_start() const {
  if (tracks_.empty()) return 0;
  const Track& last = tracks_.back();
  const uint64_t end = uint64_t{last.start} + last.length;
  uint64_t start;
  if (last.session <= closed_sessions_) {
    start = end + (last.session == 1 ? kFirstSessionGap : kLaterSessionGap);
  } else {
    start = end + kTrackPregap;
  }
  // The clamp keeps a sum past 32 bits at the far end, where it compares as beyond the capacity,
  // instead of wrapping to a low address.
  return start > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(start);
}

std::optional<Track> DiscState::incomplete_track() const {
  if (closed_) return std::nullopt;
  if (!tracks_.empty() && !tracks_.back().complete) return tracks_.back();
  // Numbers run on across sessions: after track 3 closes session 1, session 2 opens with track 4.
  const uint32_t number = tracks_.empty() ? 1 : tracks_.back().number + 1;
  // The mode is only a placeholder; record() replaces it with the mode of the first write.
  return Track{number, closed_sessions_ + 1, invisible_track_start(), 0, false, DataMode::kMode1};
}

std::optional<uint32_t> DiscState::next_writable_address() const {
  const auto track = incomplete_track();
  if (!track) return std::nullopt;
  // For the invisible track the length is 0, so this is its start; for an open track it is the
  // block after the last one recorded.
  const uint64_t address = uint64_t{track->start} + track->length;
  if (address >= capacity_) return std::nullopt;
  return static_cast<uint32_t>(address);
}

uint32_t DiscState::free_blocks() const {
  const auto address = next_writable_address();
  return address ? capacity_ - *address : 0;
}

// The range must lie inside one track. Looking at tracks singly is enough because a gap of
// unrecorded blocks separates neighbours: with tracks at 0..999 and from 1150, recorded(990, 20)
// is false. An empty range counts as recorded anywhere.
bool DiscState::recorded(uint32_t lba, uint32_t count) const {
  const uint64_t end = uint64_t{lba} + count;
  for (const Track& track : tracks_) {
    const uint64_t track_end = uint64_t{track.start} + track.length;
    if (lba >= track.start && end <= track_end) return true;
  }
  return count == 0;
}

std::optional<Track> DiscState::track_at(uint32_t lba) const {
  for (const Track& track : tracks_) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids a start + length
    // sum that could overflow.
    if (lba >= track.start && lba - track.start < track.length) return track;
  }
  // Past the recorded blocks, the rest of the disc up to the capacity belongs to the incomplete
  // track. A block in the gap before it matches neither test and gives no track.
  const auto open = incomplete_track();
  if (open && lba >= open->start && lba < capacity_) return open;
  return std::nullopt;
}

std::optional<Track> DiscState::first_track_of_session(uint32_t session) const {
  for (const Track& track : tracks_) {
    if (track.session == session) return track;
  }
  const auto open = incomplete_track();
  if (open && open->session == session) return open;
  return std::nullopt;
}

bool DiscState::track_numbers_exhausted() const {
  // The size test comes before back(), which would be invalid on an empty list. An open 99th track
  // can still grow, so it does not count as exhausted.
  return !closed_ && tracks_.size() >= kMaxTracks && tracks_.back().complete;
}

void DiscState::record(uint32_t count, DataMode mode) {
  // Only the write that opens a track sets its mode; later writes to the open track leave it
  // unchanged, whatever they pass.
  if (tracks_.empty() || tracks_.back().complete) {
    Track track = *incomplete_track();
    track.mode = mode;
    tracks_.push_back(track);
  }
  // Neither the capacity nor the sum is checked here, so the caller's check of the free blocks is
  // what keeps the track on the disc.
  tracks_.back().length += count;
}

CloseResult DiscState::close_track(uint32_t number) {
  const auto open = incomplete_track();
  if (!open || open->number != number) return CloseResult::kNotIncompleteTrack;
  // The invisible track also ends here, as its length is 0. Past this test the open track is a
  // real entry, the last one in tracks_.
  if (open->length == 0) return CloseResult::kEmptyTrack;
  tracks_.back().complete = true;
  return CloseResult::kClosed;
}

CloseResult DiscState::close_session(bool allow_next_session) {
  if (closed_) return CloseResult::kNotIncompleteTrack;
  if (!open_session_has_tracks()) return CloseResult::kEmptySession;
  tracks_.back().complete = true;
  // The count must rise before invisible_track_start() is asked, so that it adds the session gap
  // and not the pregap. With capacity 20000 and a first session ending at 9000, the next start is
  // 20400, so the disc closes; the pregap alone would give 9150 and seem to fit.
  ++closed_sessions_;
  if (!allow_next_session || invisible_track_start() >= capacity_) closed_ = true;
  return CloseResult::kClosed;
}

// Clearing closed_ as well makes a finished disc writable again.
void DiscState::blank() {
  tracks_.clear();
  closed_sessions_ = 0;
  closed_ = false;
}

// The order and spelling of the fields are those parse() expects, so a change here needs the same
// change there. The mode goes out as its enum number, 1 or 2.
std::string DiscState::serialize() const {
  std::ostringstream out;
  out << "ortolan-disc 1\n";
  out << "capacity " << capacity_ << "\n";
  out << "closed-sessions " << closed_sessions_ << "\n";
  out << "closed " << (closed_ ? "yes" : "no") << "\n";
  for (const Track& track : tracks_) {
    out << "track " << track.number << " session " << track.session << " start " << track.start
        << " length " << track.length << " complete " << (track.complete ? "yes" : "no") << " mode "
        << static_cast<int>(track.mode) << "\n";
  }
  return out.str();
}

namespace {

// "KEY N" with N of decimal digits only, at most 2^32 - 1.
bool read_number(std::istream& in, const char* key, uint32_t* value) {
  std::string word, digits;
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; a ten-digit value
  // above that is refused after the loop. *value is written only on success.
  if (!(in >> word) || word != key || !(in >> digits) || digits.empty() || digits.size() > 10) return false;
  uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(number);
  return true;
}

bool read_flag(std::istream& in, const char* key, bool* value) {
  std::string word, flag;
  if (!(in >> word) || word != key || !(in >> flag) || (flag != "yes" && flag != "no")) return false;
  *value = flag == "yes";
  return true;
}

// Checks that the tracks and sessions make a disc that could have been recorded. Sums are
// taken in 64 bits, so that no field near 2^32 wraps into a value that passes.
bool consistent(const std::vector<Track>& tracks, uint32_t capacity, uint32_t closed_sessions, bool closed,
                std::string* error) {
  uint64_t previous_end = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    if (track.number != i + 1) {
      *error = "track numbers do not run 1, 2, 3, ...";
      return false;
    }
    const uint64_t session = track.session;
    const uint64_t previous_session = i == 0 ? 0 : tracks[i - 1].session;
    // The first track must be in session 1, and each later one in the same session as its
    // predecessor or the next.
    const bool session_follows =
        i == 0 ? session == 1 : session == previous_session || session == previous_session + 1;
    if (!session_follows) {
      *error = "track " + std::to_string(track.number) + " skips a session";
      return false;
    }
    // What lies between the previous track and this one: nothing before the first track,
    // a pregap within a session, and lead-out, lead-in and pregap between sessions.
    uint64_t gap = 0;
    if (i > 0 && session == previous_session) {
      gap = kTrackPregap;
    } else if (i > 0) {
      gap = previous_session == 1 ? kFirstSessionGap : kLaterSessionGap;
    }
    const uint64_t end = uint64_t{track.start} + track.length;
    // The gap is a minimum, so a later start passes. If track 1 covers blocks 0 to 999 of session
    // 1, a track 2 in session 2 may start at 12400 but not at 12399.
    if (track.length == 0 || track.start < previous_end + gap || end > capacity) {
      *error = "track " + std::to_string(track.number) + " overlaps another or lies beyond the capacity";
      return false;
    }
    if (!track.complete && i + 1 != tracks.size()) {
      *error = "track " + std::to_string(track.number) + " is open but is not the last track";
      return false;
    }
    previous_end = end;
  }
  const uint64_t last_session = tracks.empty() ? 0 : tracks.back().session;
  const uint64_t closed_count = closed_sessions;
  // The last track lies either in the last closed session or in the open one after it. Without
  // tracks the last session is 0, so only a count of 0 passes; the 64-bit count keeps 4294967295 +
  // 1 from wrapping to 0 and passing too.
  if (closed_count != last_session && closed_count + 1 != last_session) {
    *error = "the number of closed sessions does not match the tracks";
    return false;
  }
  if (!tracks.empty() && !tracks.back().complete && last_session != closed_count + 1) {
    *error = "an open track lies in a closed session";
    return false;
  }
  // Closing a disc takes at least one closed session, and the last track must belong to the last
  // of them.
  if (closed && (closed_count == 0 || last_session != closed_count)) {
    *error = "a closed disc has an open session";
    return false;
  }
  return true;
}

}  // namespace

std::optional<DiscState> DiscState::parse(const std::string& text, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != "ortolan-disc 1") {
    *error = "not a disc state file of this version (first line is not 'ortolan-disc 1')";
    return std::nullopt;
  }
  uint32_t capacity = 0;
  uint32_t closed_sessions = 0;
  bool closed = false;
  const char* header_keys[] = {"capacity", "closed-sessions"};
  uint32_t* header_values[] = {&capacity, &closed_sessions};
  for (int i = 0; i < 2; ++i) {
    // A missing line is read as an empty one, so text that ends early fails in read_number() like
    // a malformed line.
    std::istringstream fields(std::getline(lines, line) ? line : std::string());
    std::string rest;
    // A successful read into rest means extra words after the number, which are refused.
    if (!read_number(fields, header_keys[i], header_values[i]) || fields >> rest) {
      *error = std::string("line '") + header_keys[i] + " N' is missing or malformed";
      return std::nullopt;
    }
  }
  {
    std::istringstream fields(std::getline(lines, line) ? line : std::string());
    std::string rest;
    if (!read_flag(fields, "closed", &closed) || fields >> rest) {
      *error = "line 'closed yes|no' is missing or malformed";
      return std::nullopt;
    }
  }
  // This must precede consistent(), which measures the tracks against the capacity but does not
  // check the capacity itself.
  if (capacity == 0 || capacity > kMaxCapacity) {
    *error = "capacity " + std::to_string(capacity) + " is out of range";
    return std::nullopt;
  }
  std::vector<Track> tracks;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Track track{};
    uint32_t mode = 0;
    std::string rest;
    if (!read_number(fields, "track", &track.number) || !read_number(fields, "session", &track.session) ||
        !read_number(fields, "start", &track.start) || !read_number(fields, "length", &track.length) ||
        !read_flag(fields, "complete", &track.complete) || !read_number(fields, "mode", &mode) ||
        (mode != 1 && mode != 2) || fields >> rest) {
      *error = "malformed track line '" + line + "'";
      return std::nullopt;
    }
    track.mode = static_cast<DataMode>(mode);
    // Checked as the lines come, so that a long file never makes a long list.
    if (tracks.size() == kMaxTracks) {
      *error = "more than " + std::to_string(kMaxTracks) + " tracks";
      return std::nullopt;
    }
    tracks.push_back(track);
  }
  if (!consistent(tracks, capacity, closed_sessions, closed, error)) return std::nullopt;
  // The state is built only after all checks, so a failed parse never yields a half-filled one.
  DiscState state(capacity);
  state.tracks_ = std::move(tracks);
  state.closed_sessions_ = closed_sessions;
  state.closed_ = closed;
  return state;
}

// Block -150 gives 00:00:00 and block -151 gives 449999 frames, which is 99:59:74.
uint32_t lba_to_msf(int32_t lba) {
  // Block 0 is 00:02:00; the lead-in's negative addresses count back from 100:00:00.
  const int64_t frames = lba >= -150 ? int64_t{lba} + 150 : int64_t{lba} + 450150;
  const uint32_t minute = static_cast<uint32_t>(frames / (60 * 75));
  const uint32_t second = static_cast<uint32_t>(frames / 75 % 60);
  const uint32_t frame = static_cast<uint32_t>(frames % 75);
  // The parts are plain binary, not BCD: block 16 is 166 frames, 00:02:16, and gives 0x000210.
  return minute << 16 | second << 8 | frame;
}

}  // namespace aspi
