#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

struct Value {
  uint32_t type;
  std::string data;
  bool operator==(const Value& other) const { return type == other.type && data == other.data; }
};
using Values = std::map<std::string, Value>;

std::string number(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

class Registry : public ::testing::Test {
 protected:
  void TearDown() override { fault_clear(); }

  std::string root() const { return dir.path() + "/config/ortolan"; }

  // Opens `path`, stages `values`, closes; false on any failure.
  bool store(const char* path, const Values& values) {
    bool created = false;
    RegistryKey* key = registry_open(path, &created);
    if (key == nullptr) return false;
    bool ok = true;
    for (const auto& [name, value] : values) {
      ok = registry_set(key, name.c_str(), value.type, value.data.data(), value.data.size()) && ok;
    }
    return registry_close(key) && ok;
  }

  // The values of `names` that `key` holds.
  static Values lookup(RegistryKey* key, const std::vector<std::string>& names) {
    Values found;
    for (const std::string& name : names) {
      size_t stored = 0;
      uint32_t type = 0;
      registry_get(key, name.c_str(), nullptr, 0, &stored, &type);
      std::string data(stored, '\0');
      if (registry_get(key, name.c_str(), data.data(), data.size(), &stored, &type)) {
        found[name] = Value{type, data};
      }
    }
    return found;
  }

  // Reopens `path` and reads back `names`; *created receives whether it was new.
  Values load(const char* path, const std::vector<std::string>& names, bool* created = nullptr) {
    bool was_created = false;
    RegistryKey* key = registry_open(path, &was_created);
    EXPECT_NE(key, nullptr) << path;
    if (key == nullptr) return {};
    Values found = lookup(key, names);
    registry_close(key);
    if (created != nullptr) *created = was_created;
    return found;
  }

  static std::vector<std::string> names_of(const Values& values) {
    std::vector<std::string> names;
    for (const auto& entry : values) names.push_back(entry.first);
    return names;
  }

  static mode_t permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  TempDir dir;
  ScopedEnv xdg{"XDG_CONFIG_HOME", dir.path() + "/config"};
};

TEST_F(Registry, KeyPathsBecomeFoldersAndAFile) {
  const std::pair<const char*, std::string> cases[] = {
      {"A\\B C", "/A/B C.reg"},
      {"Software\\Ortolan Plugin", "/Software/Ortolan Plugin.reg"},
      {"\\Lead\\\\Doubled\\Trail\\", "/Lead/Doubled/Trail.reg"},
      {"a/b\\c%d", "/a%2Fb/c%25d.reg"},
      {"..\\.\\x", "/%2E%2E/%2E/x.reg"},
      {"\xC3\xA9t\xC3\xA9", "/\xC3\xA9t\xC3\xA9.reg"},
  };
  for (const auto& [path, file] : cases) EXPECT_EQ(registry_key_file(path), root() + file) << path;
  for (const char* no_key : {"", "\\", "\\\\"}) {
    EXPECT_EQ(registry_key_file(no_key), "") << no_key;
    bool created = false;
    EXPECT_EQ(registry_open(no_key, &created), nullptr) << no_key;
  }
}

TEST_F(Registry, RootFallsBackToHomeWhenXdgIsUnsetEmptyOrRelative) {
  ScopedEnv home("HOME", dir.path() + "/home");
  for (const auto& xdg_value : {std::optional<std::string>(), std::optional<std::string>(""),
                                std::optional<std::string>("relative/config")}) {
    ScopedEnv xdg_override("XDG_CONFIG_HOME", xdg_value);
    EXPECT_EQ(registry_key_file("A\\B"), dir.path() + "/home/.config/ortolan/A/B.reg");
  }
  ScopedEnv xdg_unset("XDG_CONFIG_HOME", std::nullopt);
  ASSERT_TRUE(store("Software\\Key", {{"n", {REGISTRY_NUMBER, number(5)}}}));
  EXPECT_TRUE(read_file(dir.path() + "/home/.config/ortolan/Software/Key.reg").has_value());
}

TEST_F(Registry, NewKeyIsWrittenAtCloseWithPrivatePermissions) {
  const mode_t old_mask = umask(022);
  bool created = false;
  RegistryKey* key = registry_open("A\\B C", &created);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(created);
  const std::string file = root() + "/A/B C.reg";
  EXPECT_FALSE(read_file(file).has_value());  // nothing on disk before the commit
  const uint32_t seven = 7;
  ASSERT_TRUE(registry_set(key, "Speed", REGISTRY_NUMBER, &seven, sizeof seven));
  EXPECT_TRUE(registry_close(key));
  umask(old_mask);

  EXPECT_EQ(permissions(file), 0600u);
  EXPECT_EQ(permissions(root()), 0700u);
  EXPECT_EQ(permissions(root() + "/A"), 0700u);
  EXPECT_EQ(load("A\\B C", {"Speed"}, &created), (Values{{"Speed", {REGISTRY_NUMBER, number(7)}}}));
  EXPECT_FALSE(created);
}

TEST_F(Registry, ClosingAnUnchangedKeyWritesNothing) {
  bool created = false;
  RegistryKey* key = registry_open("Untouched", &created);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(registry_close(key));
  EXPECT_FALSE(read_file(registry_key_file("Untouched")).has_value());
}

TEST_F(Registry, ValuesKeepTheirTypeAndExactBytes) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  std::string large(1 << 20, '\0');
  std::mt19937 random(3);
  for (char& c : large) c = static_cast<char>(random());
  const Values values = {
      {"Number", {REGISTRY_NUMBER, number(0xDEADBEEF)}},
      {"Text", {REGISTRY_TEXT, std::string("Disc label\0", 11)}},
      {"Embedded zeros", {3, std::string("\0a\0\0b\0", 6)}},
      {"Every byte", {3, every_byte}},
      {"Looks like the format", {REGISTRY_TEXT, "v 1 00 00\nend 0 00000000\n"}},
      {"Empty", {REGISTRY_TEXT, ""}},
      {"Large", {3, large}},
      {"Odd type", {0xFFFFFFFF, "x"}},
      {"Name with spaces, % and \xC3\xA9", {REGISTRY_TEXT, "ok"}},
  };
  ASSERT_TRUE(store("Types", values));
  EXPECT_EQ(load("Types", names_of(values)), values);

  // A later set replaces the value, type included; the others stay.
  ASSERT_TRUE(store("Types", {{"Number", {REGISTRY_TEXT, "now text"}}}));
  Values changed = values;
  changed["Number"] = {REGISTRY_TEXT, "now text"};
  EXPECT_EQ(load("Types", names_of(values)), changed);
}

