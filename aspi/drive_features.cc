#include "aspi/drive_features.h"

#include "api/scsi_bytes.h"

namespace aspi {
namespace {

// Speeds in kB/s (1x = 176.4 kB/s): reading at 24x, writing at 16x.
constexpr uint16_t kReadSpeed = 4234;
constexpr uint16_t kWriteSpeed = 2822;
constexpr uint16_t kBufferKiB = 2048;

constexpr uint16_t kProfileCdRom = 0x0008;
constexpr uint16_t kProfileCdR = 0x0009;
constexpr uint16_t kProfileCdRw = 0x000A;

std::vector<uint8_t> capabilities_page(const DriveLook& look, bool changeable) {
  // MMC-3 layout with one write speed descriptor.
  std::vector<uint8_t> page(36, 0);
  page[0] = 0x2A;
  page[1] = static_cast<uint8_t>(page.size() - 2);
  if (changeable) return page;
  page[2] = 0x03;        // reads CD-R and CD-RW
  page[3] = 0x07;        // writes CD-R and CD-RW, test write
  page[4] = 0x80 | 0x20 | 0x10;  // buffer underrun protection, multi-session, Mode 2 Form 1
  page[5] = 0x00;
  page[6] = 0x20 | 0x08 | 0x01 | (look.locked ? 0x02 : 0);  // tray, eject, lock (state)
  page[7] = 0x00;
  scsi::put_be16(page.data() + 8, kReadSpeed);
  scsi::put_be16(page.data() + 12, kBufferKiB);
  scsi::put_be16(page.data() + 14, kReadSpeed);
  scsi::put_be16(page.data() + 18, kWriteSpeed);
  scsi::put_be16(page.data() + 20, kWriteSpeed);
  scsi::put_be16(page.data() + 28, kWriteSpeed);  // current write speed
  scsi::put_be16(page.data() + 30, 1);            // write speed descriptors
  scsi::put_be16(page.data() + 34, kWriteSpeed);
  return page;
}

std::vector<uint8_t> write_parameters_page(const WritePage& values, bool changeable) {
  std::vector<uint8_t> page(0x34, 0);
  page[0] = 0x05;
  page[1] = 0x32;
  page[2] = changeable ? 0x5F : values.byte2;
  page[3] = changeable ? 0xFF : values.byte3;
  page[4] = changeable ? 0x0F : values.data_block_type;
  page[8] = changeable ? 0xFF : values.session_format;
  scsi::put_be16(page.data() + 14, changeable ? 0xFFFF : 150);  // audio pause length
  return page;
}

// A feature descriptor: code, version, persistent, current, and its additional bytes.
void add_feature(std::vector<uint8_t>& reply, uint16_t code, uint8_t version, bool persistent, bool current,
                 const std::vector<uint8_t>& extra) {
  const size_t at = reply.size();
  reply.resize(at + 4);
  scsi::put_be16(reply.data() + at, code);
  reply[at + 2] = static_cast<uint8_t>(version << 2 | (persistent ? 2 : 0) | (current ? 1 : 0));
  reply[at + 3] = static_cast<uint8_t>(extra.size());
  reply.insert(reply.end(), extra.begin(), extra.end());
}

// Minutes, seconds and frames of a block address (with the 150-frame lead time).
void put_msf(std::vector<uint8_t>& bytes, size_t at, uint32_t frames) {
  bytes[at] = static_cast<uint8_t>(frames / (60 * 75));
  bytes[at + 1] = static_cast<uint8_t>(frames / 75 % 60);
  bytes[at + 2] = static_cast<uint8_t>(frames % 75);
}

}  // namespace

std::optional<std::vector<uint8_t>> mode_sense_reply(const DriveLook& look, const WritePage& write_page,
                                                     uint8_t page, bool ten_byte_cdb, bool changeable) {
  std::vector<uint8_t> body;
  if (page == 0x05 || page == 0x3F) body = write_parameters_page(write_page, changeable);
  if (page == 0x2A || page == 0x3F) {
    const std::vector<uint8_t> capabilities = capabilities_page(look, changeable);
    body.insert(body.end(), capabilities.begin(), capabilities.end());
  }
  if (body.empty()) return std::nullopt;
  const size_t header = ten_byte_cdb ? 8 : 4;
  std::vector<uint8_t> reply(header, 0);
  const size_t length = header + body.size();
  if (ten_byte_cdb) {
    scsi::put_be16(reply.data(), static_cast<uint16_t>(length - 2));
  } else {
    reply[0] = static_cast<uint8_t>(length - 1);
  }
  reply.insert(reply.end(), body.begin(), body.end());
  return reply;
}

std::vector<uint8_t> configuration_reply(const DriveLook& look, uint8_t rt, uint16_t start) {
  const uint16_t profile = !look.disc_present ? 0 : look.erasable ? kProfileCdRw : kProfileCdR;
  std::vector<uint8_t> reply(8, 0);
  scsi::put_be16(reply.data() + 6, profile);
  struct Feature {
    uint16_t code;
    uint8_t version;
    bool persistent, current;
    std::vector<uint8_t> extra;
  };
  const bool disc = look.disc_present;
  std::vector<uint8_t> profiles;
  for (const uint16_t p : {kProfileCdRw, kProfileCdR, kProfileCdRom}) {
    profiles.push_back(static_cast<uint8_t>(p >> 8));
    profiles.push_back(static_cast<uint8_t>(p));
    profiles.push_back(p == profile ? 1 : 0);
    profiles.push_back(0);
  }
  const std::vector<Feature> features = {
      {0x0000, 0, true, true, profiles},                            // profile list
      {0x0001, 2, true, true, {0, 0, 0, 1, 0, 0, 0, 0}},            // core: SCSI
      {0x0002, 1, true, true, {0, 0, 0, 0}},                        // morphing: polled events
      {0x0003, 0, true, true, {0x29, 0, 0, 0}},                     // removable: tray, eject, lock
      {0x0010, 0, false, disc, {0, 0, 0x08, 0, 0, 1, 0, 0}},        // random readable, 2048
      {0x001D, 0, false, disc, {}},                                 // multi-read
      {0x001E, 0, false, disc, {0, 0, 0, 0}},                       // CD read
      {0x002D, 2, false, disc, {0x46, 0, 0x05, 0x00}},              // track at once: BUF, test, CD-RW; Mode 1, Mode 2 Form 1
      {0x0037, 0, false, disc && look.erasable, {0, 0x02, 0, 0}},   // CD-RW media write support
      {0x0100, 0, true, true, {}},                                  // power management
  };
  for (const Feature& feature : features) {
    if (feature.code < start || (rt == 2 && feature.code != start)) continue;
    if (rt == 1 && !feature.current) continue;
    add_feature(reply, feature.code, feature.version, feature.persistent, feature.current, feature.extra);
  }
  reply[0] = static_cast<uint8_t>((reply.size() - 4) >> 24);
  reply[1] = static_cast<uint8_t>((reply.size() - 4) >> 16);
  scsi::put_be16(reply.data() + 2, static_cast<uint16_t>(reply.size() - 4));
  return reply;
}

std::vector<uint8_t> event_status_reply(const DriveLook& look, uint8_t class_request) {
  constexpr uint8_t kMediaClass = 0x10;
  if ((class_request & kMediaClass) == 0) return {0, 2, 0x80, kMediaClass};  // no event available
  // New media or no change; whether a disc is in and the tray open.
  const uint8_t event = look.media_changed ? 0x02 : 0x00;
  const uint8_t status = static_cast<uint8_t>((look.disc_present ? 0x02 : 0) | (look.tray_open ? 0x01 : 0));
  return {0, 6, 0x04, kMediaClass, event, status, 0, 0};
}

std::vector<uint8_t> mechanism_status_reply(const DriveLook& look) {
  std::vector<uint8_t> reply(8, 0);
  reply[1] = look.tray_open ? 0x10 : 0;
  return reply;
}

std::vector<uint8_t> atip_reply(const DriveLook& look) {
  std::vector<uint8_t> reply(28, 0);
  scsi::put_be16(reply.data(), static_cast<uint16_t>(reply.size() - 2));
  reply[4] = 0x80 | 0x05;               // indicative writing power, reference speed 1x
  reply[5] = 0x00;                      // unrestricted use
  reply[6] = look.erasable ? 0xC0 : 0x80;  // bit 7 always 1; bit 6: a CD-RW
  put_msf(reply, 8, 97 * 60 * 75 + 15 * 75 + 0);  // lead-in start 97:15:00
  put_msf(reply, 12, look.capacity + 150);        // last possible lead-out start
  return reply;
}

std::optional<std::vector<uint8_t>> full_toc_reply(const DiscState& disc) {
  const uint32_t sessions = disc.closed_sessions();
  if (sessions == 0) return std::nullopt;
  std::vector<uint8_t> reply(4, 0);
  reply[2] = 1;
  reply[3] = static_cast<uint8_t>(sessions);
  const auto point = [&](uint32_t session, uint8_t adr_control, uint8_t number, std::optional<uint32_t> time,
                         uint32_t p_frames, uint8_t zero = 0) {
    const size_t at = reply.size();
    reply.resize(at + 11, 0);
    reply[at] = static_cast<uint8_t>(session);
    reply[at + 1] = adr_control;
    reply[at + 3] = number;
    if (time) put_msf(reply, at + 4, *time);
    reply[at + 7] = zero;
    put_msf(reply, at + 8, p_frames);
  };
  // A data track recorded uninterrupted, Q sub-channel mode 1; the session pointers of
  // mode 5.
  constexpr uint8_t kTrack = 0x14, kPointer = 0x54;
  for (uint32_t session = 1; session <= sessions; ++session) {
    std::vector<Track> tracks;
    for (const Track& track : disc.tracks()) {
      if (track.session == session) tracks.push_back(track);
    }
    if (tracks.empty()) return std::nullopt;
    const Track& last = tracks.back();
    const uint8_t disc_type = tracks.front().mode == DataMode::kMode2Form1 ? 0x20 : 0x00;
    point(session, kTrack, 0xA0, std::nullopt, static_cast<uint32_t>(tracks.front().number) * 60 * 75 + disc_type * 75);
    point(session, kTrack, 0xA1, std::nullopt, static_cast<uint32_t>(last.number) * 60 * 75);
    point(session, kTrack, 0xA2, std::nullopt, last.start + last.length + 150);
    for (const Track& track : tracks) point(session, kTrack, static_cast<uint8_t>(track.number), std::nullopt, track.start + 150);
    std::optional<uint32_t> next_area;
    if (auto next = disc.first_track_of_session(session + 1)) {
      next_area = next->start;
    } else if (!disc.closed()) {
      next_area = disc.next_writable_address();
    }
    if (next_area) point(session, kPointer, 0xB0, *next_area + 150, disc.capacity() + 150, static_cast<uint8_t>(session == 1 ? 2 : 1));
    if (session == 1) point(session, kPointer, 0xC0, std::nullopt, 97 * 60 * 75 + 15 * 75);
  }
  scsi::put_be16(reply.data(), static_cast<uint16_t>(reply.size() - 2));
  return reply;
}

std::vector<uint8_t> format_capacities_reply(const DriveLook& look) {
  std::vector<uint8_t> reply(4, 0);
  const auto descriptor = [&](uint32_t blocks, uint8_t type_or_code) {
    const size_t at = reply.size();
    reply.resize(at + 8);
    reply[at] = static_cast<uint8_t>(blocks >> 24);
    reply[at + 1] = static_cast<uint8_t>(blocks >> 16);
    reply[at + 2] = static_cast<uint8_t>(blocks >> 8);
    reply[at + 3] = static_cast<uint8_t>(blocks);
    reply[at + 4] = type_or_code;
    reply[at + 6] = 0x08;  // 2048-byte blocks
  };
  // Current capacity: 2 formatted media (a CD-RW), 3 no media present, else 1 unformatted.
  descriptor(look.capacity, !look.disc_present ? 3 : look.erasable ? 2 : 1);
  if (look.disc_present && look.erasable) descriptor(look.capacity, 0x00 << 2);  // full format
  reply[3] = static_cast<uint8_t>(reply.size() - 4);
  return reply;
}

}  // namespace aspi
