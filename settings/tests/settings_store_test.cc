// Loading and saving the settings through the registry: first start, keys written by other
// versions, values that do not fit, a registry that refuses the key, damaged files, and a
// save killed half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "base/status.h"
#include "platform/fault_injection.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "tests/support/temp_dir.h"

namespace ortolan {
namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = default_settings();
    platform::fault_clear();
  }
  void TearDown() override {
    platform::fault_clear();
    settings = default_settings();
  }

  // Writes the given values straight into the settings key, as another program would.
  void store(std::initializer_list<std::pair<const char*, std::string>> values,
             uint32_t type = platform::REGISTRY_TEXT) {
    bool created = false;
    platform::RegistryKey* key = platform::registry_open(SETTINGS_KEY_PATH, &created);
    ASSERT_NE(key, nullptr);
    for (const auto& [name, bytes] : values) {
      ASSERT_TRUE(platform::registry_set(key, name, type, bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(platform::registry_close(key));
  }

  void store_number(const char* name, int32_t value) {
    store({{name, std::string(reinterpret_cast<const char*>(&value), 4)}},
          platform::REGISTRY_NUMBER);
  }

  // The bytes stored for `name`, or nullopt when the key or value is missing.
  std::optional<std::string> stored(const char* name) {
    bool created = false;
    platform::RegistryKey* key = platform::registry_open(SETTINGS_KEY_PATH, &created);
    if (key == nullptr) return std::nullopt;
    std::string buffer(4096, '\0');
    size_t size = 0;
    const bool found = platform::registry_get(key, name, buffer.data(), buffer.size(), &size);
    platform::registry_close(key);
    if (created || !found) return std::nullopt;
    buffer.resize(size);
    return buffer;
  }

  test_support::TempDir config_;
  test_support::ScopedEnv config_home_{"XDG_CONFIG_HOME", config_.path()};
};

TEST_F(SettingsStoreTest, FirstStartWritesEveryDefault) {
  EXPECT_EQ(load_settings(), 1);
  EXPECT_EQ(last_status, 1);
  const Settings defaults = default_settings();
  const auto* base = reinterpret_cast<const char*>(&defaults);
  for (const SettingField& field : SETTING_FIELDS) {
    const auto bytes = stored(field.name);
    ASSERT_TRUE(bytes.has_value()) << field.name;
    // Texts are stored as their whole fields, whatever the text's length.
    EXPECT_EQ(*bytes, std::string(base + field.offset, field.size)) << field.name;
  }
  EXPECT_EQ(stored("file_name")->size(), 256u);
  EXPECT_EQ(stored("vol_label")->size(), 64u);
  EXPECT_EQ(stored("write_letter")->size(), 2u);
  // A second start reads them all back.
  EXPECT_EQ(load_settings(), 0);
}

TEST_F(SettingsStoreTest, DefaultsAreTheDocumentedOnes) {
  const Settings s = default_settings();
  EXPECT_EQ(s.joliet, 1);
  EXPECT_EQ(s.strict_iso, 1);
  EXPECT_EQ(s.dos_comp, 1);
  EXPECT_STREQ(s.vol_label, "VOLUME_LABEL");
  EXPECT_EQ(s.speed, 4);
  EXPECT_EQ(s.max_speed, 1);
  EXPECT_EQ(s.finalize_cd, 0);
  EXPECT_EQ(s.buf_underrun_free, 1);
  EXPECT_EQ(s.mode2, 1);
  EXPECT_EQ(s.auto_eject, 1);
  EXPECT_EQ(s.continue_session, 1);
  EXPECT_EQ(s.buf_size, 0x200000);
  EXPECT_EQ(s.priority_class, 32);
  EXPECT_STREQ(s.blank_letter, "E");
  EXPECT_STREQ(s.new_letter, "N");
  EXPECT_STREQ(s.write_letter, "G");
  EXPECT_EQ(s.write_ctrl, 1);
  EXPECT_EQ(s.write_alt, 0);
  const std::string image = s.file_name;
  EXPECT_EQ(image.substr(image.size() - 10), "/Image.iso");
}

TEST_F(SettingsStoreTest, PartialKeyReadsWhatIsThereAndKeepsTheRest) {
  store_number("joliet", 0);
  store_number("speed", 16);
  store({{"vol_label", std::string("BACKUP\0", 7)}});
  EXPECT_EQ(load_settings(), -1);
  EXPECT_EQ(settings.joliet, 0);
  EXPECT_EQ(settings.speed, 16);
  EXPECT_STREQ(settings.vol_label, "BACKUP");
  EXPECT_EQ(settings.buf_size, 0x200000);  // missing: default kept
  EXPECT_EQ(stored("buf_size"), std::nullopt);

  EXPECT_EQ(save_settings(), 0);
  for (const SettingField& field : SETTING_FIELDS) {
    EXPECT_TRUE(stored(field.name).has_value()) << field.name;
  }
  EXPECT_EQ(load_settings(), 0);
}

TEST_F(SettingsStoreTest, ValuesThatDoNotFitLeaveTheirFieldsAlone) {
  const struct {
    const char* name;
    std::string bytes;
  } bad_values[] = {
      {"file_name", std::string(300, 'x') + '\0'},   // longer than its 256-byte field
      {"vol_label", std::string(64, 'y')},           // fills the field without a terminator
      {"speed", std::string("\x08\x00", 2)},         // a number of the wrong size
      {"write_letter", std::string("GH\0", 3)},
  };
  for (const auto& value : bad_values) store({{value.name, value.bytes}});
  // Values of the other type, whose bytes would fit: a four-byte text for a number, a
  // number holding a terminator for a text.
  store({{"buf_size", std::string("123\0", 4)}});
  store_number("new_letter", 0x4D);
  EXPECT_EQ(load_settings(), -1);
  const Settings defaults = default_settings();
  EXPECT_STREQ(settings.file_name, defaults.file_name);
  EXPECT_STREQ(settings.vol_label, "VOLUME_LABEL");
  EXPECT_EQ(settings.speed, 4);
  EXPECT_STREQ(settings.write_letter, "G");
  EXPECT_EQ(settings.buf_size, 0x200000);
  EXPECT_STREQ(settings.new_letter, "N");
}

TEST_F(SettingsStoreTest, RefusedKeyKeepsDefaultsAndWritesNothing) {
  // A regular file where the settings folder should be: no one, root included, can create
  // the key below it.
  ASSERT_TRUE(test_support::write_file(config_.file("blocked"), "not a folder"));
  test_support::ScopedEnv blocked("XDG_CONFIG_HOME", config_.file("blocked"));
  settings.speed = 24;
  EXPECT_EQ(load_settings(), -1);
  EXPECT_EQ(settings.speed, 24);
  EXPECT_EQ(save_settings(), -1);
  EXPECT_EQ(last_status, -1);
  EXPECT_EQ(test_support::read_file(config_.file("blocked")), "not a folder");
}

TEST_F(SettingsStoreTest, DamagedFileIsKeptAsideCountsAsMissingValuesAndIsRewrittenWhole) {
  ASSERT_EQ(load_settings(), 1);
  const std::string file = platform::registry_key_file(SETTINGS_KEY_PATH);
  const auto good = test_support::read_file(file);
  ASSERT_TRUE(good.has_value());
  int round = 0;
  for (const std::string& damaged :
       {good->substr(0, good->size() / 2), std::string("\x7f garbage \x01\x02"), std::string()}) {
    ASSERT_TRUE(test_support::write_file(file, damaged));
    settings = default_settings();
    settings.speed = 8;
    EXPECT_EQ(load_settings(), -1);
    EXPECT_EQ(settings.speed, 8);
    // The damaged file is kept beside the key's, each under a name of its own.
    const std::string kept = file + ".damaged" + (round++ == 0 ? "" : "-" + std::to_string(round));
    EXPECT_EQ(test_support::read_file(kept), damaged);
    EXPECT_EQ(save_settings(), 0);
    EXPECT_EQ(load_settings(), 0);
    EXPECT_EQ(settings.speed, 8);
  }
}

TEST_F(SettingsStoreTest, FailedWritesAreReported) {
  ASSERT_EQ(load_settings(), 1);
  settings.speed = 10;
  platform::fault_arm(platform::FAULT_REGISTRY_SET, 5);
  EXPECT_EQ(save_settings(), -1);

  // A commit that fails leaves the stored settings as they were.
  settings.speed = 12;
  platform::fault_arm(platform::FAULT_REGISTRY_COMMIT, 0);
  EXPECT_EQ(save_settings(), -1);
  platform::fault_clear();
  EXPECT_EQ(load_settings(), 0);
  EXPECT_EQ(settings.speed, 10);
}

// A save killed at any moment loads afterwards as the settings before it or after it,
// never as a mix or a damaged key.
TEST_F(SettingsStoreTest, SaveKilledHalfWayLoadsAsOldOrNew) {
  ASSERT_EQ(load_settings(), 1);
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
      // Alternate two complete sets of settings as fast as possible until killed.
      for (int32_t i = 0;; ++i) {
        const int32_t tag = i % 2 == 0 ? 1000 : 2000;
        settings.speed = tag;
        settings.buf_size = tag * 1024;
        std::snprintf(settings.vol_label, sizeof settings.vol_label, "SET_%d", tag);
        save_settings();
      }
    }
    usleep(1000 + random() % 20000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    settings = default_settings();
    ASSERT_EQ(load_settings(), 0) << "round " << round;
    if (settings.speed == 4) continue;  // killed before its first save finished
    ASSERT_TRUE(settings.speed == 1000 || settings.speed == 2000) << settings.speed;
    EXPECT_EQ(settings.buf_size, settings.speed * 1024);
    EXPECT_EQ(std::string(settings.vol_label), "SET_" + std::to_string(settings.speed));
  }
}

}  // namespace
}  // namespace ortolan