TEST_F(Registry, GetLeavesTheBufferAloneWhenTheValueIsMissingOrLarger) {
  bool created = false;
  RegistryKey* key = registry_open("Get", &created);
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(registry_set(key, "Label", REGISTRY_TEXT, "ORTOLAN", 8));

  char buffer[8];
  memset(buffer, '#', sizeof buffer);
  size_t stored = 99;
  uint32_t type = 99;
  EXPECT_FALSE(registry_get(key, "Label", buffer, 7, &stored, &type));
  EXPECT_EQ(std::string(buffer, 8), "########");
  EXPECT_EQ(stored, 8u);  // tells the caller how much room the value needs
  EXPECT_EQ(type, REGISTRY_TEXT);

  stored = 99;
  EXPECT_FALSE(registry_get(key, "Missing", buffer, sizeof buffer, &stored, &type));
  EXPECT_EQ(std::string(buffer, 8), "########");
  EXPECT_EQ(stored, 99u);

  EXPECT_TRUE(registry_get(key, "Label", buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer, 8), std::string("ORTOLAN\0", 8));
  registry_close(key);
}

TEST_F(Registry, SetRefusesNamesItCouldNotStore) {
  bool created = false;
  RegistryKey* key = registry_open("Names", &created);
  ASSERT_NE(key, nullptr);
  for (const char* bad : {"", "line\nbreak", "tab\there", "bell\a", "del\x7f"}) {
    EXPECT_FALSE(registry_set(key, bad, REGISTRY_TEXT, "x", 1)) << bad;
  }
  EXPECT_FALSE(registry_set(key, nullptr, REGISTRY_TEXT, "x", 1));
  EXPECT_FALSE(registry_set(key, "data missing", REGISTRY_TEXT, nullptr, 4));
  EXPECT_TRUE(registry_set(key, "no data", REGISTRY_TEXT, nullptr, 0));
  EXPECT_TRUE(registry_close(key));
}

