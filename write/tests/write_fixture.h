// The plug-in linked into the test and run by the scripted host with a chosen number of
// virtual recorders, a folder for image files and a folder of local files for the layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "settings/settings.h"
#include "tests/support/in_process_plugin.h"
#include "tests/support/plugin_session.h"
#include "write/write_dialog.h"
#include "write/write_operation.h"

namespace ortolan {

class WriteTest : public ::testing::Test {
 protected:
  // Starts the plug-in with `recorders` virtual CD-R recorders (0..4); any session
  // running is unloaded first.
  void start(int recorders) {
    session.reset();
    std::string drives;
    for (int i = 0; i < recorders; ++i) {
      drives += "virtual:cdr:" + discs.file("disc" + std::to_string(i)) + ";";
    }
    drives_env.reset();
    drives_env.emplace("ORTOLAN_DRIVES", drives);
    session.emplace();
    session->attach(test_support::in_process_entry_points());
  }

  host::ScriptedFrontEnd& ui() { return session->ui; }
  std::string msg(int id) const { return session->msg(id); }

  // Queues the answer to the next write dialog: `fill` edits its items, then the write
  // button closes it.
  void confirm_dialog(std::function<void(FarDialogItem*)> fill) {
    ui().answer_dialog([fill](FarDialogItem* items, int) {
      fill(items);
      return static_cast<int>(WRITE_ITEM_CONFIRM);
    });
  }

  // Queues a confirmed dialog that writes the image file `path`.
  void confirm_image_file(const std::string& path) {
    confirm_dialog([path](FarDialogItem* items) {
      items[WRITE_ITEM_TO_FILE].Selected = 1;
      std::snprintf(items[WRITE_ITEM_IMAGE_PATH].Data, DIALOG_DATA_SIZE, "%s", path.c_str());
    });
  }

  // The settings in memory, as the registry would store them, to compare whole.
  static std::string settings_bytes(const Settings& of = settings) {
    const auto* base = reinterpret_cast<const char*>(&of);
    std::string bytes;
    for (const SettingField& field : SETTING_FIELDS) bytes.append(base + field.offset, field.size);
    return bytes;
  }

  // The settings file of the registry, as stored now.
  std::string stored_settings() const {
    return test_support::read_file(session->settings_file()).value_or("");
  }

  // The settings stored in the registry, read back into memory.
  static Settings reloaded_settings() {
    const Settings in_memory = settings;
    settings = default_settings();
    load_settings();
    const Settings stored = settings;
    settings = in_memory;
    return stored;
  }

  // Boxes with buttons shown so far.
  std::vector<host::MessageBox> answered_boxes() {
    std::vector<host::MessageBox> boxes;
    for (const host::MessageBox& box : ui().messages()) {
      if (box.button_count > 0) boxes.push_back(box);
    }
    return boxes;
  }

  // After a write to an image file that went through: the boxes with buttons that follow
  // the one saying it was written (which must come first, a note without help topic).
  std::vector<host::MessageBox> notes_after_done() {
    std::vector<host::MessageBox> boxes = answered_boxes();
    EXPECT_FALSE(boxes.empty()) << "no box said the image file was written";
    if (boxes.empty()) return boxes;
    EXPECT_EQ(boxes[0].lines.at(1), msg(0));
    EXPECT_EQ(boxes[0].flags & 1u, 0u);
    boxes.erase(boxes.begin());
    return boxes;
  }

  test_support::TempDir discs;   // the virtual recorders' discs
  test_support::TempDir out;     // image files
  test_support::TempDir local;   // local files for the layout
  std::optional<test_support::ScopedEnv> drives_env;
  std::optional<test_support::PluginSession> session;
};

}  // namespace ortolan
