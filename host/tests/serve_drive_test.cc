// serve-drive's parts that run without the kernel's SCSI target: the command ring as
// the kernel fills it (a mapping built here with the kernel's layout), and what keeps a
// system from serving.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/scsi/command_ring.h"
#include "host/scsi/serve_drive.h"
#include "host/scsi/tcmu_layout.h"
#include "tests/support/temp_dir.h"

namespace host {
namespace {

constexpr size_t kRingOffset = 128;
constexpr size_t kRingSize = 1024;
constexpr size_t kDataOffset = kRingOffset + kRingSize;
constexpr size_t kMappingSize = kDataOffset + 4096;

// A mapping as the kernel shares it: the mailbox, the ring and a data area, with entries
// appended the way the kernel appends them.
class FakeRing {
 public:
  FakeRing() : memory_(kMappingSize, 0) {
    put<uint32_t>(tcmu_layout.mailbox_cmdr_off, kRingOffset);
    put<uint32_t>(tcmu_layout.mailbox_cmdr_size, kRingSize);
  }

  // Appends a command whose CDB and buffers (each `pieces` bytes, filled with `fill`) lie
  // in the data area; returns the entry's offset in the ring.
  size_t add_command(const std::vector<uint8_t>& cdb, const std::vector<size_t>& pieces, uint8_t fill) {
    const size_t entry_length = align(tcmu_layout.req_iov + pieces.size() * tcmu_layout.iovec_size);
    const size_t at = head_;
    const size_t entry = kRingOffset + at;
    put<uint32_t>(entry + tcmu_layout.entry_len_op, static_cast<uint32_t>(entry_length | tcmu_layout.op_cmd));
    put<uint32_t>(entry + tcmu_layout.req_iov_cnt, static_cast<uint32_t>(pieces.size()));
    std::memcpy(memory_.data() + data_used_ + kDataOffset, cdb.data(), cdb.size());
    put<uint64_t>(entry + tcmu_layout.req_cdb_off, kDataOffset + data_used_);
    data_used_ += 16;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const size_t iov = entry + tcmu_layout.req_iov + i * tcmu_layout.iovec_size;
      put<uint64_t>(iov + tcmu_layout.iovec_base, kDataOffset + data_used_);
      put<uint64_t>(iov + tcmu_layout.iovec_len, pieces[i]);
      std::memset(memory_.data() + kDataOffset + data_used_, fill, pieces[i]);
      data_used_ += pieces[i];
    }
    advance(entry_length);
    return at;
  }
  // Pads the ring up to its end, as the kernel does when the next entry would not fit.
  void pad_to_end() {
    put<uint32_t>(kRingOffset + head_ + tcmu_layout.entry_len_op,
                  static_cast<uint32_t>((kRingSize - head_) | tcmu_layout.op_pad));
    advance(kRingSize - head_);
  }
  void add_unknown(size_t length) {
    put<uint32_t>(kRingOffset + head_ + tcmu_layout.entry_len_op, static_cast<uint32_t>(length | 7));
    advance(length);
  }
  void set_buffer(uint64_t entry, size_t piece, uint64_t offset) {
    put<uint64_t>(kRingOffset + entry + tcmu_layout.req_iov + piece * tcmu_layout.iovec_size + tcmu_layout.iovec_base,
                  offset);
  }

  uint8_t status(size_t entry) const { return memory_[kRingOffset + entry + tcmu_layout.rsp_scsi_status]; }
  const uint8_t* sense(size_t entry) const { return memory_.data() + kRingOffset + entry + tcmu_layout.rsp_sense_buffer; }
  uint8_t uflags(size_t entry) const { return memory_[kRingOffset + entry + tcmu_layout.entry_uflags]; }
  uint32_t tail() const { return get<uint32_t>(tcmu_layout.mailbox_cmd_tail); }
  uint32_t head() const { return static_cast<uint32_t>(head_); }
  uint8_t data(size_t offset) const { return memory_[kDataOffset + offset]; }
  CommandRing ring() { return CommandRing(memory_.data(), memory_.size()); }

 private:
  static size_t align(size_t n) { return (n + 7) & ~size_t{7}; }
  void advance(size_t length) {
    head_ = (head_ + length) % kRingSize;
    put<uint32_t>(tcmu_layout.mailbox_cmd_head, static_cast<uint32_t>(head_));
  }
  template <typename T>
  void put(size_t at, T value) {
    std::memcpy(memory_.data() + at, &value, sizeof value);
  }
  template <typename T>
  T get(size_t at) const {
    T value;
    std::memcpy(&value, memory_.data() + at, sizeof value);
    return value;
  }

