// A virtual recorder in the scripted host with its command log, a progress hook that keeps
// the engine's events (and can press Esc when one arrives), and the log read back as the
// commands the drive received.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/progress.h"
#include "platform/console.h"
#include "platform/fault_injection.h"
#include "recorder/scsi_command.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"

namespace ortolan {

// One command of the log: its bytes in hex ("2A 00 ..."), data length, status and sense.
struct LoggedCommand {
  std::string cdb;
  std::string outcome;  // "data=N status=HH sense=K/AA/QQ"
  std::string parameters;  // MODE SELECT's parameter list in hex, else empty
  uint8_t operation() const { return static_cast<uint8_t>(std::stoi(cdb.substr(0, 2), nullptr, 16)); }
  bool ok() const { return outcome.find("status=01") != std::string::npos; }
};

class BurnFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fault_clear();
    platform::console_clear_injected();
  }
  void TearDown() override {
    set_progress_hook(nullptr);
    platform::fault_clear();
    platform::console_clear_injected();
  }

  // Starts the plug-in with one virtual recorder of `kind` ("cdr", "cdrw") and `options`
  // (",fail=..."), its commands logged.
  void start(const std::string& options = "", const std::string& kind = "cdr") {
    session.reset();
    env.reset();
    env.emplace("ORTOLAN_DRIVES", "virtual:" + kind + ":" + disc() + ",log=" + log() + options);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
    {
      std::lock_guard<std::mutex> guard(events_lock);
      events_.clear();
    }
    hooked = this;
    set_progress_hook(&BurnFixture::hook);
    clear_log();  // the commands of the drive discovery
  }

  std::string disc() const { return dir.file("disc"); }
  std::string log() const { return dir.file("commands.log"); }

  // The commands logged so far; READ BUFFER CAPACITY polls, whose number depends on
  // timing, left out unless asked for.
  std::vector<LoggedCommand> commands(bool with_polls = false) const {
    std::vector<LoggedCommand> list;
    std::istringstream lines(test_support::read_file(log()).value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
      const size_t data = line.find(" data=");
      LoggedCommand command{line.substr(0, data), line.substr(data + 1), ""};
      const size_t out = command.outcome.find(" out=");
      if (out != std::string::npos) {
        command.parameters = command.outcome.substr(out + 5);
        command.outcome.resize(out);
      }
      if (!with_polls && command.operation() == 0x5C) continue;
      list.push_back(command);
    }
    return list;
  }
  std::vector<std::string> cdbs() const {
    std::vector<std::string> list;
    for (const LoggedCommand& command : commands()) list.push_back(command.cdb);
    return list;
  }
  void clear_log() const { test_support::write_file(log(), ""); }

  // The events the engine and the producer reported.
  std::vector<EngineEvent> events() {
    std::lock_guard<std::mutex> guard(events_lock);
    return events_;
  }
  // Runs `action` for each type-7 event (on the engine's thread).
  std::function<void(const EngineEvent&)> on_buffers;
  // Runs `action` for every event, on the thread that reports it.
  std::function<void(const EngineEvent&)> on_event;

  static void press_esc() {
    platform::InputEvent esc{platform::INPUT_KEY, true, 0x1B, 0, 0};
    platform::console_inject_event(esc);
  }

  test_support::TempDir dir;
  std::optional<test_support::ScopedEnv> env;
  std::optional<test_support::PluginSession> session;

 private:
  static int hook(const EngineEvent& event) {
    BurnFixture* self = hooked;
    {
      std::lock_guard<std::mutex> guard(self->events_lock);
      self->events_.push_back(event);
    }
    if (self->on_event) self->on_event(event);
    if (event.type == EVENT_BUFFERS && self->on_buffers) self->on_buffers(event);
    return 1;
  }
  static inline BurnFixture* hooked = nullptr;
  std::mutex events_lock;
  std::vector<EngineEvent> events_;
};

// Command bytes as the log writes them.
inline std::string hex_cdb(const ScsiCommand& command) {
  std::string text;
  char byte[4];
  for (int i = 0; i < command.cdb_length; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", command.cdb[i]);
    text += byte;
  }
  return text;
}

inline std::string write_cdb(uint32_t lba, uint16_t blocks) {
  ScsiCommand command = WRITE_10;
  patch_big_endian(command, 2, 4, lba);
  patch_big_endian(command, 7, 2, blocks);
  return hex_cdb(command);
}

inline std::string sync_cdb(uint32_t lba) {
  ScsiCommand command = SYNCHRONIZE_CACHE;
  patch_big_endian(command, 2, 4, lba);
  return hex_cdb(command);
}

inline std::string close_track_cdb(uint16_t track) {
  ScsiCommand command = CLOSE_TRACK;
  patch_big_endian(command, 4, 2, track);
  return hex_cdb(command);
}

inline std::string speed_cdb(uint16_t kbps) {
  ScsiCommand command = SET_CD_SPEED;
  patch_big_endian(command, 4, 2, kbps);
  return hex_cdb(command);
}

}  // namespace ortolan
