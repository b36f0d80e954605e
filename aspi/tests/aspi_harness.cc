/*
 * Builds command blocks, sends them through a loaded copy of the layer and judges what comes back.
 * A LoadedLayer supplies the entry points; run and run_out pass a command block and a data buffer
 * to send_command, which fills one request, sends it and copies the outcome into a Result. The
 * tests then check that Result with completed or refused_with and read numbers out of its data
 * with be32 and be16. A layer has to be loaded before a command can go out, and RecorderTest::load
 * replaces the one in use while the disc path stays the same.
 */
#include "aspi/tests/aspi_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "aspi/tests/harness_system.h"
#include "platform/library.h"

namespace aspi_test {
namespace {

// Address and length go in high byte first: lba 11420 (0x2C9C) with length 5 gives 00 00 2C 9C in
// bytes 2 to 5 and 00 05 in bytes 7 and 8. Bytes 1, 6 and 9 stay zero for callers to fill.
std::vector<uint8_t> cdb10(uint8_t operation, uint32_t lba, uint16_t length) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = operation;
  cdb[2] = static_cast<uint8_t>(lba >> 24);
  cdb[3] = static_cast<uint8_t>(lba >> 16);
  cdb[4] = static_cast<uint8_t>(lba >> 8);
  cdb[5] = static_cast<uint8_t>(lba);
  cdb[7] = static_cast<uint8_t>(length >> 8);
  cdb[8] = static_cast<uint8_t>(length);
  return cdb;
}

// `data` is taken by value because the request points into it: the layer works on this copy, which
// then moves into the Result.
Result send_command(const LoadedLayer& layer, uint8_t target, const std::vector<uint8_t>& cdb, uint8_t direction,
                    std::vector<uint8_t> data) {
  AspiExecuteScsi request{};
  request.command = ASPI_CMD_EXECUTE_SCSI;
  request.adapter = 0;
  request.target = target;
  request.flags = static_cast<uint8_t>(direction | ASPI_FLAG_EVENT_NOTIFY);
  request.data_length = static_cast<uint32_t>(data.size());
  request.data = data.empty() ? nullptr : data.data();
  request.sense_length = ASPI_SENSE_LENGTH;
  request.cdb_length = static_cast<uint8_t>(cdb.size());
  // The command block must fit request.cdb; the builders below make 6, 10 or 12 bytes.
  std::memcpy(request.cdb, cdb.data(), cdb.size());
  CompletionEvent event;
  request.completion_event = event.handle();
  layer.send(&request);
  // No signal and a repeated signal both count as a failure to notify.
  const bool signalled = event.take_signals() == 1;
  Result result{request.status, request.adapter_status, request.target_status,
                Sense{static_cast<uint8_t>(request.sense_area[2] & 0x0F), request.sense_area[12], request.sense_area[13]},
                std::vector<uint8_t>(request.sense_area, request.sense_area + ASPI_SENSE_AREA_SIZE), std::move(data),
                signalled};
  return result;
}

}  // namespace

// The function's own address identifies the module it was linked into, so the path does not depend
// on the working directory.
std::string layer_library_path() {
  static const char kBeside[] = ORTOLAN_ASPI_LIBRARY;
  return platform::module_directory(reinterpret_cast<const void*>(&layer_library_path)) + "/" + kBeside;
}

LoadedLayer::LoadedLayer(const std::optional<std::string>& drives) {
  // Must stay in scope until support_info_() below has run, or the layer would read the
  // environment without this list.
  test_support::ScopedEnv listed("ORTOLAN_DRIVES", drives);
  const std::string path = layer_library_path();
  library_ = platform::library_open(path.c_str());
  if (library_ == nullptr) throw std::runtime_error("cannot load the layer " + path);
  support_info_ = reinterpret_cast<GetAspiSupportInfoFn>(platform::library_symbol(library_, ASPI_SUPPORT_INFO_NAME));
  send_ = reinterpret_cast<SendAspiCommandFn>(platform::library_symbol(library_, ASPI_SEND_COMMAND_NAME));
  if (support_info_ == nullptr || send_ == nullptr) throw std::runtime_error("the layer lacks an entry point");
  StderrCapture capture;
  support_info_();  // the layer reads ORTOLAN_DRIVES on first use
  stderr_text_ = capture.finish();
}

