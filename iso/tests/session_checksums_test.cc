// Session checksums: MD5 itself, the tag lines and their parsing, the hasher's per-range
// digests, and an image's tags where the layout puts them, each covering what precedes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/md5.h"
#include "iso/session_checksums.h"
#include "iso/tests/image_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"

namespace ortolan {
namespace {

std::string md5_of(const std::string& bytes) {
  Md5 md5;
  md5.update(bytes.data(), bytes.size());
  return md5.hex();
}

// RFC 1321's test suite, and lengths around the 56-byte padding boundary fed in pieces.
TEST(Md5, KnownDigestsAndPiecesAgree) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5_of(c.text), c.digest) << '"' << c.text << '"';
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 1000u}) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    Md5 pieces;
    for (size_t at = 0; at < length; at += 13) pieces.update(bytes.data() + at, std::min<size_t>(13, length - at));
    EXPECT_EQ(pieces.hex(), md5_of(bytes)) << length;
  }
}

TEST(ChecksumTag, LinesAreReadBackAndADamagedOneIsNot) {
  uint8_t md5[16];
  for (int i = 0; i < 16; ++i) md5[i] = static_cast<uint8_t>(i * 17);
  const std::string line = checksum_tag_line(TagKind::TREE, 334, 32, 302, 81554, md5);
  const std::string fields =
      "libisofs_tree_checksum_tag_v1 pos=334 range_start=32 range_size=302 next=81554 md5=";
  EXPECT_EQ(line.substr(0, fields.size()), fields);
  EXPECT_EQ(line.back(), '\n');
  // self= is the MD5 of the line up to the last digit of md5=.
  const size_t self = line.find(" self=");
  EXPECT_EQ(line.substr(self + 6, 32), md5_of(line.substr(0, self)));

  std::string block = line;
  block.resize(2048, '\0');
  ChecksumTag tag;
  ASSERT_TRUE(parse_checksum_tag(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &tag));
  EXPECT_EQ(tag.kind, TagKind::TREE);
  EXPECT_EQ(tag.pos, 334u);
  EXPECT_EQ(tag.range_start, 32u);
  EXPECT_EQ(tag.range_size, 302u);
  EXPECT_TRUE(tag.has_next);
  EXPECT_EQ(tag.next, 81554u);
  EXPECT_EQ(std::memcmp(tag.md5, md5, 16), 0);

  const std::string session = checksum_tag_line(TagKind::SESSION, 9, 0, 9, 0, md5);
  EXPECT_EQ(session.find("next="), std::string::npos);
  ASSERT_TRUE(parse_checksum_tag(reinterpret_cast<const uint8_t*>(session.data()), session.size(), &tag));
  EXPECT_EQ(tag.kind, TagKind::SESSION);
  EXPECT_FALSE(tag.has_next);

  // One changed character anywhere, or no newline, and the block holds no tag.
  for (size_t at : {size_t{3}, line.find("pos=") + 4, line.find("md5=") + 4, self + 7}) {
    std::string damaged = line;
    damaged[at] = damaged[at] == '1' ? '2' : '1';
    EXPECT_FALSE(parse_checksum_tag(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), &tag)) << at;
  }
  const std::string cut = line.substr(0, line.size() - 1);
  EXPECT_FALSE(parse_checksum_tag(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), &tag));
  const std::string zeros(2048, '\0');
  EXPECT_FALSE(parse_checksum_tag(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size(), &tag));
}

// The attribute a reader takes the checksum array's place from: "isofs.ca" with the range
// start, the array's block, two entries of 16 bytes and "MD5"; and the ER entry of AAIP.
TEST(ChecksumTag, ArrayAttributeAndExtensionEntries) {
  const std::vector<uint8_t> al = checksum_array_attribute_entry(32, 1000000);
  const std::vector<uint8_t> expected{'A', 'L', 35, 1, 0, 0, 3, 4, 'c', 'a', 0, 23,
                                      4, 0, 0, 0, 32, 4, 0, 15, 66, 64, 4, 0, 0, 0, 2,
                                      4, 0, 0, 0, 16, 'M', 'D', '5'};
  EXPECT_EQ(al, expected);
  const std::vector<uint8_t> er = attribute_extension_entry();
  ASSERT_EQ(er.size(), er[2]);
  EXPECT_EQ(std::string(er.begin() + 8, er.begin() + 17), "AAIP_0200");

  uint8_t session[16] = {1, 2, 3};
  uint8_t block[2048];
  checksum_array_block(session, block);
  EXPECT_EQ(std::memcmp(block, session, 16), 0);
  EXPECT_EQ(md5_hex(block + 16), md5_of(std::string(reinterpret_cast<char*>(session), 16)));
}