TEST_F(Registry, DamagedFileReadsAsAKeyWithoutValues) {
  const Values values = {{"a", {REGISTRY_NUMBER, number(1)}}, {"b", {REGISTRY_TEXT, "two"}}};
  ASSERT_TRUE(store("Damaged", values));
  const std::string file = registry_key_file("Damaged");
  const std::string good = *read_file(file);

  std::vector<std::pair<std::string, std::string>> damaged;  // what, contents
  for (size_t length = 0; length < good.size(); ++length) {
    damaged.emplace_back("cut to " + std::to_string(length), good.substr(0, length));
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::string changed = good;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    damaged.emplace_back("byte " + std::to_string(at) + " changed", changed);
  }
  damaged.emplace_back("trailing data", good + "v 1 61 62\n");
  damaged.emplace_back("twice", good + good);
  damaged.emplace_back("binary garbage", std::string("\x7f" "ELF\0\1\2\3", 8));
  damaged.emplace_back("another version", "ortolan-registry 2" + good.substr(good.find('\n')));

  // Each is moved aside, whole, to FILE.damaged, and reported so.
  const std::string kept = file + ".damaged";
  for (const auto& [what, contents] : damaged) {
    ASSERT_TRUE(write_file(file, contents));
    bool created = true;
    RegistryKey* key = registry_open("Damaged", &created);
    ASSERT_NE(key, nullptr) << what;
    EXPECT_EQ(lookup(key, {"a", "b"}), Values()) << what;
    EXPECT_FALSE(created) << what;
    RegistryDamage damage;
    EXPECT_TRUE(registry_damage(key, &damage)) << what;
    EXPECT_EQ(damage.file, file) << what;
    EXPECT_EQ(damage.kept_as, kept) << what;
    registry_close(key);
    EXPECT_EQ(read_file(kept), contents) << what;
    EXPECT_FALSE(read_file(file).has_value()) << what;
    ASSERT_EQ(unlink(kept.c_str()), 0);
  }

  // A damaged key can be written again, and then reads whole; a file kept before is not
  // overwritten by the next one.
  ASSERT_TRUE(write_file(kept, "kept before"));
  ASSERT_TRUE(write_file(file, "garbage"));
  ASSERT_TRUE(store("Damaged", values));
  EXPECT_EQ(load("Damaged", {"a", "b"}), values);
  EXPECT_EQ(read_file(kept), "kept before");
  EXPECT_EQ(read_file(file + ".damaged-2"), "garbage");
  RegistryKey* whole = registry_open("Damaged", nullptr);
  RegistryDamage damage;
  EXPECT_FALSE(registry_damage(whole, &damage));
  registry_close(whole);
}

