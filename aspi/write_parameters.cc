#include "aspi/write_parameters.h"

#include "api/scsi_bytes.h"

namespace aspi {
namespace {

constexpr size_t kHeaderLength = 8;
constexpr uint8_t kWriteParametersPage = 0x05;

// Checks page 5 (`page` holds 2 + page length bytes).
std::optional<Sense> check_write_parameters(const uint8_t* page, WriteParameters* parameters) {
  const uint8_t page_length = page[1];
  if (page_length != 0x32 && page_length != 0x36) return sense::kInvalidFieldInParameterList;
  WriteParameters p{};
  p.write_type = page[2] & 0x0F;
  p.test_write = (page[2] & 0x10) != 0;
  p.buffer_underrun_free = (page[2] & 0x40) != 0;
  p.multisession = page[3] >> 6;
  const bool fixed_packet = (page[3] & 0x20) != 0;
  p.track_mode = page[3] & 0x0F;
  p.data_block_type = page[4] & 0x0F;
  p.session_format = page[8];
  // Track at once only; packet writing, session at once and raw are not supported.
  if (p.write_type != 1 || fixed_packet) return sense::kInvalidFieldInParameterList;
  if (p.multisession == 2) return sense::kInvalidFieldInParameterList;  // reserved value
  // Audio in raw blocks (2352 bytes, with or without subchannel data: types 0 to 3), two
  // channels, is taken as a drive that records audio takes it (programs set it, one block
  // type after the other, to learn which the drive offers); a WRITE with it is refused,
  // since this drive records data tracks only.
  const bool audio = p.track_mode <= 1 && p.data_block_type <= 3 && p.session_format == 0x00;
  if (audio) {
    *parameters = p;
    return std::nullopt;
  }
  // A data track recorded uninterrupted, digital copy prohibited (4) or permitted (6).
  if (p.track_mode != 4 && p.track_mode != 6) return sense::kInvalidFieldInParameterList;
  // Mode 1 belongs to a CD-ROM session, Mode 2 Form 1 to a CD-ROM XA session.
  const bool mode1 = p.data_block_type == 8 && p.session_format == 0x00;
  const bool mode2 = p.data_block_type == 10 && p.session_format == 0x20;
  if (!mode1 && !mode2) return sense::kInvalidFieldInParameterList;
  *parameters = p;
  return std::nullopt;
}

}  // namespace

ModeSelectResult parse_mode_select_list(const uint8_t* list, size_t length) {
  ModeSelectResult result;
  if (length == 0) return result;
  if (length < kHeaderLength) {
    result.refusal = sense::kParameterListLengthError;
    return result;
  }
  size_t offset = kHeaderLength + scsi::get_be16(list + 6);  // pages follow the block descriptors
  if (offset > length) {
    result.refusal = sense::kParameterListLengthError;
    return result;
  }
  while (offset < length) {
    if (length - offset < 2 || length - offset < size_t{2} + list[offset + 1]) {
      result.refusal = sense::kParameterListLengthError;
      return result;
    }
    const uint8_t* page = list + offset;
    const bool subpage_format = (page[0] & 0x40) != 0;
    if (subpage_format || (page[0] & 0x3F) != kWriteParametersPage) {
      result.refusal = sense::kInvalidFieldInParameterList;
      return result;
    }
    WriteParameters parameters{};
    if (auto refusal = check_write_parameters(page, &parameters)) {
      result.refusal = refusal;
      return result;
    }
    result.write_parameters = parameters;
    offset += size_t{2} + page[1];
  }
  return result;
}

}  // namespace aspi
