// `ls --disc` and `burn --continue` on discs crafted block by block in a virtual CD-R: what
// other programs write and readers still take comes in (a file in several extents, Joliet
// names beyond 64 characters, a folder whose size is too small), what cannot be taken is
// named with exit status 3, a root that cannot be read fails with nothing written, and so
// does a disc too large for the memory the program may use. The next session is read back
// with xorriso.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/crafted_disc.h"
#include "tests/support/plugin_session.h"
#include "tests/support/run_command.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::CraftedDisc;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::shell_quote;
using test_support::write_file;

constexpr uint32_t BLOCK = CraftedDisc::BLOCK;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string describe(const ProgramRun& run) {
  return "exit status " + std::to_string(run.exit_status) + "\nstdout:\n" + run.out + "\nstderr:\n" +
         run.err;
}

// Bytes that tell their place: block b, byte i.
std::string pattern(uint32_t block, uint32_t length) {
  std::string bytes(length, '\0');
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(block * 31 + i * 7 + i / 2048);
  return bytes;
}

class DiscImportTest : public ::testing::Test {
 protected:
  // `shell` runs before the program (e.g. a ulimit).
  ProgramRun run(const std::string& arguments, const std::string& shell = "") const {
    const std::string host = test_support::bin_dir() + "/ortolan-host";
    return test_support::run_program(
        "sh", "-c " + shell_quote(shell + " exec " + shell_quote(host) + " " + arguments),
        "env -u ORTOLAN_PLUGIN -u ORTOLAN_ASPI XDG_CONFIG_HOME=" + shell_quote(dir.file("config")) +
            " ORTOLAN_DRIVES=" + shell_quote("virtual:cdr:" + disc() + ",log=" + dir.file("log")),
        "", dir.path());
  }
  void serve(const CraftedDisc& crafted) {
    ASSERT_TRUE(write_file(disc(), crafted.bytes()));
    ASSERT_TRUE(write_file(disc() + ".state", crafted.state()));
  }
  std::string disc() const { return dir.file("disc"); }
  std::string state() const { return read_file(disc() + ".state").value_or(""); }
  bool wrote() const {
    const std::string log = read_file(dir.file("log")).value_or("");
    return log.starts_with("2A ") || contains(log, "\n2A ");
  }

  test_support::TempDir dir;
};

