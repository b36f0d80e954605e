// The streamed image byte for byte where it matters: descriptors, records, path tables,
// file data, a start sector other than 0, sources that change under the stream, many files
// read ahead of their turn, and a stream that ends early.
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/progress.h"
#include "base/status.h"
#include "iso/descriptor_text.h"
#include "iso/tests/image_fixture.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "tests/support/run_command.h"

namespace ortolan {
namespace {

using ImageStreamTest = ImageTest;

TEST_F(ImageStreamTest, EmptyTreeWithoutJoliet) {
  std::string image;
  ASSERT_EQ(produce(job(false), &image), 0);
  ASSERT_EQ(image.size(), 21u * 2048);
  EXPECT_EQ(image.substr(0, 16 * 2048), std::string(16 * 2048, '\0'));
  const std::string pvd = sector(image, 16);
  EXPECT_EQ(pvd.substr(0, 7), std::string("\x01" "CD001\x01", 7));
  EXPECT_EQ(pvd.substr(40, 32), "VOLUME_LABEL" + std::string(20, ' '));
  EXPECT_EQ(le32(pvd, 80), 21u);
  EXPECT_EQ(be32(pvd, 84), 21u);
  EXPECT_EQ(le32(pvd, 132), 10u);  // path table size
  EXPECT_EQ(le32(pvd, 140), 19u);  // L table
  EXPECT_EQ(be32(pvd, 148), 20u);  // M table
  EXPECT_EQ(static_cast<uint8_t>(pvd[156]), 34);
  EXPECT_EQ(le32(pvd, 156 + 2), 18u);
  EXPECT_EQ(le32(pvd, 156 + 10), 2048u);
  EXPECT_EQ(pvd[881], 1);
  EXPECT_EQ(sector(image, 17).substr(0, 7), std::string("\xFF" "CD001\x01", 7));
  // The root area: "." and ".." both describe the root.
  const std::string area = sector(image, 18);
  EXPECT_EQ(le32(area, 2), 18u);
  EXPECT_EQ(area[32], 1);
  EXPECT_EQ(area[33], 0);
  EXPECT_EQ(le32(area, 34 + 2), 18u);
  EXPECT_EQ(area[34 + 33], 1);
  EXPECT_EQ(area.substr(68), std::string(2048 - 68, '\0'));
  // L and M path tables: length 1, extent 18, parent 1, identifier 0 and a pad byte.
  EXPECT_EQ(sector(image, 19).substr(0, 10), std::string("\x01\x00\x12\x00\x00\x00\x01\x00\x00\x00", 10));
  EXPECT_EQ(sector(image, 20).substr(0, 10), std::string("\x01\x00\x00\x00\x00\x12\x00\x01\x00\x00", 10));
}

TEST_F(ImageStreamTest, EmptyTreeWithJolietAndItsLabel) {
  set_volume_label("ABC");
  std::string image;
  ASSERT_EQ(produce(job(true), &image), 0);
  ASSERT_EQ(image.size(), 25u * 2048);
  const std::string svd = sector(image, 17);
  EXPECT_EQ(svd[0], 2);
  EXPECT_EQ(svd.substr(88, 3), "%/E");
  std::string label("\0A\0B\0C", 6);
  for (int i = 0; i < 13; ++i) label += std::string("\0 ", 2);
  EXPECT_EQ(svd.substr(40, 32), label);
  EXPECT_EQ(le32(svd, 140), 23u);
  EXPECT_EQ(be32(svd, 148), 24u);
  EXPECT_EQ(le32(svd, 156 + 2), 22u);
  EXPECT_EQ(svd.substr(702 + 36, 1), " ");
  EXPECT_EQ(sector(image, 18)[0], '\xFF');
}

TEST_F(ImageStreamTest, DescriptorDatesAndLabelAreTheRunsOwn) {
  set_volume_label("Ürlaub 2026 mit einem sehr langen Namen");  // beyond 16 characters
  std::string image;
  ASSERT_EQ(produce(job(true), &image), 0);
  const std::string pvd = sector(image, 16);
  const std::string date = pvd.substr(813, 17);
  for (int offset : {830, 847, 864}) EXPECT_EQ(pvd.substr(offset, 17), date);
  EXPECT_EQ(date[16], '\0');
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
  EXPECT_EQ(date.substr(0, 4), std::to_string(platform::utc_now().year));
  // Joliet: the label as 16 whole characters in UTF-16.
  const std::string svd = sector(image, 17);
  EXPECT_EQ(svd.substr(40, 4), std::string("\x00\xDC\x00r", 4));
  EXPECT_EQ(svd.substr(68, 4), std::string("\0t\0 ", 4));  // the 15th and 16th characters
}

// A label longer than its field is cut at a whole character in both descriptors: 32 bytes
// of UTF-8 in the primary one, 16 UTF-16 units (no half surrogate pair) in the Joliet one.
TEST_F(ImageStreamTest, LongLabelsAreCutAtAWholeCharacter) {
  auto repeat = [](const auto& text, int times) {
    std::remove_cvref_t<decltype(text)> out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string u_umlaut = "\u00dc", grin = "\U0001F600";
  const std::u16string wide_u_umlaut = u"\u00dc", wide_grin = u"\U0001F600";
  const struct {
    std::string label;
    std::string primary;  // as the primary field holds it, before its padding
    std::u16string joliet;
  } cases[] = {
      {repeat(std::string("A"), 32), repeat(std::string("A"), 32), std::u16string(16, u'A')},
      {repeat(std::string("A"), 33), repeat(std::string("A"), 32), std::u16string(16, u'A')},
      {"A" + repeat(u_umlaut, 16), "A" + repeat(u_umlaut, 15), u"A" + repeat(wide_u_umlaut, 15)},
      {repeat(u_umlaut, 17), repeat(u_umlaut, 16), repeat(wide_u_umlaut, 16)},
      // 4-byte characters, each two UTF-16 units: the cut falls inside one in both fields.
      {"AB" + repeat(grin, 8), "AB" + repeat(grin, 7), u"AB" + repeat(wide_grin, 7)},
      {"A" + repeat(grin, 8), "A" + repeat(grin, 7), u"A" + repeat(wide_grin, 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    set_volume_label(c.label.c_str());
    ImageOptions as_typed = job(true);
    as_typed.strict_iso = 0;  // the label's own bytes in the primary descriptor
    std::string image;
    ASSERT_EQ(produce(as_typed, &image), 0);
    const std::string primary = sector(image, 16).substr(40, 32);
    EXPECT_EQ(primary, c.primary + std::string(32 - c.primary.size(), ' '));
    std::string joliet;
    for (size_t i = 0; i < 16; ++i) {
      const char16_t unit = i < c.joliet.size() ? c.joliet[i] : u' ';
      joliet += static_cast<char>(unit >> 8);
      joliet += static_cast<char>(unit & 0xFF);
    }
    EXPECT_EQ(sector(image, 17).substr(40, 32), joliet);
  }
}

// Whether the label was shortened, and how it is written, for the note after the write.
TEST(VolumeLabelNote, SaysWhatWasWrittenOnlyWhenTheLabelWasCut) {
  const struct {
    std::string label;
    bool joliet;
    std::string as_written;  // empty: not shortened
  } cases[] = {
      {"HOLIDAY", true, ""},
      {std::string(32, 'A'), false, ""},
      {std::string(16, 'A'), true, ""},
      {std::string(33, 'A'), false, "\"" + std::string(32, 'A') + "\""},
      {std::string(17, 'A'), false, ""},
      {std::string(17, 'A'), true,
       "\"" + std::string(17, 'A') + "\", Joliet: \"" + std::string(16, 'A') + "\""},
      {std::string(40, 'A'), true,
       "\"" + std::string(32, 'A') + "\", Joliet: \"" + std::string(16, 'A') + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + (c.joliet ? " with Joliet" : ""));
    std::string as_written;
    EXPECT_EQ(volume_label_shortened(c.label, c.joliet, false, &as_written), !c.as_written.empty());
    EXPECT_EQ(as_written, c.as_written);
  }
  // With strict names the primary field holds d-characters, one byte each: a label of 20
  // accented letters fits its 32 bytes there, and only the Joliet field cuts it.
  std::string accented;
  for (int i = 0; i < 20; ++i) accented += "\u00e9";
  std::string as_written;
  EXPECT_TRUE(volume_label_shortened(accented, true, true, &as_written));
  std::string joliet_part;
  for (int i = 0; i < 16; ++i) joliet_part += "\u00e9";
  EXPECT_EQ(as_written, "\"" + std::string(20, '_') + "\", Joliet: \"" + joliet_part + "\"");
  EXPECT_FALSE(volume_label_shortened(accented, false, true, &as_written));
}

// With strict ISO 9660 names the primary descriptor's volume identifier holds d-characters
// only, mapped as ISO identifiers are; the Joliet descriptor keeps the label as typed.
TEST_F(ImageStreamTest, StrictNamesPutTheLabelInDCharacters) {
  const struct {
    std::string label;
    bool strict;
    std::string primary;
  } cases[] = {
      {"Urlaub 2026", true, "URLAUB_2026"},
      {"\u00dcber-all.\U0001F600x", true, "_BER_ALL__X"},
      {"A_9z", true, "A_9Z"},
      {"Urlaub 2026", false, "Urlaub 2026"},
      {"\u00dcber", false, "\u00dcber"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + (c.strict ? ", strict" : ""));
    set_volume_label(c.label.c_str());
    ImageOptions strict_job = job(true);
    strict_job.strict_iso = c.strict ? 1 : 0;
    std::string image;
    ASSERT_EQ(produce(strict_job, &image), 0);
    EXPECT_EQ(sector(image, 16).substr(40, 32), c.primary + std::string(32 - c.primary.size(), ' '));
    const std::u16string wide = platform::oem_to_ucs2(c.label);
    std::string joliet;
    for (size_t i = 0; i < 16; ++i) {
      const char16_t unit = i < wide.size() ? wide[i] : u' ';
      joliet += static_cast<char>(unit >> 8);
      joliet += static_cast<char>(unit & 0xFF);
    }
    EXPECT_EQ(sector(image, 17).substr(40, 32), joliet);
  }
}

TEST_F(ImageStreamTest, FileDataAndItsRecords) {
  add("hundred.bin", 100);
  std::string image;
  ASSERT_EQ(produce(job(false), &image), 0);
  ASSERT_EQ(image.size(), 22u * 2048);
  const std::string data = sector(image, 21);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<uint8_t>(data[i]), uint8_t(i * 7 + 1));
  EXPECT_EQ(data.substr(100), std::string(1948, '\0'));
  const std::string area = sector(image, 18);
  const size_t record = 68;
  EXPECT_EQ(le32(area, record + 2), 21u);
  EXPECT_EQ(le32(area, record + 10), 100u);
  EXPECT_EQ(area.substr(record + 33, area[record + 32]), "HUNDRED.BIN");
}

uint32_t record_le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Every directory record of an image, on both sides, as a reader walks them: its length
// byte must be what its identifier makes it, and the records must fill exactly the data
// length of their folder. Returns the problems found, and the identifiers seen in *names.
std::vector<std::string> walk_directory_records(const std::string& image, uint32_t descriptor,
                                                std::vector<std::string>* names) {
  std::vector<std::string> problems;
  const std::string volume = image.substr(size_t{descriptor} * 2048, 2048);
  struct Area {
    uint32_t extent, length;
  };
  std::vector<Area> pending{{record_le32(volume, 156 + 2), record_le32(volume, 156 + 10)}};
  while (!pending.empty()) {
    const Area area = pending.back();
    pending.pop_back();
    const std::string data = image.substr(size_t{area.extent} * 2048, area.length);
    size_t at = 0;
    int records = 0;
    while (at < data.size()) {
      const auto length = static_cast<uint8_t>(data[at]);
      if (length == 0) {  // the rest of the sector is empty
        at = (at / 2048 + 1) * 2048;
        continue;
      }
      const auto identifier_length = static_cast<uint8_t>(data[at + 32]);
      const size_t expected = 33 + identifier_length + (identifier_length % 2 == 0 ? 1 : 0);
      if (length != expected || at % 2048 + length > 2048) {
        problems.push_back("record at " + std::to_string(area.extent) + ":" + std::to_string(at) +
                           " is " + std::to_string(length) + " bytes, its identifier " +
                           std::to_string(identifier_length));
        break;
      }
      if (records++ >= 2) {
        names->push_back(data.substr(at + 33, identifier_length));
        if (static_cast<uint8_t>(data[at + 25]) & FLAG_DIRECTORY) {
          pending.push_back({record_le32(data, at + 2), record_le32(data, at + 10)});
        }
      }
      at += length;
    }
  }
  return problems;
}

// The longest names there can be: 64 UTF-16 units, of characters of every width. Their
// records fit the length byte, and what the layout counted is what the stream wrote.
TEST_F(ImageStreamTest, RecordsOfTheLongestNamesFitTheirLengthByte) {
  std::string emoji, kana, accented;
  for (int i = 0; i < 32; ++i) emoji += "\xF0\x9F\x98\x80";      // 2 units, 4 bytes
  for (int i = 0; i < 64; ++i) kana += "\xE3\x81\x82";            // 1 unit, 3 bytes
  for (int i = 0; i < 64; ++i) accented += "\xC3\xA9";             // 1 unit, 2 bytes
  const std::vector<std::string> names = {emoji, kana, accented, emoji.substr(0, 30 * 4) + ".txt"};
  for (const std::string& name : names) {
    add("files/" + name, 10);
    add(name + "/x", 20);  // ... and a folder of that name (ISO paths stay within 255)
    ASSERT_NE(find_child(image_tree.root, name), nullptr);
  }
  // A plain ISO identifier is the long name itself: up to 192 bytes of UTF-8.
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain ISO names" : "derived ISO names");
    ImageOptions with_joliet = job(true);
    with_joliet.strict_iso = plain ? 0 : 1;
    with_joliet.dos_comp = plain ? 0 : 1;
    release_layout();
    std::string image;
    ASSERT_EQ(produce(with_joliet, &image), 0);
    for (const uint32_t descriptor : {16u, 17u}) {
      std::vector<std::string> identifiers;
      EXPECT_EQ(walk_directory_records(image, descriptor, &identifiers), std::vector<std::string>())
          << "descriptor " << descriptor;
      EXPECT_EQ(identifiers.size(), names.size() * 3 + 1);
    }
  }
}

TEST_F(ImageStreamTest, StartSectorShiftsEverythingButFilesFromTheDisc) {
  add("a", 3000);
  add("old", 5);
  ImageNode* old = find_child(image_tree.root, "old");
  old->on_disc = 1;
  old->iso_extent = old->joliet_extent = 99;
  old->iso_data_length = 5;
  std::string at_zero, at_base;
  ASSERT_EQ(produce(job(true, 0), &at_zero), 0);
  ASSERT_EQ(produce(job(true, 1000), &at_base), 0);
  ASSERT_EQ(at_zero.size(), at_base.size());
  const std::string pvd0 = sector(at_zero, 16), pvd1 = sector(at_base, 16);
  // The volume space counts from block 0 of the disc, in both descriptors.
  EXPECT_EQ(le32(pvd1, 80), le32(pvd0, 80) + 1000);
  EXPECT_EQ(be32(pvd1, 84), be32(pvd0, 84) + 1000);
  EXPECT_EQ(le32(sector(at_base, 17), 80), le32(pvd0, 80) + 1000);
  EXPECT_EQ(le32(pvd1, 140), le32(pvd0, 140) + 1000);
  EXPECT_EQ(be32(pvd1, 148), be32(pvd0, 148) + 1000);
  EXPECT_EQ(le32(pvd1, 158), le32(pvd0, 158) + 1000);
  const uint32_t root_area = le32(pvd0, 158);
  const std::string area0 = sector(at_zero, root_area), area1 = sector(at_base, root_area);
  EXPECT_EQ(le32(area1, 2), le32(area0, 2) + 1000);  // "."
  size_t record = 68;
  EXPECT_EQ(le32(area1, record + 2), le32(area0, record + 2) + 1000);  // A
  record += static_cast<uint8_t>(area0[record]);
  EXPECT_EQ(le32(area1, record + 2), 99u);  // OLD: as recorded on the disc
  EXPECT_EQ(le32(area0, record + 2), 99u);
}

TEST_F(ImageStreamTest, SourcesThatChangeAfterTheLayout) {
  const std::string grows = add("a_grows", 10);
  const std::string shrinks = add("b_shrinks", 5000);
  const std::string large = add("c_large", 300000);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  test_support::write_file(grows, std::string(5000, 'g'));
  test_support::write_file(shrinks, "tiny");
  // A large file that shrinks to well past the first piece read of it.
  const std::string kept(70001, 'k');
  test_support::write_file(large, kept);
  std::string image;
  ASSERT_EQ(produce(job(false), &image), 0);
  ASSERT_EQ(image.size(), size_t{total} * 2048);
  const uint32_t a = find_child(image_tree.root, "a_grows")->iso_extent;
  EXPECT_EQ(sector(image, a), std::string(2048, 'g'));  // only the sector counted at layout
  const std::string b = image.substr(size_t{a + 1} * 2048, 3 * 2048);
  EXPECT_EQ(b.substr(0, 4), "tiny");
  EXPECT_EQ(b.substr(4), std::string(3 * 2048 - 4, '\0'));  // completed with zeros
  const ImageNode* c = find_child(image_tree.root, "c_large");
  const std::string c_data = image.substr(size_t{c->iso_extent} * 2048, size_t{c->iso_sectors} * 2048);
  EXPECT_EQ(c_data.substr(0, kept.size()), kept);
  EXPECT_EQ(c_data.find_first_not_of('\0', kept.size()), std::string::npos);
  // The image is whole, but each of them is told as changed, the first by name.
  EXPECT_EQ(changed_sources().count, 3u);
  EXPECT_EQ(changed_sources().first, grows);

  // A source that is gone when the stream reaches it ends the stream with 10.
  ASSERT_EQ(layout_image(job(false), &total), 0);
  ASSERT_TRUE(platform::file_remove(shrinks.c_str()));
  EXPECT_EQ(produce(job(false), &image), 10);
  EXPECT_FALSE(layout.done);  // released whatever the outcome
}

// Every way a source can differ from the layout's measure is told, and a source that does
// not differ never is, whatever its size (sizes on both sides of whole sectors and of the
// piece read ahead).
TEST_F(ImageStreamTest, SourcesChangedAfterTheLayoutAreToldAndOnlyThose) {
  const size_t head = 64 * 1024;
  const struct {
    const char* what;
    size_t size;
    std::function<void(const std::string&)> change;  // null: left alone
  } cases[] = {
      {"empty", 0, nullptr},
      {"one sector", 2048, nullptr},
      {"odd", 3001, nullptr},
      {"past the head", head + 4096, nullptr},
      {"empty grows", 0, [](const std::string& p) { test_support::write_file(p, "x"); }},
      {"grows in its last sector", 100,
       [](const std::string& p) { test_support::write_file(p, std::string(200, 'g')); }},
      {"whole sectors grow", 4096,
       [](const std::string& p) { test_support::write_file(p, std::string(4097, 'g')); }},
      {"shrinks", 5000, [](const std::string& p) { test_support::write_file(p, "tiny"); }},
      {"same size, rewritten later", 3000,
       [](const std::string& p) {
         test_support::write_file(p, std::string(3000, 'r'));
         const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
         utimes(p.c_str(), later);
       }},
      {"large, whole sectors, grows", head + 4096,
       [](const std::string& p) { test_support::write_file(p, std::string(head + 4097, 'g')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    free_tree();
    ASSERT_EQ(create_tree(), 0);
    add("before", 1000);
    const std::string path = add("the file", c.size);
    add("after", 1000);
    uint32_t total = 0;
    ASSERT_EQ(layout_image(job(false), &total), 0);
    if (c.change) c.change(path);
    std::string image;
    ASSERT_EQ(produce(job(false), &image), 0);
    EXPECT_EQ(image.size(), size_t{total} * 2048);  // the layout is kept whatever changed
    EXPECT_EQ(changed_sources().count, c.change ? 1u : 0u);
    EXPECT_EQ(changed_sources().first, c.change ? path : "");
  }
}

// A source that changes while it is being read (after it was opened and its first piece
// read ahead) is told too.
std::string changing_source;
size_t change_mode = 0;  // 0 shrink, 1 grow

int change_when_streaming(const EngineEvent& event) {
  if (event.type == EVENT_SECTOR && !changing_source.empty() && event.text != changing_source) {
    // Still on the file before it: the one that changes is open and read ahead by now or
    // soon; either way it must be told.
    if (change_mode == 0) {
      truncate(changing_source.c_str(), 10);
    } else {
      std::ofstream(changing_source, std::ios::app) << "more";
    }
    changing_source.clear();
  }
  return 1;
}

TEST_F(ImageStreamTest, SourcesThatChangeWhileTheyAreReadAreTold) {
  for (size_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode == 0 ? "shrinks" : "grows");
    free_tree();
    ASSERT_EQ(create_tree(), 0);
    add("a_first", 300000);
    const std::string changes = add("b_changes", 400000);
    add("c_last", 3000);
    uint32_t total = 0;
    ASSERT_EQ(layout_image(job(false), &total), 0);
    changing_source = changes;
    change_mode = mode;
    set_progress_hook(&change_when_streaming);
    std::string image;
    const int32_t status = produce(job(false), &image);
    set_progress_hook(nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(changing_source.empty());
    EXPECT_EQ(image.size(), size_t{total} * 2048);
    EXPECT_EQ(changed_sources().count, 1u);
    EXPECT_EQ(changed_sources().first, changes);
  }
}

// Readers we did not write take the image of a file that shrank after the layout as the
// layout described it: its recorded length, the missing end read as zeros.
TEST_F(ImageStreamTest, ReadersTakeAShrunkFileAtItsRecordedLength) {
  for (const char* reader : {"bsdtar", "xorriso", "isoinfo"}) {
    if (!test_support::program_on_path(reader)) {
      GTEST_SKIP() << reader << " is not installed; .ci/run installs it";
    }
  }
  add("before.txt", 3000, 5);
  const std::string shrinks = add("shrinks.bin", 10000, 9);
  add("after.txt", 70000, 11);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(true), &total), 0);
  ASSERT_TRUE(test_support::write_file(shrinks, std::string(100, 'x')));
  std::string image;
  ASSERT_EQ(produce(job(true), &image), 0);
  const std::string image_path = local.file("shrunk.iso");
  ASSERT_TRUE(test_support::write_file(image_path, image));

  std::string expected_shrunk = std::string(100, 'x') + std::string(10000 - 100, '\0');
  const std::string bsdtar_dir = local.file("bsdtar");
  const std::string xorriso_dir = local.file("xorriso");
  std::filesystem::create_directory(bsdtar_dir);
  const test_support::CommandRun runs[] = {
      test_support::run_command({"bsdtar", "-xf", image_path, "-C", bsdtar_dir}),
      test_support::run_command(
          {"xorriso", "-osirrox", "on", "-indev", image_path, "-extract", "/", xorriso_dir}),
  };
  for (const auto& run : runs) ASSERT_EQ(run.exit_status, 0) << test_support::describe(run);
  for (const std::string& dir : {bsdtar_dir, xorriso_dir}) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(test_support::read_file(dir + "/shrinks.bin"), expected_shrunk);
    const std::optional<std::string> after = test_support::read_file(dir + "/after.txt");
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 70000u);
    for (size_t at = 0; at < after->size(); ++at) {
      ASSERT_EQ(static_cast<uint8_t>((*after)[at]), static_cast<uint8_t>(at * 7 + 11)) << at;
    }
  }
  const test_support::CommandRun listing =
      test_support::run_command({"isoinfo", "-J", "-l", "-i", image_path});
  ASSERT_EQ(listing.exit_status, 0) << test_support::describe(listing);
  EXPECT_NE(listing.output.find(" 10000 "), std::string::npos) << listing.output;
}

// Files are opened and read ahead of their turn: many of them, of sizes on both sides of
// the pieces they are read in, must each land whole at its own extent.
TEST_F(ImageStreamTest, ManyFilesOfSizesAroundTheReadPieces) {
  const size_t sizes[] = {0, 1, 2047, 2048, 65535, 65536, 65537, 300000, 5000};
  constexpr int files = 150;
  for (int i = 0; i < files; ++i) {
    add("f" + std::to_string(1000 + i), sizes[i % std::size(sizes)], i % 250 + 1);
  }
  std::string image;
  ASSERT_EQ(produce(job(true), &image), 0);
  for (int i = 0; i < files; ++i) {
    const ImageNode* file = find_child(image_tree.root, ("f" + std::to_string(1000 + i)).c_str());
    ASSERT_NE(file, nullptr);
    const size_t size = sizes[i % std::size(sizes)];
    ASSERT_EQ(file->iso_data_length, size);
    const std::string data =
        image.substr(size_t{file->iso_extent} * 2048, size_t{file->iso_sectors} * 2048);
    ASSERT_EQ(data.size(), size_t{file->iso_sectors} * 2048) << i;
    for (size_t at = 0; at < size; ++at) {
      ASSERT_EQ(static_cast<uint8_t>(data[at]), static_cast<uint8_t>(at * 7 + i % 250 + 1))
          << "file " << i << " byte " << at;
    }
    ASSERT_EQ(data.find_first_not_of('\0', size), std::string::npos) << i;
  }
  EXPECT_EQ(changed_sources().count, 0u);
}

// Descriptors the process holds now.
size_t open_descriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(ImageStreamTest, AStreamEndedAmongManyFilesLeavesNoneOpen) {
  struct Case {
    const char* what;
    bool remove_source;  // else the output fails part way
  };
  for (const Case& c : {Case{"a source gone", true}, Case{"the output full", false}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> sources;
    for (int i = 0; i < 200; ++i) {
      // Every tenth file larger than the piece read ahead, so it stays open until its turn.
      sources.push_back(add(std::string(c.what) + std::to_string(1000 + i), i % 10 ? 3000 : 200000));
    }
    const size_t before = open_descriptors();
    uint32_t total = 0;
    ASSERT_EQ(layout_image(job(false), &total), 0);
    StringSink sink;
    if (c.remove_source) {
      ASSERT_TRUE(platform::file_remove(sources[100].c_str()));
    } else {
      sink.refuse_after = 3;
    }
    EXPECT_EQ(produce_image(job(false), sink), 10);
    EXPECT_EQ(open_descriptors(), before);
    for (const std::string& source : sources) platform::file_remove(source.c_str());
    free_tree();
    ASSERT_EQ(create_tree(), 0);
  }
}

TEST_F(ImageStreamTest, WithoutATreeOrAnOutput) {
  std::string image;
  free_tree();
  EXPECT_EQ(produce(job(false), &image), 3);
  EXPECT_TRUE(image.empty());
  ASSERT_EQ(create_tree(), 0);
  // A sink that refuses the data is noticed even when there is no file data.
  StringSink refusing;
  refusing.refuse_after = 0;
  EXPECT_EQ(produce_image(job(false), refusing), 10);
}

// Progress counts every sector, also the one a folder's record begins exactly at its start
// (no padding before it): the last file sector reports the whole image.
TEST_F(ImageStreamTest, ProgressReachesTheImageSizeWhenARecordEndsASector) {
  // Records of 40 and 42 bytes after the 68 of "." and "..": 39 * 40 + 10 * 42 fill the
  // first sector exactly; the next record starts the second one without a gap.
  for (int i = 0; i < 39; ++i) add(std::string(1, 'A' + i / 10) + std::to_string(i % 10) + "X.BIN", 1);
  for (int i = 0; i < 10; ++i) add("G" + std::to_string(i) + "XXX.BIN", 1);
  add("Z.BIN", 1);
  static std::vector<uint32_t> done;
  done.clear();
  set_progress_hook([](const EngineEvent& event) {
    if (event.type == EVENT_SECTOR) done.push_back(event.value2);
    return 1;
  });
  std::string image;
  const int32_t status = produce(job(false), &image);
  set_progress_hook(nullptr);
  ASSERT_EQ(status, 0);
  const std::string area = sector(image, 18);
  ASSERT_NE(area.substr(2000), std::string(48, '\0'));  // the first sector is full to its end
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), image.size() / 2048);
}

// With SOURCE_DATE_EPOCH set the image's own dates are that time, and two runs over the
// same files give the same bytes.
TEST_F(ImageStreamTest, SourceDateEpochGivesTheImagesOwnTimes) {
  add("a.txt", 3000);
  add("dir/b.txt", 10);
  test_support::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");  // 2023-11-14 22:13:20
  std::string first, second;
  ASSERT_EQ(produce(job(true), &first), 0);
  platform::sleep_ms(1100);
  ASSERT_EQ(produce(job(true), &second), 0);
  EXPECT_TRUE(first == second);
  const std::string pvd = sector(first, 16);
  for (int offset : {813, 830, 847, 864}) {
    EXPECT_EQ(pvd.substr(offset, 17), std::string("2023111422132000") + '\0');
  }
  // The root's "." record: the folder's date.
  const std::string root_record = sector(first, le32(pvd, 156 + 2)).substr(18, 7);
  EXPECT_EQ(root_record, std::string("\x7B\x0B\x0E\x16\x0D\x14\x00", 7));
  // A value that is no number of seconds, or one past what a record's year holds: now.
  for (const char* value : {"", "yesterday", "-5", "4354819200"}) {
    test_support::ScopedEnv bad("SOURCE_DATE_EPOCH", value);
    std::string image;
    ASSERT_EQ(produce(job(false), &image), 0);
    EXPECT_EQ(sector(image, 16).substr(813, 4), std::to_string(platform::utc_now().year)) << value;
  }
}

// Whatever ends the stream, the sink is told last that it has ended; it is told the
// image's size before the first byte only when there is a tree to stream.
TEST_F(ImageStreamTest, TheSinkIsFramedOnEveryPath) {
  add("a.txt", 100);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  struct Case {
    const char* path;
    bool refuse, no_tree;
    int32_t status;
    int begun;
  };
  for (const Case& c : {Case{"streamed", false, false, 0, 1},
                        Case{"the sink refuses the data", true, false, 10, 1},
                        Case{"no tree", false, true, 3, 0}}) {
    SCOPED_TRACE(c.path);
    if (c.no_tree) free_tree();
    StringSink sink;
    sink.refuse_after = c.refuse ? 0 : -1;
    EXPECT_EQ(produce_image(job(false), sink), c.status);
    EXPECT_EQ(sink.begun, c.begun);
    EXPECT_EQ(sink.finished, 1);
    if (c.no_tree) {
      ASSERT_EQ(create_tree(), 0);
    }
  }
  // The size is that of the layout standing when the stream begins; none stands after it.
  ASSERT_EQ(layout_image(job(false), &total), 0);
  StringSink sink;
  ASSERT_EQ(produce_image(job(false), sink), 0);
  EXPECT_EQ(sink.announced, total);
  EXPECT_EQ(sink.bytes.size(), size_t{total} * 2048);
}

// Freeing the tree discards a layout computed for it: the next layout is made afresh for
// the new tree.
TEST_F(ImageStreamTest, FreeingTheTreeDiscardsItsLayout) {
  add("old.txt", 100);
  uint32_t total = 0;
  ASSERT_EQ(layout_image(job(false), &total), 0);
  free_tree();
  ASSERT_EQ(create_tree(), 0);
  add("new.txt", 5000);
  std::string image;
  ASSERT_EQ(produce(job(false), &image), 0);
  EXPECT_NE(image.find("NEW.TXT"), std::string::npos);
  EXPECT_EQ(image.find("OLD.TXT"), std::string::npos);
}

}  // namespace
}  // namespace ortolan