// Pieces of every size, across range boundaries: the whole digest and each range's are
// those of the bytes, the last range the shorter rest.
TEST(StreamHasher, WholeAndRangeDigestsOfUnevenPieces) {
  const size_t range = size_t{RANGE_BLOCKS} * 2048;
  std::string bytes(3 * range + 5000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 977);
  StreamHasher hasher(true);
  std::vector<uint64_t> tickets;
  size_t at = 0;
  for (size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
    const size_t length = std::min(piece, bytes.size() - at);
    tickets.push_back(hasher.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at, length));
    at += length;
  }
  hasher.wait_for(tickets.back());
  uint8_t whole[16];
  hasher.digest(whole);
  EXPECT_EQ(md5_hex(whole), md5_of(bytes));
  const std::vector<RangeDigest> ranges = hasher.take_ranges();
  ASSERT_EQ(ranges.size(), 4u);
  for (size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(md5_hex(ranges[i].data()), md5_of(bytes.substr(i * range, range))) << i;
  }
}

// The read-back's pool: each run's digest is that of its bytes, however many threads hash
// them and however few buffers the reader refills; a pool left with runs still queued
// hashes them before it ends.
TEST(RangeHasherPool, EachRunsDigestWithAnyNumberOfThreads) {
  const size_t range = size_t{RANGE_BLOCKS} * 2048;
  const size_t runs = 23;
  std::string bytes(runs * range - 3000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 29 + i / 1013);
  for (const unsigned threads : {0u, 1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    RangeHasherPool pool(runs, threads);
    ASSERT_GE(pool.slots(), 1u);
    // One buffer per slot, refilled only once its last run is hashed.
    std::vector<std::string> buffers(pool.slots(), std::string(range, '\0'));
    for (size_t run = 0; run < runs; ++run) {
      if (run >= pool.slots()) pool.wait_for(run - pool.slots());
      std::string& buffer = buffers[run % pool.slots()];
      const size_t length = std::min(range, bytes.size() - run * range);
      buffer.assign(bytes, run * range, length);
      pool.feed(run, reinterpret_cast<const uint8_t*>(buffer.data()), length);
    }
    const std::vector<RangeDigest> digests = pool.take();
    ASSERT_EQ(digests.size(), runs);
    for (size_t run = 0; run < runs; ++run) {
      EXPECT_EQ(md5_hex(digests[run].data()), md5_of(bytes.substr(run * range, range))) << run;
    }
  }
  const std::string data(range, 'x');
  {
    RangeHasherPool stopped(runs, 2);
    for (size_t run = 0; run < std::min<size_t>(stopped.slots(), 3); ++run) {
      stopped.feed(run, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
  }  // ends with runs queued or being hashed, out of `data`, which outlives it
}

class SessionChecksumImageTest : public ImageTest {
 protected:
  // Files of both kinds the stream hands on: small ones gathered with the records into
  // pieces, and one large enough to go through the file buffers several times. Returns the
  // large one's source.
  std::string add_mixed_files() {
    for (int i = 0; i < 700; ++i) add("small/" + std::to_string(i) + ".txt", 1000 + 13 * i, i);
    const std::string large = add("large.bin", 1200000, 5);
    add("tail.txt", 100);
    return large;
  }
};

// An image with checksums, at block 0 and as a later session at block 1000: the three tags
// lie where the next= of the one before says, each covers the session from its first block
// up to itself, and the array before the session tag holds the MD5 of everything before it.
TEST_F(SessionChecksumImageTest, TagsCoverTheSessionUpToThemselves) {
  add("a.bin", 100);
  add("b.bin", 300000, 3);
  for (const bool joliet : {false, true}) {
    for (const uint32_t start : {0u, 1000u}) {
      SCOPED_TRACE(std::string(joliet ? "Joliet" : "no Joliet") + ", start " + std::to_string(start));
      ImageOptions with = job(joliet, start);
      with.session_md5 = 1;
      std::string image, plain;
      ASSERT_EQ(produce(with, &image), 0);
      ASSERT_EQ(produce(job(joliet, start), &plain), 0);
      // Three tags and the array: four blocks more.
      EXPECT_EQ(image.size(), plain.size() + 4 * 2048);
      EXPECT_EQ(plain.find("checksum_tag"), std::string::npos);

      const auto blocks = static_cast<uint32_t>(image.size() / 2048);
      uint32_t at = (joliet ? 19 : 18);
      for (const TagKind kind : {TagKind::SUPERBLOCK, TagKind::TREE, TagKind::SESSION}) {
        const std::string block = sector(image, at);
        ChecksumTag tag;
        ASSERT_TRUE(parse_checksum_tag(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &tag)) << at;
        EXPECT_EQ(tag.kind, kind);
        EXPECT_EQ(tag.pos, at + start);
        EXPECT_EQ(tag.range_start, start);
        EXPECT_EQ(tag.range_size, at);
        EXPECT_EQ(md5_hex(tag.md5), md5_of(image.substr(0, size_t{at} * 2048)));
        if (kind == TagKind::SESSION) {
          EXPECT_EQ(at, blocks - 1);
          const std::string array = sector(image, at - 1);
          EXPECT_EQ(md5_hex(reinterpret_cast<const uint8_t*>(array.data())),
                    md5_of(image.substr(0, size_t{at - 1} * 2048)));
          break;
        }
        ASSERT_TRUE(tag.has_next);
        at = tag.next - start;
      }
      // The volume counts the tags' blocks.
      EXPECT_EQ(le32(image, 16 * 2048 + 80), blocks + start);
    }
  }
}

ImageOptions hashed_job(bool read_back) {
  ImageOptions options;
  options.joliet = 1;
  options.session_md5 = 1;
  options.verify = read_back ? 1 : 0;
  return options;
}

// Wherever the output refuses the stream with checksums (with and without the runs'
// digests for a read-back), or a source is gone, the stream ends with the status that says
// so, the sink is told the end, no runs' digests are left for a read-back, what the sink
// took is the start of the whole image, and the next stream is the whole image again.
TEST_F(SessionChecksumImageTest, AStreamThatFailsEndsCleanlyAndTheNextIsWhole) {
  test_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
  const std::string large = add_mixed_files();
  StringSink whole;
  ASSERT_EQ(produce_image(hashed_job(true), whole), 0);
  ASSERT_FALSE(streamed_ranges().empty());
  const int pieces = whole.pieces;
  ASSERT_GT(pieces, 8);
  for (const bool read_back : {false, true}) {
    for (const int refuse_after : {0, 1, 2, pieces / 2, pieces - 2, pieces - 1}) {
      SCOPED_TRACE(std::string(read_back ? "read-back, " : "") + "refused after " +
                   std::to_string(refuse_after) + " of " + std::to_string(pieces));
      StringSink sink;
      sink.refuse_after = refuse_after;
      EXPECT_EQ(produce_image(hashed_job(read_back), sink), 10);
      EXPECT_EQ(sink.finished, 1);
      EXPECT_EQ(sink.pieces, refuse_after);
      EXPECT_TRUE(whole.bytes.compare(0, sink.bytes.size(), sink.bytes) == 0);
      EXPECT_TRUE(streamed_ranges().empty());
    }
  }
  StringSink again;
  ASSERT_EQ(produce_image(hashed_job(true), again), 0);
  EXPECT_TRUE(again.bytes == whole.bytes);

  // Gone after the layout measured it.
  uint32_t total = 0;
  ASSERT_EQ(layout_image(hashed_job(true), &total), 0);
  ASSERT_TRUE(platform::file_remove(large.c_str()));
  StringSink gone;
  EXPECT_EQ(produce_image(hashed_job(true), gone), 10);
  EXPECT_EQ(gone.finished, 1);
  EXPECT_TRUE(streamed_ranges().empty());
}

// When no thread can be started for the hashing, or only some of the threads the stream
// wants, the checksums are taken on the threads there are: the same image, the same runs'
// digests.
TEST_F(SessionChecksumImageTest, WithFewerThreadsTheSameImageAndDigests) {
  test_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
  const std::string large = add_mixed_files();
  StringSink threaded;
  ASSERT_EQ(produce_image(hashed_job(true), threaded), 0);
  const std::vector<RangeDigest> ranges = streamed_ranges();
  ASSERT_EQ(ranges.size(), (threaded.bytes.size() / 2048 + RANGE_BLOCKS - 1) / RANGE_BLOCKS);
  struct Disarm {
    ~Disarm() { platform::fault_clear(); }
  } disarm;
  // The threads started before the first refused one: none, the runs' hasher, both hashers.
  for (const int started : {0, 1, 2}) {
    SCOPED_TRACE(started);
    platform::fault_arm(platform::FAULT_THREAD_START, started, -1);
    StringSink sink;
    ASSERT_EQ(produce_image(hashed_job(true), sink), 0);
    platform::fault_clear();
    EXPECT_TRUE(sink.bytes == threaded.bytes);
    EXPECT_TRUE(streamed_ranges() == ranges);
  }
}

}  // namespace
}  // namespace ortolan
