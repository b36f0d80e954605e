// A disc of a few sectors, built record by record: volume descriptors, folder areas and
// the directory records in them, as a disc's last session holds them, damaged or hostile
// ones included. For tests that read sessions back.
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

class CraftedDisc {
 public:
  explicit CraftedDisc(uint32_t blocks = 40) : bytes_(blocks * BLOCK, '\0') {}

  static constexpr uint32_t BLOCK = 2048;

  uint32_t blocks() const { return static_cast<uint32_t>(bytes_.size() / BLOCK); }
  const std::string& bytes() const { return bytes_; }
  // The state file of a virtual recorder whose disc holds these blocks as one closed
  // session, left open for another.
  std::string state() const {
    return "ortolan-disc 1\ncapacity 359849\nclosed-sessions 1\nclosed no\ntrack 1 session 1 start 0 "
           "length " + std::to_string(blocks()) + " complete yes mode 1\n";
  }

  void put(uint32_t block, uint32_t offset, const std::string& data) {
    bytes_.replace(block * BLOCK + offset, data.size(), data);
  }
  // A volume descriptor of `type` whose root is `length` bytes at `extent`.
  void descriptor(uint32_t block, uint8_t type, uint32_t extent, uint32_t length) {
    std::string sector(BLOCK, '\0');
    sector[0] = static_cast<char>(type);
    sector.replace(1, 5, "CD001");
    sector[6] = 1;
    if (type != 255) sector.replace(156, 34, record(extent, length, 0x02, std::string(1, '\0')));
    put(block, 0, sector);
  }
  // Primary descriptor at 16 (root at 20), with `joliet` a Joliet one at 17 (root at 21),
  // then the terminator; each root one sector long and opened by its "." and "..".
  void standard(bool joliet) {
    descriptor(16, 1, 20, BLOCK);
    if (joliet) descriptor(17, 2, 21, BLOCK);
    descriptor(joliet ? 18 : 17, 255, 0, 0);
    folder(20, 20);
    if (joliet) folder(21, 21);
  }
  // The "." and ".." records of a folder area at `block`.
  void folder(uint32_t block, uint32_t parent) {
    put(block, 0, record(block, BLOCK, 0x02, std::string(1, '\0')) +
                      record(parent, BLOCK, 0x02, std::string(1, '\1')));
  }
  // Appends records after what a folder area's sector holds; returns the offset reached.
  uint32_t append(uint32_t block, const std::string& records) {
    uint32_t offset = 0;
    while (offset < BLOCK && bytes_[block * BLOCK + offset] != '\0') {
      offset += static_cast<uint8_t>(bytes_[block * BLOCK + offset]);
    }
    put(block, offset, records);
    return offset + static_cast<uint32_t>(records.size());
  }

  static std::string record(uint32_t extent, uint32_t length, uint8_t flags, const std::string& id) {
    std::string r(33, '\0');
    r[0] = static_cast<char>(33 + id.size() + (id.size() % 2 == 0 ? 1 : 0));
    for (int i = 0; i < 4; ++i) {
      r[2 + i] = static_cast<char>(extent >> (8 * i));
      r[9 - i] = static_cast<char>(extent >> (8 * i));
      r[10 + i] = static_cast<char>(length >> (8 * i));
      r[17 - i] = static_cast<char>(length >> (8 * i));
    }
    const char date[7] = {120, 5, 6, 7, 8, 9, 0};
    r.replace(18, 7, date, 7);
    r[25] = static_cast<char>(flags);
    r[28] = r[31] = 1;
    r[32] = static_cast<char>(id.size());
    r += id;
    if (id.size() % 2 == 0) r += '\0';
    return r;
  }
  static std::string file(const std::string& id, uint32_t extent = 30, uint32_t length = 10) {
    return record(extent, length, 0x00, id);
  }
  static std::string dir(const std::string& id, uint32_t extent, uint32_t length = BLOCK) {
    return record(extent, length, 0x02, id);
  }
  // `bytes` (34 or more) of records the import passes over: "." records of chosen lengths.
  static std::string filler(uint32_t bytes) {
    std::string records;
    while (bytes > 0) {
      const uint32_t length = bytes <= 255 ? bytes : bytes - 255 >= 34 ? 255 : bytes - 34;
      std::string dot = record(30, 10, 0x00, std::string(1, '\0'));
      dot.resize(length, '\0');
      dot[0] = static_cast<char>(length);
      records += dot;
      bytes -= length;
    }
    return records;
  }
  // ASCII as big-endian UCS-2, as Joliet identifiers are.
  static std::string ucs2(const std::string& text) {
    std::string units;
    for (const char c : text) units += std::string{'\0', c};
    return units;
  }

 private:
  std::string bytes_;
};

}  // namespace test_support
