// The recorded state of a CD in a virtual recorder: its capacity, its tracks and sessions,
// and whether a further session may follow. This is what PATH.state holds; the blocks
// themselves are in PATH. Pure data with the rules of track-at-once recording: writes
// append at the next writable address, closing a session leaves the lead-out, the next
// lead-in and the pregap before the next writable address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace aspi {

// The highest capacity whose lead-out start still has a time code (99:59:74).
constexpr uint32_t kMaxCapacity = 449849;
// Blocks between the end of a closed session and the next writable address: lead-out
// (6750 after the first session, 2250 after later ones), the next lead-in (4500) and the
// first track's pregap (150).
constexpr uint32_t kFirstSessionGap = 11400;
constexpr uint32_t kLaterSessionGap = 6900;
// Blocks between a closed track and the next track of the same session.
constexpr uint32_t kTrackPregap = 150;
// Track numbers of a CD run from 1 to 99: a disc holds at most 99 tracks.
constexpr uint32_t kMaxTracks = 99;

enum class DataMode : uint8_t { kMode1 = 1, kMode2Form1 = 2 };

struct Track {
  uint32_t number;   // 1.., across the disc
  uint32_t session;  // 1..
  uint32_t start;    // first block
  uint32_t length;   // blocks recorded
  bool complete;     // closed; only the last track may be open
  DataMode mode;
  friend bool operator==(const Track&, const Track&) = default;
};

// Disc status and state of the last session, with the values READ DISC INFORMATION gives.
enum class DiscStatus : uint8_t { kEmpty = 0, kIncomplete = 1, kComplete = 2 };
enum class SessionState : uint8_t { kEmpty = 0, kIncomplete = 1, kComplete = 3 };

enum class CloseResult { kClosed, kNotIncompleteTrack, kEmptyTrack, kEmptySession };

class DiscState {
 public:
  explicit DiscState(uint32_t capacity);

  uint32_t capacity() const { return capacity_; }
  const std::vector<Track>& tracks() const { return tracks_; }
  uint32_t closed_sessions() const { return closed_sessions_; }
  // True when no further session may be written (closed without the multi-session
  // choice, or no room left for one).
  bool closed() const { return closed_; }

  DiscStatus status() const;
  SessionState last_session_state() const;
  // Sessions on the disc, counting the open one (also when it is still empty).
  uint32_t session_count() const;
  uint32_t first_track_of_last_session() const;
  uint32_t last_track_of_last_session() const;

  // The incomplete track: the open track being written, or else the invisible track the
  // next write would start (length 0). Empty when the disc is closed.
  std::optional<Track> incomplete_track() const;
  // Where the next write must start; empty when the disc is closed or full.
  std::optional<uint32_t> next_writable_address() const;
  // True when the next write would open a track and the disc holds kMaxTracks already.
  bool track_numbers_exhausted() const;
  // Blocks from the next writable address to the capacity; 0 when there is none.
  uint32_t free_blocks() const;
  // True when every block of [lba, lba + count) has been recorded.
  bool recorded(uint32_t lba, uint32_t count) const;
  // The track (complete or incomplete, invisible included) whose area holds `lba`.
  std::optional<Track> track_at(uint32_t lba) const;
  // The first track of `session` (the invisible track for an empty open session).
  std::optional<Track> first_track_of_session(uint32_t session) const;

  // Appends `count` blocks at the next writable address, opening a track when none is
  // open. REQUIRES: a next writable address with at least `count` free blocks, and
  // !track_numbers_exhausted().
  void record(uint32_t count, DataMode mode);
  // Closes the open track if its number is `number`.
  CloseResult close_track(uint32_t number);
  // Closes the open session (and its open track); the disc is closed too unless
  // `allow_next_session` and a next session still fits.
  CloseResult close_session(bool allow_next_session);
  // Forgets every track and session: a blank disc of the same capacity.
  void blank();

  // The text form kept in PATH.state, and back. parse() checks every field and that the
  // tracks and sessions make a disc that could have been recorded (at most kMaxTracks
  // tracks, the gaps a session or track leaves before the next, the closed sessions
  // matching the tracks); otherwise empty with the reason in *error.
  std::string serialize() const;
  static std::optional<DiscState> parse(const std::string& text, std::string* error);

  friend bool operator==(const DiscState&, const DiscState&) = default;

 private:
  uint32_t invisible_track_start() const;
  bool open_session_has_tracks() const;

  uint32_t capacity_;
  std::vector<Track> tracks_;
  uint32_t closed_sessions_ = 0;
  bool closed_ = false;
};

// The CD time code (minute, second, frame) of a block address, as the four bytes
// 0, M, S, F; addresses before block 0 (the lead-in) wrap as on a real disc.
uint32_t lba_to_msf(int32_t lba);

}  // namespace aspi
