#include "aspi/mmc_replies.h"

#include <cassert>

#include "api/scsi_bytes.h"

namespace aspi {
namespace {

// Where the lead-in of a blank disc starts, as its pre-groove tells (97:26:66).
constexpr int32_t kAtipLeadInStart = -11634;
// Lead-in plus the first track's pregap: how far a later session's lead-in lies before it.
constexpr uint32_t kLeadInBeforeTrack = 4500 + 150;
// ADR 1 (position), control 4 (data track recorded uninterrupted).
constexpr uint8_t kDataTrackAdrControl = 0x14;

void put_text(uint8_t* field, size_t width, const std::string& text) {
  assert(text.size() <= width);
  for (size_t i = 0; i < width; ++i) field[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

void put_address(uint8_t* field, uint32_t lba, bool msf) {
  scsi::put_be32(field, msf ? lba_to_msf(static_cast<int32_t>(lba)) : lba);
}

}  // namespace

std::vector<uint8_t> inquiry_data(uint8_t device_type, const std::string& vendor, const std::string& product,
                                  const std::string& revision) {
  std::vector<uint8_t> data(36, 0);
  data[0] = device_type;  // peripheral qualifier 0: connected
  data[1] = 0x80;         // removable medium
  data[2] = 0x05;         // version
  data[3] = 0x02;         // response data format
  data[4] = static_cast<uint8_t>(data.size() - 5);
  put_text(&data[8], 8, vendor);
  put_text(&data[16], 16, product);
  put_text(&data[32], 4, revision);
  return data;
}

std::vector<uint8_t> disc_information(const DiscState& disc, bool erasable) {
  std::vector<uint8_t> data(34, 0);
  scsi::put_be16(&data[0], static_cast<uint16_t>(data.size() - 2));
  data[2] = static_cast<uint8_t>((erasable ? 0x10 : 0) | static_cast<uint8_t>(disc.last_session_state()) << 2 |
                                 static_cast<uint8_t>(disc.status()));
  data[3] = 1;  // first track on the disc
  const uint32_t sessions = disc.session_count();
  const uint32_t first = disc.first_track_of_last_session();
  const uint32_t last = disc.last_track_of_last_session();
  data[4] = static_cast<uint8_t>(sessions);
  data[5] = static_cast<uint8_t>(first);
  data[6] = static_cast<uint8_t>(last);
  data[7] = 0x20;  // unrestricted use disc
  data[8] = !disc.tracks().empty() && disc.tracks()[0].mode == DataMode::kMode2Form1 ? 0x20 : 0x00;
  data[9] = static_cast<uint8_t>(sessions >> 8);
  data[10] = static_cast<uint8_t>(first >> 8);
  data[11] = static_cast<uint8_t>(last >> 8);
  if (disc.closed()) {
    scsi::put_be32(&data[16], 0xFFFFFFFF);
    scsi::put_be32(&data[20], 0xFFFFFFFF);
  } else {
    // The first session's lead-in is where the blank disc's starts; a later one lies just
    // before its first track.
    int32_t lead_in = kAtipLeadInStart;
    const auto first_of_open = disc.first_track_of_session(sessions);
    if (sessions > 1 && first_of_open && first_of_open->start >= kLeadInBeforeTrack) {
      lead_in = static_cast<int32_t>(first_of_open->start - kLeadInBeforeTrack);
    }
    scsi::put_be32(&data[16], lba_to_msf(lead_in));
    scsi::put_be32(&data[20], lba_to_msf(static_cast<int32_t>(disc.capacity())));
  }
  return data;
}

Reply track_information(const DiscState& disc, uint8_t address_type, uint32_t number) {
  std::optional<Track> track;
  switch (address_type) {
    case 0:
      track = disc.track_at(number);
      if (!track) return sense::kLbaOutOfRange;
      break;
    case 1:
      if (number == 0xFF) {
        track = disc.incomplete_track();
      } else if (number != 0) {
        for (const Track& t : disc.tracks()) {
          if (t.number == number) track = t;
        }
        const auto open = disc.incomplete_track();
        if (!track && open && open->number == number) track = open;
      }
      break;
    case 2:
      if (number != 0) track = disc.first_track_of_session(number);
      break;
    default:
      break;
  }
  if (!track) return sense::kInvalidFieldInCdb;

  std::vector<uint8_t> data(48, 0);
  scsi::put_be16(&data[0], static_cast<uint16_t>(data.size() - 2));
  data[2] = static_cast<uint8_t>(track->number);
  data[3] = static_cast<uint8_t>(track->session);
  data[32] = static_cast<uint8_t>(track->number >> 8);
  data[33] = static_cast<uint8_t>(track->session >> 8);
  data[5] = 0x04;  // data track, recorded uninterrupted
  scsi::put_be32(&data[8], track->start);
  const uint32_t end = track->start + track->length;
  if (track->complete) {
    data[6] = static_cast<uint8_t>(track->mode);
    data[7] = 0x02;  // last recorded address valid
    scsi::put_be32(&data[24], track->length);
    scsi::put_be32(&data[28], end - 1);
    return data;
  }
  const uint32_t free_blocks = disc.capacity() > end ? disc.capacity() - end : 0;
  data[6] = track->length == 0 ? 0x40 | 0x0F : static_cast<uint8_t>(track->mode);  // blank, mode unknown
  data[7] = static_cast<uint8_t>((free_blocks > 0 ? 0x01 : 0) | (track->length > 0 ? 0x02 : 0));
  if (free_blocks > 0) scsi::put_be32(&data[12], end);
  scsi::put_be32(&data[16], free_blocks);
  scsi::put_be32(&data[24], track->length + free_blocks);
  if (track->length > 0) scsi::put_be32(&data[28], end - 1);
  return data;
}

Reply table_of_contents(const DiscState& disc, uint8_t format, bool msf, uint8_t first_track) {
  const uint32_t sessions = disc.closed_sessions();
  if (sessions == 0 || (format != 0 && format != 1)) return sense::kInvalidFieldInCdb;
  std::vector<const Track*> complete;
  for (const Track& track : disc.tracks()) {
    if (track.session <= sessions) complete.push_back(&track);
  }
  // A disc state that was read checks that every closed session has its tracks; a table
  // of contents without them would have nothing to describe.
  if (complete.empty() || complete.back()->session != sessions) return sense::kMediumFormatCorrupted;
  std::vector<uint8_t> data(4, 0);
  const auto add_descriptor = [&](uint8_t number, uint32_t address) {
    const size_t at = data.size();
    data.resize(at + 8, 0);
    data[at + 1] = kDataTrackAdrControl;
    data[at + 2] = number;
    put_address(&data[at + 4], address, msf);
  };
  if (format == 1) {
    data[2] = 1;  // first complete session
    data[3] = static_cast<uint8_t>(sessions);
    const Track* first_of_last = nullptr;
    for (const Track* track : complete) {
      if (track->session == sessions && !first_of_last) first_of_last = track;
    }
    if (!first_of_last) return sense::kMediumFormatCorrupted;
    add_descriptor(static_cast<uint8_t>(first_of_last->number), first_of_last->start);
  } else {
    const Track* last = complete.back();
    if (first_track != 0xAA && first_track > last->number) return sense::kInvalidFieldInCdb;
    data[2] = static_cast<uint8_t>(complete.front()->number);
    data[3] = static_cast<uint8_t>(last->number);
    for (const Track* track : complete) {
      if (first_track != 0xAA && track->number >= first_track) {
        add_descriptor(static_cast<uint8_t>(track->number), track->start);
      }
    }
    add_descriptor(0xAA, last->start + last->length);  // lead-out of the last complete session
  }
  scsi::put_be16(&data[0], static_cast<uint16_t>(data.size() - 2));
  return data;
}

std::vector<uint8_t> capacity_data(const DiscState& disc) {
  std::vector<uint8_t> data(8, 0);
  uint32_t last_block = 0;
  for (const Track& track : disc.tracks()) {
    if (track.session <= disc.closed_sessions()) last_block = track.start + track.length - 1;
  }
  scsi::put_be32(&data[0], last_block);
  scsi::put_be32(&data[4], 2048);
  return data;
}

std::vector<uint8_t> buffer_capacity(uint32_t length, uint32_t free_bytes, bool in_blocks) {
  std::vector<uint8_t> data(12, 0);
  scsi::put_be16(&data[0], static_cast<uint16_t>(data.size() - 2));
  if (in_blocks) {
    scsi::put_be32(&data[8], free_bytes / 2048);
  } else {
    scsi::put_be32(&data[4], length);
    scsi::put_be32(&data[8], free_bytes);
  }
  return data;
}

}  // namespace aspi
