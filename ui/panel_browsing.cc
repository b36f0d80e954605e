#include "ui/panel_browsing.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/plugin_name.h"
#include "base/plugin_state.h"
#include "base/status.h"
#include "platform/clock.h"
#include "tree/image_tree.h"
#include "ui/warning_boxes.h"

namespace ortolan {

namespace {

// Texts handed to the host by GetOpenPluginInfo; rewritten by every call and kept until
// the next (the host reads them after the call).
std::string cur_dir_text;
std::string panel_title;

// Labels of the keys the panel does not offer: an empty label hides the host's own.
KeyBarTitles make_key_bar() {
  KeyBarTitles bar{};
  bar.Titles[4] = "";       // F5
  bar.AltTitles[2] = "";    // Alt+F3
  bar.AltTitles[3] = "";    // Alt+F4
  bar.AltTitles[4] = "";    // Alt+F5
  bar.AltTitles[5] = "";    // Alt+F6
  for (int key = 0; key < 4; ++key) bar.ShiftTitles[key] = "";  // Shift+F1..F4
  return bar;
}

const KeyBarTitles panel_key_bar = make_key_bar();

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t FILE_TIME_UNIX_EPOCH = 116444736000000000;

int other_slot(PanelHandle panel) {
  const int slot = instance_slot(panel);
  return slot < 0 ? -1 : 1 - slot;
}

}  // namespace

FileTime file_time_of_record_date(const uint8_t date[7]) {
  const platform::UtcTime time{date[0] + 1900, date[1], date[2], date[3], date[4], date[5], 0};
  const int64_t ticks = platform::unix_ms_from_utc(time) * 10000 + FILE_TIME_UNIX_EPOCH;
  const uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  return FileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

std::string current_folder_text() {
  if (image_tree.current_dir == nullptr || image_tree.current_dir == image_tree.root) return "\\";
  std::string text;
  for (const ImageNode* node = image_tree.current_dir; node != nullptr && node != image_tree.root; node = node->parent) {
    text.insert(0, node->name());
    text.insert(0, 1, '\\');
  }
  return text;
}

void lift_other_instance(PanelHandle panel, const char* name) {
  const int other = other_slot(panel);
  if (other < 0 || plugin_state.instance_dirs[other] == nullptr) return;
  if (change_dir(name) != STATUS_OK) return;
  const ImageNode* walk = plugin_state.instance_dirs[other];
  while (walk != image_tree.root && walk != image_tree.current_dir && walk != nullptr) walk = walk->parent;
  change_dir("..");
  if (walk != image_tree.root) plugin_state.instance_dirs[other] = image_tree.current_dir;
}

int get_find_data(PanelHandle panel, PluginPanelItem** items, int* item_count, int op_mode) {
  *items = nullptr;
  *item_count = 0;
  enter_instance(panel);
  int result = 0;
  if (image_tree.current_dir == nullptr) {
    if (!quiet_mode(op_mode)) show_warning(STATUS_NOT_FOUND);
  } else {
    const bool below_root = image_tree.current_dir != image_tree.root;
    size_t count = below_root ? 1 : 0;
    for (const ImageNode* child = image_tree.current_dir->first_child; child; child = child->next_sibling) {
      ++count;
    }
    auto* listing = static_cast<PluginPanelItem*>(std::calloc(count, sizeof(PluginPanelItem)));
    if (listing == nullptr && count > 0) {
      if (!quiet_mode(op_mode)) show_warning(STATUS_NO_MEMORY);
    } else {
      PluginPanelItem* item = listing;
      if (below_root) {
        item->FindData.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        std::strcpy(item->FindData.FileName, "..");
        ++item;
      }
      for (const ImageNode* child = image_tree.current_dir->first_child; child;
           child = child->next_sibling, ++item) {
        FileFindData& data = item->FindData;
        // Long names hold at most 64 characters of up to 4 bytes, and those read from a
        // disc are kept within the field: they always fit.
        std::memcpy(data.FileName, child->long_name, child->long_name_len);
        if (child->is_directory()) {
          data.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        } else {
          data.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
          if (child->on_disc) data.FileAttributes |= FILE_ATTRIBUTE_SYSTEM;
          data.FileSizeHigh = static_cast<uint32_t>(child->size >> 32);
          data.FileSizeLow = static_cast<uint32_t>(child->size);
          data.LastWriteTime = file_time_of_record_date(child->recorded_date);
        }
      }
      *items = listing;
      *item_count = static_cast<int>(count);
      result = 1;
    }
  }
  leave_instance(panel);
  return set_status(result);
}

void free_find_data(PluginPanelItem* items) {
  std::free(items);
}

int set_directory(PanelHandle panel, const char* dir, int op_mode) {
  enter_instance(panel);
  const int32_t status = image_tree.current_dir == nullptr ? STATUS_NOT_FOUND : change_dir(dir);
  if (status != STATUS_OK && !quiet_mode(op_mode)) show_warning(status);
  leave_instance(panel);
  return set_status(status == STATUS_OK ? 1 : 0);
}

void get_open_plugin_info(PanelHandle panel, OpenPluginInfo* info) {
  enter_instance(panel);
  cur_dir_text = current_folder_text();
  panel_title = "Ortolan:" + cur_dir_text;
  info->StructSize = sizeof *info;
  info->Flags = PANEL_USE_FILTER | PANEL_USE_SORT_GROUPS | PANEL_USE_HIGHLIGHTING |
                PANEL_FIND_FOLDERS;
  info->HostFile = nullptr;
  info->CurDir = cur_dir_text.c_str();
  info->Format = PLUGIN_NAME;
  info->PanelTitle = panel_title.c_str();
  info->InfoLines = nullptr;
  info->InfoLinesNumber = 0;
  info->KeyBar = &panel_key_bar;
  leave_instance(panel);
}

}  // namespace ortolan
