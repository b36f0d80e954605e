// Test harness: the built layer (libwnaspi32.so, wnaspi32.dll) loaded from beside the test
// program under a chosen ORTOLAN_DRIVES, and request blocks built and sent the way a
// caller of the layer does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/aspi.h"
#include "platform/library.h"
#include "tests/support/temp_dir.h"

namespace aspi_test {

// Where the built layer is: beside the test program.
std::string layer_library_path();

// Loads the layer with ORTOLAN_DRIVES set to `drives` (unset when nullopt) and makes it
// read its drives; what it says on standard error meanwhile is kept in stderr_text().
// Unloading it (the destructor) releases its drives, like ending the process.
class LoadedLayer {
 public:
  explicit LoadedLayer(const std::optional<std::string>& drives);
  ~LoadedLayer();
  LoadedLayer(const LoadedLayer&) = delete;
  LoadedLayer& operator=(const LoadedLayer&) = delete;

  uint32_t support_info() const { return support_info_(); }
  uint32_t send(void* request) const { return send_(request); }
  const std::string& stderr_text() const { return stderr_text_; }

 private:
  platform::Library* library_;
  GetAspiSupportInfoFn support_info_;
  SendAspiCommandFn send_;
  std::string stderr_text_;
};

struct Sense {
  uint8_t key, asc, ascq;
  friend bool operator==(const Sense&, const Sense&) = default;
};
std::ostream& operator<<(std::ostream& out, const Sense& s);

constexpr Sense kGood{0, 0, 0};

struct Result {
  uint8_t status;          // request status
  uint8_t adapter_status;
  uint8_t target_status;
  Sense sense;             // bytes 2 (low 4 bits), 12 and 13 of the sense area
  std::vector<uint8_t> sense_area;  // the whole sense area
  std::vector<uint8_t> data;        // the data buffer after the command
  bool signalled;          // the completion event was signalled exactly once
};

// Sends `cdb` to `target` on adapter 0 with event notification and sense length 14.
// `data_in` bytes come back in Result::data; `data_out` is sent.
Result run(const LoadedLayer& layer, uint8_t target, const std::vector<uint8_t>& cdb, size_t data_in = 0);
Result run_out(const LoadedLayer& layer, uint8_t target, const std::vector<uint8_t>& cdb,
               const std::vector<uint8_t>& data_out);

// Command blocks, as a recording program sends them.
std::vector<uint8_t> test_unit_ready();
std::vector<uint8_t> inquiry(uint16_t length = 36);
std::vector<uint8_t> read_disc_information(uint16_t length = 34);
std::vector<uint8_t> read_track_information(uint8_t address_type, uint32_t number, uint16_t length = 48);
std::vector<uint8_t> read_toc(uint8_t format, bool msf = false, uint8_t track = 0, uint16_t length = 12);
std::vector<uint8_t> read10(uint32_t lba, uint16_t blocks);
std::vector<uint8_t> read_capacity();
std::vector<uint8_t> write10(uint32_t lba, uint16_t blocks);
std::vector<uint8_t> synchronize_cache();
std::vector<uint8_t> close_track(uint16_t track);
std::vector<uint8_t> close_session();
std::vector<uint8_t> blank(uint8_t type);
std::vector<uint8_t> read_buffer_capacity(bool blocks = false);
std::vector<uint8_t> set_cd_speed(uint16_t write_kbps);
std::vector<uint8_t> prevent_removal(bool prevent);
std::vector<uint8_t> start_stop_unit(bool load_eject, bool start);
std::vector<uint8_t> mode_select(uint16_t length);

// The 60-byte write parameters list the recording program sends (header and page 5).
struct PageOptions {
  bool test_write = false;
  bool underrun_free = false;
  bool next_session = true;
  bool mode2 = false;
};
std::vector<uint8_t> write_parameters(const PageOptions& options = {});

// Blocks whose bytes tell which block they are: byte i of block b is (b * 7 + i) & 0xFF.
std::vector<uint8_t> pattern_blocks(uint32_t first, uint32_t count);

uint32_t be32(const std::vector<uint8_t>& data, size_t at);
uint16_t be16(const std::vector<uint8_t>& data, size_t at);

// The command completed: status 01, its event signalled.
testing::AssertionResult completed(const Result& result);
// The target refused the command: status 04, CHECK CONDITION, sense `expected`, event
// signalled.
testing::AssertionResult refused_with(const Result& result, Sense expected);

// One virtual recorder (target 0) whose disc lives in a fresh temporary folder.
class RecorderTest : public testing::Test {
 protected:
  // (Re)loads the layer with "virtual:KIND:DISC" plus `options` (",speed=4,...").
  void load(const std::string& kind = "cdrw", const std::string& options = "");
  void unload() { layer_.reset(); }

  Result command(const std::vector<uint8_t>& cdb, size_t data_in = 0) { return run(*layer_, 0, cdb, data_in); }
  // WRITE(10) of pattern blocks.
  Result write(uint32_t lba, uint16_t blocks) {
    return run_out(*layer_, 0, write10(lba, blocks), pattern_blocks(lba, blocks));
  }
  Result select(const PageOptions& options = {}) {
    return run_out(*layer_, 0, mode_select(60), write_parameters(options));
  }
  Result track_info_of_incomplete_track() { return command(read_track_information(1, 0xFF), 48); }
  Result disc_info() { return command(read_disc_information(), 34); }

  test_support::TempDir dir_;
  const std::string disc_ = dir_.file("disc.bin");
  std::unique_ptr<LoadedLayer> layer_;
};

}  // namespace aspi_test