  std::vector<uint8_t> memory_;
  size_t head_ = 0;
  size_t data_used_ = 0;
};

TEST(CommandRing, GathersTheBuffersAndScattersWhatTheHandlerLeaves) {
  FakeRing fake;
  const size_t entry = fake.add_command({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {3, 5}, 0xAB);
  std::vector<uint8_t> seen_cdb;
  std::vector<uint8_t> seen_data;
  EXPECT_EQ(fake.ring().serve_pending([&](const uint8_t* cdb, size_t length, std::vector<uint8_t>* data) {
    seen_cdb.assign(cdb, cdb + length);
    seen_data = *data;
    std::fill(data->begin(), data->end(), 0x11);
    return ScsiAnswer{};
  }), 1u);
  EXPECT_EQ(seen_cdb.size(), 10u);  // a group 1 command
  EXPECT_EQ(seen_cdb[0], 0x2A);
  EXPECT_EQ(seen_data, std::vector<uint8_t>(8, 0xAB));
  EXPECT_EQ(fake.data(16), 0x11);      // the first buffer
  EXPECT_EQ(fake.data(16 + 3), 0x11);  // the second
  EXPECT_EQ(fake.status(entry), 0x00);
  EXPECT_EQ(fake.tail(), fake.head());  // the entry is released
}

TEST(CommandRing, ACheckConditionCarriesItsSense) {
  FakeRing fake;
  const size_t entry = fake.add_command({0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, {8}, 0);
  fake.ring().serve_pending([](const uint8_t*, size_t, std::vector<uint8_t>*) {
    return ScsiAnswer{0x02, {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00}};
  });
  EXPECT_EQ(fake.status(entry), 0x02);
  EXPECT_EQ(fake.sense(entry)[2], 0x05);
  EXPECT_EQ(fake.sense(entry)[12], 0x20);
}

TEST(CommandRing, SkipsPaddingAcrossTheEndAndMarksUnknownEntries) {
  FakeRing fake;
  int served = 0;
  const auto count = [&](const uint8_t*, size_t, std::vector<uint8_t>*) {
    ++served;
    return ScsiAnswer{};
  };
  fake.add_command({0x00, 0, 0, 0, 0, 0}, {}, 0);
  EXPECT_EQ(fake.ring().serve_pending(count), 1u);
  fake.pad_to_end();
  const size_t unknown_at = 0;
  fake.add_unknown(64);
  const size_t entry = fake.add_command({0x12, 0, 0, 0, 36, 0}, {36}, 0);
  EXPECT_EQ(fake.ring().serve_pending(count), 3u);  // padding, the unknown entry, the command
  EXPECT_EQ(served, 2);
  EXPECT_NE(fake.uflags(unknown_at) & tcmu_layout.uflag_unknown_op, 0);
  EXPECT_EQ(fake.tail(), entry + 64u);  // past the last command
  EXPECT_EQ(fake.ring().serve_pending(count), 0u);  // nothing new
}

TEST(CommandRing, ABufferOutsideTheMappingIsRefusedWithoutTheHandler) {
  FakeRing fake;
  const size_t entry = fake.add_command({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {2048}, 0);
  fake.set_buffer(entry, 0, kMappingSize - 100);  // runs past the end
  bool called = false;
  fake.ring().serve_pending([&](const uint8_t*, size_t, std::vector<uint8_t>*) {
    called = true;
    return ScsiAnswer{};
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(fake.status(entry), 0x02);
  EXPECT_EQ(fake.sense(entry)[2], 0x04);  // hardware error
}

TEST(CommandRing, AMailboxPointingOutsideTheMappingIsNotValid) {
  std::vector<uint8_t> memory(4096, 0);
  const uint32_t offset = 128, size = 8192;
  std::memcpy(memory.data() + tcmu_layout.mailbox_cmdr_off, &offset, 4);
  std::memcpy(memory.data() + tcmu_layout.mailbox_cmdr_size, &size, 4);
  EXPECT_FALSE(CommandRing(memory.data(), memory.size()).valid());
  FakeRing fake;
  EXPECT_TRUE(fake.ring().valid());
}

TEST(ServeDriveObstacles, NameWhatIsMissing) {
  test_support::TempDir dir;
  const std::string sys = dir.file("sys");
  struct Case {
    const char* name;
    std::vector<std::string> present;
    bool root;
    std::vector<std::string> expected_fragments;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, false,
       {"needs root", "target_core_mod is not loaded", "target_core_user is not loaded", "tcm_loop is not loaded"}},
      {"configfs not mounted",
       {"module/target_core_mod", "module/target_core_user", "module/tcm_loop"},
       true,
       {"configfs is not mounted at " + sys + "/kernel/config"}},
      {"one module missing",
       {"module/target_core_mod", "module/target_core_user", "kernel/config/target"},
       true,
       {"tcm_loop is not loaded (modprobe tcm_loop)"}},
      {"everything there",
       {"module/target_core_mod", "module/target_core_user", "module/tcm_loop", "kernel/config/target"},
       true,
       {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(sys);
    for (const std::string& path : c.present) std::filesystem::create_directories(sys + "/" + path);
    const std::vector<std::string> obstacles = serve_drive_obstacles(sys, c.root);
    ASSERT_EQ(obstacles.size(), c.expected_fragments.size()) << c.name;
    for (size_t i = 0; i < obstacles.size(); ++i) {
      EXPECT_NE(obstacles[i].find(c.expected_fragments[i]), std::string::npos) << c.name << ": " << obstacles[i];
    }
  }
}

}  // namespace
}  // namespace host