// A Joliet disc another program wrote: a file in three extents, names of 65 and 103
// characters, a folder whose record says 100 bytes, a file beyond the session and a file
// whose last part is missing. ls names the two left out (status 3); burn --continue writes
// a session in which xorriso finds the rest, the chained file whole and byte for byte.
TEST_F(DiscImportTest, WhatReadersTakeComesInAndTheRestIsNamed) {
  if (!test_support::program_on_path("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  CraftedDisc crafted(60);
  crafted.standard(true);
  const auto id = [](const std::string& name) { return CraftedDisc::ucs2(name); };
  const std::string long_65(65, 'l'), long_103(103, 'm');
  crafted.append(21, CraftedDisc::record(30, 2 * BLOCK, 0x80, id("chained.bin")) +
                         CraftedDisc::record(33, BLOCK, 0x80, id("chained.bin")) +
                         CraftedDisc::record(40, 1000, 0x00, id("chained.bin")) +
                         CraftedDisc::file(id(long_65), 41, 3) + CraftedDisc::file(id(long_103), 42, 4) +
                         CraftedDisc::dir(id("small"), 22, 100) +
                         CraftedDisc::file(id("beyond.txt"), 5000, 10) +
                         CraftedDisc::record(43, BLOCK, 0x80, id("torn.bin")));
  crafted.folder(22, 21);
  crafted.append(22, CraftedDisc::file(id("inside.txt"), 44, 6));
  std::string chained;
  for (const auto& [block, length] : {std::pair{30u, 2 * BLOCK}, {33u, BLOCK}, {40u, 1000u}}) {
    const std::string part = pattern(block, length);
    crafted.put(block, 0, part);
    chained += part;
  }
  crafted.put(41, 0, "abc");
  crafted.put(42, 0, "defg");
  crafted.put(44, 0, "inside");
  serve(crafted);

  const ProgramRun listed = run("ls --disc");
  EXPECT_EQ(listed.exit_status, 3) << describe(listed);
  EXPECT_EQ(listed.out, "chained.bin\t" + std::to_string(chained.size()) + "\t---sa\n" + long_65 +
                            "\t3\t---sa\n" + long_103 + "\t4\t---sa\nsmall/\t-\td----\nsmall/inside.txt\t6\t---sa\n")
      << listed.err;
  EXPECT_TRUE(contains(listed.err, "ortolan: left out from the disc: /beyond.txt: its data (block 5000"))
      << listed.err;
  EXPECT_TRUE(contains(listed.err, "ortolan: left out from the disc: /torn.bin: it is recorded in several extents"))
      << listed.err;

  ASSERT_TRUE(write_file(dir.file("new.txt"), "new"));
  const ProgramRun burnt = run("burn -q --continue new.txt");
  EXPECT_EQ(burnt.exit_status, 3) << describe(burnt);
  EXPECT_TRUE(contains(burnt.err, "/beyond.txt")) << burnt.err;
  const std::string sessions = state();
  const size_t at = sessions.rfind(" start ");
  ASSERT_NE(at, std::string::npos) << sessions;
  const std::string s = sessions.substr(at + 7, sessions.find(' ', at + 7) - at - 7);
  const test_support::CommandRun found = test_support::run_command(
      {"xorriso", "-load", "sbsector", s, "-indev", disc(), "-find", "/", "-exec", "lsdl"},
      "LC_ALL=C.UTF-8");
  ASSERT_EQ(found.exit_status, 0) << test_support::describe(found);
  for (const std::string& name :
       {std::string("/chained.bin'"), "/" + long_65 + "'", "/" + long_103 + "'", std::string("/small/inside.txt'"),
        std::string("/new.txt'")}) {
    EXPECT_TRUE(contains(found.output, name)) << name << "\n" << found.output;
  }
  EXPECT_TRUE(contains(found.output, std::to_string(chained.size()))) << found.output;
  EXPECT_FALSE(contains(found.output, "torn.bin")) << found.output;
  const std::string out = dir.file("out");
  const test_support::CommandRun extracted = test_support::run_command(
      {"xorriso", "-osirrox", "on", "-load", "sbsector", s, "-indev", disc(), "-extract", "/chained.bin",
       out + "/chained.bin", "-extract", "/small/inside.txt", out + "/inside.txt"});
  ASSERT_EQ(extracted.exit_status, 0) << test_support::describe(extracted);
  EXPECT_TRUE(read_file(out + "/chained.bin") == chained) << "the file in three extents";
  EXPECT_EQ(read_file(out + "/inside.txt").value_or(""), "inside");
}

// A root folder that lies beyond the session cannot be read: ls fails, and burn --continue
// writes nothing.
TEST_F(DiscImportTest, ARootThatCannotBeReadFailsWithNothingWritten) {
  CraftedDisc crafted;
  crafted.standard(false);
  crafted.descriptor(16, 1, 39, 4 * BLOCK);
  serve(crafted);
  const ProgramRun listed = run("ls --disc");
  EXPECT_EQ(listed.exit_status, 1) << describe(listed);
  EXPECT_TRUE(contains(listed.err, "the root folder (block 39) lies beyond the end")) << listed.err;
  const std::string before = state();
  ASSERT_TRUE(write_file(dir.file("new.txt"), "new"));
  const ProgramRun burnt = run("burn --continue new.txt");
  EXPECT_EQ(burnt.exit_status, 1) << describe(burnt);
  EXPECT_TRUE(contains(burnt.err, "nothing was written")) << burnt.err;
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(wrote());
}

// A disc of 50,000 files read with less memory than that takes: a message and status 1,
// never an abort, and nothing written.
TEST_F(DiscImportTest, RunningOutOfMemoryIsReportedAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory alone is far beyond the address-space limit the case sets.
  GTEST_SKIP() << "built with a sanitizer, which cannot run under ulimit -v";
#endif
  constexpr uint32_t files = 50000;
  std::string records;
  for (uint32_t i = 0; i < files; ++i) {
    records += CraftedDisc::file("F" + std::to_string(100000 + i), 19, 1);
  }
  // Records never cross a block: pad each block's tail.
  std::string area;
  for (size_t from = 0; from < records.size();) {
    std::string block;
    while (from < records.size() && block.size() + static_cast<uint8_t>(records[from]) <= BLOCK) {
      const size_t length = static_cast<uint8_t>(records[from]);
      block += records.substr(from, length);
      from += length;
    }
    block.resize(BLOCK, '\0');
    area += block;
  }
  const uint32_t area_blocks = static_cast<uint32_t>(area.size() / BLOCK) + 1;
  CraftedDisc crafted(21 + area_blocks);
  crafted.descriptor(16, 1, 20, area_blocks * BLOCK);
  crafted.descriptor(17, 255, 0, 0);
  crafted.folder(20, 20);
  crafted.put(21, 0, area);
  crafted.put(20, 0, CraftedDisc::record(20, area_blocks * BLOCK, 0x02, std::string(1, '\0')));
  serve(crafted);
  const std::string before = state();
  ASSERT_TRUE(write_file(dir.file("new.txt"), "new"));
  for (const char* command : {"ls --disc", "burn --continue new.txt"}) {
    SCOPED_TRACE(command);
    const ProgramRun ran = run(command, "ulimit -v 50000;");
    EXPECT_EQ(ran.exit_status, 1) << describe(ran);
    EXPECT_TRUE(contains(ran.err, "out of memory") || contains(ran.err, "Out of memory")) << ran.err;
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(wrote());
  }
}

}  // namespace