LoadedLayer::~LoadedLayer() { platform::library_close(library_); }

std::ostream& operator<<(std::ostream& out, const Sense& s) {
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", s.key, s.asc, s.ascq);
  return out << text;
}

// With no data expected the request carries the data-out flag, a null pointer and length 0.
// Otherwise the buffer starts as zeros, so bytes the layer leaves alone read as 0.
Result run(const LoadedLayer& layer, uint8_t target, const std::vector<uint8_t>& cdb, size_t data_in) {
  return send_command(layer, target, cdb, data_in ? ASPI_FLAG_DATA_IN : ASPI_FLAG_DATA_OUT,
                      std::vector<uint8_t>(data_in, 0));
}

Result run_out(const LoadedLayer& layer, uint8_t target, const std::vector<uint8_t>& cdb,
               const std::vector<uint8_t>& data_out) {
  return send_command(layer, target, cdb, ASPI_FLAG_DATA_OUT, data_out);
}

std::vector<uint8_t> test_unit_ready() { return std::vector<uint8_t>(6, 0); }
std::vector<uint8_t> inquiry(uint16_t length) {
  return {0x12, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
}
std::vector<uint8_t> read_disc_information(uint16_t length) { return cdb10(0x51, 0, length); }
std::vector<uint8_t> read_track_information(uint8_t address_type, uint32_t number, uint16_t length) {
  auto cdb = cdb10(0x52, number, length);
  cdb[1] = address_type;
  return cdb;
}
// Format and track overwrite bytes that cdb10 left zero, since the address passed is 0.
std::vector<uint8_t> read_toc(uint8_t format, bool msf, uint8_t track, uint16_t length) {
  auto cdb = cdb10(0x43, 0, length);
  cdb[1] = msf ? 0x02 : 0x00;
  cdb[2] = format;
  cdb[6] = track;
  return cdb;
}
std::vector<uint8_t> read10(uint32_t lba, uint16_t blocks) { return cdb10(0x28, lba, blocks); }
std::vector<uint8_t> read_capacity() { return cdb10(0x25, 0, 0); }
std::vector<uint8_t> write10(uint32_t lba, uint16_t blocks) { return cdb10(0x2A, lba, blocks); }
std::vector<uint8_t> synchronize_cache() { return cdb10(0x35, 0, 0); }
std::vector<uint8_t> close_track(uint16_t track) {
  return {0x5B, 0, 0x01, 0, static_cast<uint8_t>(track >> 8), static_cast<uint8_t>(track), 0, 0, 0, 0};
}
std::vector<uint8_t> close_session() { return {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> blank(uint8_t type) {
  std::vector<uint8_t> cdb(12, 0);
  cdb[0] = 0xA1;
  cdb[1] = type;
  return cdb;
}
std::vector<uint8_t> read_buffer_capacity(bool blocks) {
  auto cdb = cdb10(0x5C, 0, 12);
  cdb[1] = blocks ? 1 : 0;
  return cdb;
}
// The read speed is set to 0xFFFF, the maximum; only the write speed varies. 704 (0x02C0) puts 02
// C0 in bytes 4 and 5, which is 4x at 176 per 1x.
std::vector<uint8_t> set_cd_speed(uint16_t write_kbps) {
  std::vector<uint8_t> cdb(12, 0);
  cdb[0] = 0xBB;
  cdb[2] = cdb[3] = 0xFF;
  cdb[4] = static_cast<uint8_t>(write_kbps >> 8);
  cdb[5] = static_cast<uint8_t>(write_kbps);
  return cdb;
}
std::vector<uint8_t> prevent_removal(bool prevent) { return {0x1E, 0, 0, 0, static_cast<uint8_t>(prevent), 0}; }
// Byte 4 combines the two flags: eject is load_eject without start (0x02), load is both (0x03).
std::vector<uint8_t> start_stop_unit(bool load_eject, bool start) {
  std::vector<uint8_t> cdb(12, 0);  // a 6-byte command sent in 12 bytes, as recording programs do
  cdb[0] = 0x1B;
  cdb[1] = 0x01;
  cdb[4] = static_cast<uint8_t>((load_eject ? 0x02 : 0) | (start ? 0x01 : 0));
  return cdb;
}
std::vector<uint8_t> mode_select(uint16_t length) {
  auto cdb = cdb10(0x55, 0, length);
  cdb[1] = 0x10;
  return cdb;
}

// The page follows an 8-byte header left at zero. Its length byte 0x32 counts the 50 bytes after
// the first two, so 8 + 2 + 50 makes the 60 that mode_select announces. With test_write and
// underrun_free both set, page byte 2 becomes 0x51. mode2 changes bytes 4 and 8 together, as block
// type and session format must agree.
std::vector<uint8_t> write_parameters(const PageOptions& options) {
  std::vector<uint8_t> list(60, 0);
  uint8_t* page = &list[8];
  page[0] = 0x05;
  page[1] = 0x32;
  page[2] = static_cast<uint8_t>(0x01 | (options.test_write ? 0x10 : 0) | (options.underrun_free ? 0x40 : 0));
  page[3] = options.next_session ? 0xC4 : 0x04;
  page[4] = options.mode2 ? 0x0A : 0x08;
  page[8] = options.mode2 ? 0x20 : 0x00;
  return list;
}

// Numbering starts from `first`, so a range gives the same bytes whether made at once or in
// pieces. Byte 3 of block 2 is 17. The pattern repeats every 256 blocks, so it cannot tell block 0
// from block 256.
std::vector<uint8_t> pattern_blocks(uint32_t first, uint32_t count) {
  std::vector<uint8_t> data(size_t{count} * 2048);
  for (uint32_t b = 0; b < count; ++b) {
    for (size_t i = 0; i < 2048; ++i) data[b * 2048 + i] = static_cast<uint8_t>((first + b) * 7 + i);
  }
  return data;
}

// at() throws when the data is too short, which fails the test instead of reading past the end.
uint32_t be32(const std::vector<uint8_t>& data, size_t at) {
  return uint32_t{data.at(at)} << 24 | uint32_t{data.at(at + 1)} << 16 | uint32_t{data.at(at + 2)} << 8 |
         data.at(at + 3);
}
uint16_t be16(const std::vector<uint8_t>& data, size_t at) {
  return static_cast<uint16_t>(data.at(at) << 8 | data.at(at + 1));
}

testing::AssertionResult completed(const Result& result) {
  if (result.status == ASPI_STATUS_DONE && result.signalled) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "status " << int{result.status} << ", sense " << result.sense
                                     << ", adapter status " << int{result.adapter_status}
                                     << (result.signalled ? "" : ", event not signalled");
}

// The check of the first sense byte proves that sense data was really delivered, even when the
// expected codes are zeros.
testing::AssertionResult refused_with(const Result& result, Sense expected) {
  if (result.status == ASPI_STATUS_ERROR && result.target_status == 0x02 && result.sense == expected &&
      result.sense_area[0] == 0x70 && result.signalled) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "status " << int{result.status} << ", target status "
                                     << int{result.target_status} << ", sense " << result.sense << " (expected "
                                     << expected << ")" << (result.signalled ? "" : ", event not signalled");
}

void RecorderTest::load(const std::string& kind, const std::string& options) {
  // The old layer has to go first: assignment alone would construct the new one while the library
  // is still loaded, and the drives would not be read again.
  layer_.reset();
  layer_ = std::make_unique<LoadedLayer>("virtual:" + kind + ":" + disc_ + options);
}

}  // namespace aspi_test