// A symbolic link at a key's file (settings kept with other dotfiles) is followed: the file
// it names is read and written, and the link stays.
TEST_F(Registry, ALinkAtTheKeyFileIsFollowed) {
  const Values values = {{"a", {REGISTRY_NUMBER, number(7)}}};
  const std::string file = registry_key_file("Linked");
  ASSERT_TRUE(make_directories(root().c_str(), 0700));
  ASSERT_TRUE(make_directories((dir.path() + "/dotfiles").c_str(), 0700));
  const std::string real = dir.path() + "/dotfiles/linked.reg";
  ASSERT_EQ(symlink("../../dotfiles/linked.reg", file.c_str()), 0);  // dangling at first
  ASSERT_TRUE(store("Linked", values));
  EXPECT_EQ(load("Linked", {"a"}), values);
  struct stat info {};
  ASSERT_EQ(lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  const auto written = read_file(real);
  ASSERT_TRUE(written.has_value());

  const Values changed = {{"a", {REGISTRY_NUMBER, number(8)}}};
  ASSERT_TRUE(store("Linked", changed));
  ASSERT_EQ(lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_NE(read_file(real), written);
  EXPECT_EQ(load("Linked", {"a"}), changed);
}

TEST_F(Registry, OpenFailsWhereNoFolderCanBeMade) {
  ASSERT_TRUE(write_file(dir.file("plain"), "a file, not a folder"));
  for (const std::string& root : {dir.file("plain"), dir.file("plain/below")}) {
    ScopedEnv xdg_override("XDG_CONFIG_HOME", root);
    bool created = false;
    EXPECT_EQ(registry_open("Software\\Key", &created), nullptr) << root;
    EXPECT_FALSE(created) << root;
  }
}

TEST_F(Registry, OpenFailsWhenTheKeyFileCannotBeRead) {
  ASSERT_TRUE(make_directories((root() + "/Folder.reg").c_str(), 0700));
  ASSERT_EQ(mkfifo((root() + "/Fifo.reg").c_str(), 0600), 0);
  alarm(30);  // a read that blocked on the FIFO would hang the test
  for (const char* path : {"Folder", "Fifo"}) {
    bool created = false;
    EXPECT_EQ(registry_open(path, &created), nullptr) << path;
    EXPECT_FALSE(created) << path;
  }
  alarm(0);
}

TEST_F(Registry, InjectedFaultsFailWithoutTouchingTheStoredKey) {
  const Values old_values = {{"v", {REGISTRY_TEXT, "old"}}};
  ASSERT_TRUE(store("Faults", old_values));
  const std::string file = registry_key_file("Faults");
  const std::string old_contents = *read_file(file);

  fault_arm(FAULT_REGISTRY_OPEN, 0);
  bool created = false;
  EXPECT_EQ(registry_open("Faults", &created), nullptr);

  RegistryKey* key = registry_open("Faults", &created);
  ASSERT_NE(key, nullptr);
  fault_arm(FAULT_REGISTRY_SET, 0);
  EXPECT_FALSE(registry_set(key, "v", REGISTRY_TEXT, "lost", 4));
  EXPECT_EQ(lookup(key, {"v"}), old_values);  // a failed set stages nothing
  ASSERT_TRUE(registry_set(key, "v", REGISTRY_TEXT, "new", 3));

  // Every way the commit can fail leaves the old file, and no temporary beside it.
  const std::pair<FaultPoint, int> faults[] = {
      {FAULT_REGISTRY_COMMIT, 0}, {FAULT_FILE_OPEN, 0}, {FAULT_FILE_WRITE, 0}};
  for (const auto& [point, successes] : faults) {
    fault_arm(point, successes);
    EXPECT_FALSE(registry_commit(key)) << point;
    EXPECT_EQ(read_file(file), old_contents) << point;
    DirectoryListing* listing = directory_open(root().c_str());
    ASSERT_NE(listing, nullptr);
    std::string name;
    int kind;
    std::vector<std::string> entries;
    while (directory_next(listing, &name, &kind)) entries.push_back(name);
    directory_close(listing);
    EXPECT_EQ(entries, std::vector<std::string>{"Faults.reg"}) << point;
  }
  // The staged change survives the failures and goes out with the next commit.
  EXPECT_TRUE(registry_close(key));
  EXPECT_EQ(load("Faults", {"v"}), (Values{{"v", {REGISTRY_TEXT, "new"}}}));
}

// A commit killed at any moment leaves the values of one commit or the other, never a mix:
// a child process commits two value sets by turns until it is killed, many times over.
TEST_F(Registry, CommitKilledAtAnyMomentLeavesOldOrNewValues) {
  Values set_a, set_b;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "value " + std::to_string(i);
    set_a[name] = Value{REGISTRY_TEXT, std::string(1000 + 37 * i, static_cast<char>('a' + i % 26))};
    set_b[name] = Value{3, std::string(3000 - 53 * i, static_cast<char>(i))};
  }
  const std::vector<std::string> names = names_of(set_a);
  ASSERT_TRUE(store("Crash\\Key", set_a));

  // Commits done by the child, in memory shared with it.
  void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* commits = new (shared) std::atomic<int>(0);

  // Kills are spread over about two commits' time, measured on the first round, so that
  // they land in every phase of a commit: writing, syncing, renaming, between commits.
  std::mt19937 random(11);
  uint64_t commit_us = 0;
  int seen_a = 0, seen_b = 0;
  for (int round = 0; round < 40; ++round) {
    commits->store(0);
    const uint64_t forked_at = monotonic_ms();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        store("Crash\\Key", i % 2 == 0 ? set_b : set_a);
        commits->fetch_add(1);
      }
    }
    // Let the child get going, so that the kill lands among commits.
    for (int waited = 0; commits->load() == 0 && waited < 10000; ++waited) usleep(1000);
    const bool started = commits->load() > 0;
    if (round == 0) commit_us = (monotonic_ms() - forked_at) * 1000 + 500;
    usleep(static_cast<useconds_t>(random() % (2 * commit_us)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "round " << round;
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

    bool created = true;
    const Values found = load("Crash\\Key", names, &created);
    EXPECT_FALSE(created);
    const bool is_a = found == set_a;
    const bool is_b = found == set_b;
    ASSERT_TRUE(is_a || is_b) << "round " << round << ": " << found.size() << " values";
    seen_a += is_a;
    seen_b += is_b;
  }
  munmap(shared, sizeof(std::atomic<int>));
  RecordProperty("rounds_ending_with_a", seen_a);
  RecordProperty("rounds_ending_with_b", seen_b);
}

}  // namespace
}  // namespace platform
