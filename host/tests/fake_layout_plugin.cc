// A plug-in module for the host's tests that keeps a small layout in a panel, so that the
// host's panel operations and the command line's `ls` can be tested without the real
// plug-in:
//
// - the layout starts as a fixed tree (see reset_tree) each time the module is started;
// - GetFindData lists the folder the panel shows (".." first below the root), SetDirectory
//   goes into a child folder, to "..", or to the root ("\" or "/");
// - PutFiles adds the local files and folders the host hands over, taking each one's path
//   from the process's current folder, walking folders (entries in name order), and asks
//   as a layout plug-in does: a name that is taken (buttons messages 84, 85, 80, 81, 82),
//   a name longer than 64 bytes or holding one of * / \ : ; ? (80, 81, 82), a new name in
//   an input dialog (prompt message 83); a source it cannot read gets a one-button box.
//   It clears each item's selected flag and sets it again for an item it did not take in.
//   What it was handed is kept for the test (FakeLayoutPutFilesLog);
// - DeleteFiles and MakeDirectory work on the folder the panel shows.
//
// - Ctrl+G in the panel (ProcessKey) and the second plug-ins-menu entry (message 48)
//   write the layout as the plug-in's write does: a dialog of 26 items (title message 48;
//   9 image file, 10 its name, 11 to 13 Joliet, strict ISO, DOS names, 15 the label, 3
//   write), two progress boxes without buttons, then the image file: lines "label=...",
//   "joliet=0|1", "strict_iso=0|1", "dos_names=0|1" and one per entry of the layout (its
//   path from the root, a tab, its size or "-" for a folder), padded with zero bytes to a
//   whole number of 2048-byte sectors. The dialog's texts are kept for the next write.
//
// FAKE_LAYOUT_FAULT, read when the module starts, makes one thing fail: "list" (every
// GetFindData below the root), "enter" (SetDirectory into "docs"), "up" (SetDirectory to
// ".."); for the write: "no-write-key" (Ctrl+G is not handled, the menu entry works),
// "no-write" (neither shows a dialog), "odd-dialog" (item 10 is not an edit field),
// "write-fails" (a one-button box after the dialog, nothing written), "write-question"
// (a box with two buttons; any answer ends the write unwritten), "no-image" (the write
// ends without a box and without a file), "too-deep" (the box of message 14, folders
// nested too deep, nothing written); after a write that succeeded: "source-changed" (the
// box of message 102 naming a file that changed while read), "notes" (the boxes of
// messages 103 to 105).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/host_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Message numbers of fake_layout/FakeLayoutEng.lng.
enum Message {
  M_DISK_MENU = 0,
  M_TITLE = 1,
  M_CANNOT_OPEN = 2,
  M_NAME_TAKEN = 3,
  M_NAME_REFUSED = 4,
  M_OK = 5,
  M_NO_MOVE = 6,
  M_CANNOT_WRITE = 7,
  M_TOO_DEEP = 14,
  M_WRITING = 43,
  M_WRITE_TITLE = 48,
  M_OTHER_MENU = 49,
  M_RENAME = 80,
  M_SKIP = 81,
  M_CANCEL = 82,
  M_NEW_NAME = 83,
  M_OVERWRITE = 84,
  M_OVERWRITE_ALL = 85,
  M_SOURCE_CHANGED = 102,
  M_IMAGE_LEFT_OUT = 103,
  M_LABEL_SHORTENED = 104,
  M_SETTINGS_DAMAGED = 105,
};

struct Node {
  std::string name;
  bool folder = false;
  uint64_t size = 0;
  bool on_disc = false;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;  // by name

  Node* child(const std::string& wanted) const {
    for (const auto& c : children) {
      if (c->name == wanted) return c.get();
    }
    return nullptr;
  }
  Node* add(std::unique_ptr<Node> node) {
    node->parent = this;
    auto at = std::lower_bound(children.begin(), children.end(), node->name,
                               [](const auto& c, const std::string& n) { return c->name < n; });
    return children.insert(at, std::move(node))->get();
  }
  void remove(const std::string& wanted) {
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&](const auto& c) { return c->name == wanted; }),
                   children.end());
  }
};

PluginStartupInfo g_host;
std::unique_ptr<Node> g_root;
Node* g_current = nullptr;
std::string g_fault;
std::string g_put_log;
std::string g_cur_dir;
bool g_overwrite_all = false;

const char* msg(int id) { return g_host.GetMsg(g_host.ModuleNumber, id); }

std::unique_ptr<Node> make_node(const std::string& name, bool folder, uint64_t size = 0,
                                bool on_disc = false) {
  auto node = std::make_unique<Node>();
  node->name = name;
  node->folder = folder;
  node->size = size;
  node->on_disc = on_disc;
  return node;
}

// The layout every test starts from.
void reset_tree() {
  g_root = make_node("", true);
  Node* docs = g_root->add(make_node("docs", true));
  docs->add(make_node("old", true));
  docs->add(make_node("readme.txt", false, 12));
  g_root->add(make_node("big.iso", false, 5000000000ULL, true));
  g_root->add(make_node("odd\tname\n.txt", false, 3));
  g_current = g_root.get();
}

int box(unsigned flags, std::vector<const char*> lines, int buttons) {
  return g_host.Message(g_host.ModuleNumber, flags, nullptr, lines.data(),
                        static_cast<int>(lines.size()), buttons);
}

bool allowed_name(const std::string& name) {
  return !name.empty() && name.size() <= 64 && name.find_first_of("*/\\:;?") == std::string::npos;
}

// The new-name dialog; true with the typed name in *name when closed with OK.
bool ask_new_name(const std::string& own, std::string* name) {
  FarDialogItem items[6] = {};
  items[0].Type = ITEM_DOUBLE_BOX;
  std::snprintf(items[0].Data, sizeof items[0].Data, "%s", msg(M_TITLE));
  items[1].Type = ITEM_TEXT;
  std::snprintf(items[1].Data, sizeof items[1].Data, "%s", msg(M_NEW_NAME));
  items[2].Type = ITEM_EDIT;
  items[2].Focus = 1;
  std::snprintf(items[2].Data, sizeof items[2].Data, "%s", own.c_str());
  items[3].Type = ITEM_TEXT;
  items[3].Flags = ITEM_FLAG_SEPARATOR;
  items[4].Type = ITEM_BUTTON;
  items[4].DefaultButton = 1;
  std::snprintf(items[4].Data, sizeof items[4].Data, "%s", msg(M_OK));
  items[5].Type = ITEM_BUTTON;
  std::snprintf(items[5].Data, sizeof items[5].Data, "%s", msg(M_CANCEL));
  if (g_host.Dialog(g_host.ModuleNumber, -1, -1, 76, 8, nullptr, items, 6) != 4) return false;
  *name = std::string(items[2].Data, strnlen(items[2].Data, sizeof items[2].Data));
  return true;
}

enum Outcome { TAKEN, SKIPPED, LEFT_SELECTED, CANCELLED };

// Finds a name for `own` in `dir`: asks while it is refused or taken. *replace tells that
// the entry of that name is to be replaced. `shown` is what the questions show.
Outcome choose_name(Node* dir, const std::string& own, const std::string& shown, bool folder,
                    std::string* name, bool* replace) {
  *name = own;
  *replace = false;
  for (;;) {
    if (!allowed_name(*name)) {
      switch (box(MESSAGE_WARNING,
                  {msg(M_TITLE), msg(M_NAME_REFUSED), shown.c_str(), msg(M_RENAME), msg(M_SKIP),
                   msg(M_CANCEL)},
                  3)) {
        case 0:
          if (!ask_new_name(own, name)) *name = own;
          continue;
        case 1:
          return LEFT_SELECTED;
        default:
          return CANCELLED;
      }
    }
    Node* existing = dir->child(*name);
    // A folder merges into a folder of its name.
    if (existing == nullptr || (folder && existing->folder)) return TAKEN;
    if (g_overwrite_all) {
      *replace = true;
      return TAKEN;
    }
    switch (box(MESSAGE_WARNING,
                {msg(M_TITLE), msg(M_NAME_TAKEN), shown.c_str(), msg(M_OVERWRITE),
                 msg(M_OVERWRITE_ALL), msg(M_RENAME), msg(M_SKIP), msg(M_CANCEL)},
                5)) {
      case 1:
        g_overwrite_all = true;
        [[fallthrough]];
      case 0:
        *replace = true;
        return TAKEN;
      case 2:
        *name = own;
        ask_new_name(own, name);
        continue;
      case 3:
        return SKIPPED;
      default:
        return CANCELLED;
    }
  }
}

Outcome add_file(Node* dir, const std::string& path, const std::string& own, bool direct) {
  if (access(path.c_str(), R_OK) != 0) {
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_CANNOT_OPEN), path.c_str(), msg(M_OK)}, 1);
    return LEFT_SELECTED;
  }
  std::string name;
  bool replace = false;
  const Outcome outcome = choose_name(dir, own, direct ? own : path, false, &name, &replace);
  if (outcome != TAKEN) return outcome;
  if (replace) dir->remove(name);
  FILE* file = std::fopen(path.c_str(), "rb");
  uint64_t size = 0;
  if (file != nullptr) {
    std::fseek(file, 0, SEEK_END);
    size = static_cast<uint64_t>(std::ftell(file));
    std::fclose(file);
  }
  dir->add(make_node(name, false, size));
  return TAKEN;
}

// Adds local folder `path` (entered through the process's current folder, as a layout
// plug-in does) with everything in it.
Outcome add_folder(Node* dir, const std::string& path, const std::string& own) {
  std::string name;
  bool replace = false;
  const Outcome outcome = choose_name(dir, own, own, true, &name, &replace);
  if (outcome != TAKEN) return outcome == SKIPPED ? LEFT_SELECTED : outcome;
  if (replace) dir->remove(name);
  if (chdir(path.c_str()) != 0) {
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_CANNOT_OPEN), path.c_str(), msg(M_OK)}, 1);
    return LEFT_SELECTED;
  }
  Node* folder = dir->child(name);
  if (folder == nullptr) folder = dir->add(make_node(name, true));
  std::vector<std::pair<std::string, bool>> entries;
  if (DIR* listing = opendir(".")) {
    while (const dirent* entry = readdir(listing)) {
      const std::string entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      DIR* probe = opendir(entry_name.c_str());
      entries.emplace_back(entry_name, probe != nullptr);
      if (probe) closedir(probe);
    }
    closedir(listing);
  }
  std::sort(entries.begin(), entries.end());
  Outcome result = TAKEN;
  for (const auto& [entry_name, is_folder] : entries) {
    const std::string entry_path = path + "/" + entry_name;
    const Outcome added = is_folder ? add_folder(folder, entry_path, entry_name)
                                    : add_file(folder, entry_path, entry_name, false);
    if (added == CANCELLED) {
      result = CANCELLED;
      break;
    }
  }
  if (chdir("..") != 0) result = CANCELLED;
  return result;
}

// The write dialog's texts, kept from one write to the next as the plug-in's settings.
struct WriteSettings {
  std::string file_name = "previous.iso";
  std::string label = "OLD LABEL";
  bool joliet = true, strict_iso = true, dos_names = true, to_file = false;
};
WriteSettings g_write;

void set_text(FarDialogItem& item, const std::string& text) {
  std::snprintf(item.Data, sizeof item.Data, "%s", text.c_str());
}

void list_layout(const Node& folder, const std::string& prefix, std::string* out) {
  for (const auto& child : folder.children) {
    const std::string path = prefix + child->name;
    *out += path + "\t" + (child->folder ? std::string("-") : std::to_string(child->size)) + "\n";
    if (child->folder) list_layout(*child, path + "/", out);
  }
}

void write_layout() {
  FarDialogItem items[26] = {};
  const int types[26] = {ITEM_DOUBLE_BOX, ITEM_SINGLE_BOX, ITEM_SINGLE_BOX, ITEM_BUTTON,
                         ITEM_BUTTON,     ITEM_TEXT,       ITEM_TEXT,       ITEM_TEXT,
                         ITEM_TEXT,       ITEM_CHECK_BOX,  ITEM_EDIT,       ITEM_CHECK_BOX,
                         ITEM_CHECK_BOX,  ITEM_CHECK_BOX,  ITEM_TEXT,       ITEM_EDIT,
                         ITEM_SINGLE_BOX, ITEM_TEXT,       ITEM_FIXED_EDIT, ITEM_CHECK_BOX,
                         ITEM_CHECK_BOX,  ITEM_CHECK_BOX,  ITEM_CHECK_BOX,  ITEM_CHECK_BOX,
                         ITEM_CHECK_BOX,  ITEM_CHECK_BOX};
  for (int i = 0; i < 26; ++i) items[i].Type = types[i];
  if (g_fault == "odd-dialog") items[10].Type = ITEM_TEXT;
  set_text(items[0], msg(M_WRITE_TITLE));
  set_text(items[3], "Write it");
  set_text(items[4], msg(M_CANCEL));
  set_text(items[9], "To a file:");
  items[9].Selected = g_write.to_file;
  set_text(items[10], g_write.file_name);
  set_text(items[11], "Joliet");
  items[11].Selected = g_write.joliet;
  set_text(items[12], "Strict");
  items[12].Selected = g_write.strict_iso;
  set_text(items[13], "DOS");
  items[13].Selected = g_write.dos_names;
  set_text(items[15], g_write.label);
  if (g_host.Dialog(g_host.ModuleNumber, -1, -1, 75, 19, nullptr, items, 26) != 3) return;
  g_write.to_file = items[9].Selected != 0;
  g_write.file_name = items[10].Data;
  g_write.joliet = items[11].Selected != 0;
  g_write.strict_iso = items[12].Selected != 0;
  g_write.dos_names = items[13].Selected != 0;
  g_write.label = items[15].Data;

  box(0, {msg(M_WRITING), "Sector 1 of 2"}, 0);
  box(0, {msg(M_WRITING), "Sector 2 of 2"}, 0);
  if (g_fault == "write-fails") {
    box(MESSAGE_WARNING,
        {msg(M_TITLE), msg(M_CANNOT_WRITE), g_write.file_name.c_str(), msg(M_OK)}, 1);
    return;
  }
  if (g_fault == "write-question") {
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_CANNOT_WRITE), msg(M_OK), msg(M_CANCEL)}, 2);
    return;
  }
  if (g_fault == "no-image") return;
  if (g_fault == "too-deep") {
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_TOO_DEEP), "/src/1/2/3/4/5/6/7/8", msg(M_OK)}, 1);
    return;
  }
  std::string text = "label=" + g_write.label + "\njoliet=" + std::to_string(g_write.joliet) +
                     "\nstrict_iso=" + std::to_string(g_write.strict_iso) +
                     "\ndos_names=" + std::to_string(g_write.dos_names) + "\n";
  list_layout(*g_root, "", &text);
  text.resize((text.size() / 2048 + 1) * 2048, '\0');
  FILE* image = std::fopen(g_write.file_name.c_str(), "wb");
  const bool written = image != nullptr && std::fwrite(text.data(), 1, text.size(), image) ==
                                               text.size();
  if (image == nullptr || std::fclose(image) != 0 || !written) {
    box(MESSAGE_WARNING,
        {msg(M_TITLE), msg(M_CANNOT_WRITE), g_write.file_name.c_str(), msg(M_OK)}, 1);
    return;
  }
  if (g_fault == "source-changed") {
    box(MESSAGE_WARNING,
        {msg(M_TITLE), msg(M_SOURCE_CHANGED), "/src/log.txt: shrank while read", msg(M_OK)}, 1);
  }
  if (g_fault == "notes") {
    char left_out[600];
    std::snprintf(left_out, sizeof left_out, msg(M_IMAGE_LEFT_OUT), g_write.file_name.c_str());
    box(MESSAGE_WARNING, {msg(M_TITLE), left_out, msg(M_OK)}, 1);
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_LABEL_SHORTENED), msg(M_OK)}, 1);
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_SETTINGS_DAMAGED), msg(M_OK)}, 1);
  }
}

std::string current_folder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("?");
}

}  // namespace

FAKE_EXPORT void SetStartupInfo(const PluginStartupInfo* info) {
  g_host = *info;
  reset_tree();
  const char* fault = std::getenv("FAKE_LAYOUT_FAULT");
  g_fault = fault ? fault : "";
  g_put_log.clear();
  g_write = WriteSettings();
}

FAKE_EXPORT void GetPluginInfo(PluginInfo* info) {
  static const char* disk[1];
  disk[0] = msg(M_DISK_MENU);
  info->DiskMenuStrings = disk;
  info->DiskMenuStringsNumber = 1;
  static const char* plugins[2];
  plugins[0] = msg(M_OTHER_MENU);
  plugins[1] = msg(M_WRITE_TITLE);
  info->PluginMenuStrings = plugins;
  info->PluginMenuStringsNumber = 2;
}

FAKE_EXPORT PanelHandle OpenPlugin(int from, intptr_t item) {
  if (from == OPEN_FROM_PLUGINS_MENU) {
    if (item == 1 && g_fault != "no-write") write_layout();
    return PANEL_NONE;
  }
  g_current = g_root.get();
  return reinterpret_cast<PanelHandle>(static_cast<intptr_t>(1));
}

FAKE_EXPORT int ProcessKey(PanelHandle, int key, unsigned control_state) {
  if (key != 'G' || (control_state & KEY_STATE_CTRL) == 0 || g_fault == "no-write-key") return 0;
  if (g_fault != "no-write") write_layout();
  return 1;
}

FAKE_EXPORT void ClosePlugin(PanelHandle) {}

FAKE_EXPORT int GetFindData(PanelHandle, PluginPanelItem** items, int* count, int) {
  if (g_fault == "list" && g_current != g_root.get()) return 0;
  const bool below_root = g_current != g_root.get();
  const size_t total = g_current->children.size() + (below_root ? 1 : 0);
  PluginPanelItem* list = new PluginPanelItem[total == 0 ? 1 : total]();
  size_t at = 0;
  if (below_root) {
    list[at].FindData.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    std::strcpy(list[at++].FindData.FileName, "..");
  }
  for (const auto& child : g_current->children) {
    FileFindData& data = list[at++].FindData;
    if (child->folder) {
      data.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
      data.FileAttributes =
          FILE_ATTRIBUTE_ARCHIVE | (child->on_disc ? uint32_t{FILE_ATTRIBUTE_SYSTEM} : 0u);
      data.FileSizeHigh = static_cast<uint32_t>(child->size >> 32);
      data.FileSizeLow = static_cast<uint32_t>(child->size);
    }
    std::snprintf(data.FileName, sizeof data.FileName, "%s", child->name.c_str());
  }
  *items = list;
  *count = static_cast<int>(total);
  return 1;
}

FAKE_EXPORT void FreeFindData(PanelHandle, PluginPanelItem* items, int) { delete[] items; }

FAKE_EXPORT int SetDirectory(PanelHandle, const char* dir, int) {
  const std::string target = dir;
  if (target == "..") {
    if (g_fault == "up") return 0;
    if (g_current->parent != nullptr) g_current = g_current->parent;
    return 1;
  }
  if (target == "\\" || target == "/") {
    g_current = g_root.get();
    return 1;
  }
  if (g_fault == "enter" && target == "docs") return 0;
  Node* child = g_current->child(target);
  if (child == nullptr || !child->folder) return 0;
  g_current = child;
  return 1;
}

FAKE_EXPORT void GetOpenPluginInfo(PanelHandle, OpenPluginInfo* info) {
  g_cur_dir.clear();
  for (const Node* node = g_current; node->parent != nullptr; node = node->parent) {
    g_cur_dir = "\\" + node->name + g_cur_dir;
  }
  if (g_cur_dir.empty()) g_cur_dir = "\\";
  info->CurDir = g_cur_dir.c_str();
  info->Format = "FakeLayout";
}

FAKE_EXPORT int PutFiles(PanelHandle, PluginPanelItem* items, int count, int move, int) {
  const std::string cwd = current_folder();
  g_put_log = "cwd=" + cwd + "\n";
  for (int i = 0; i < count; ++i) {
    char line[400];
    std::snprintf(line, sizeof line, "item=%s attributes=%02x selected=%d\n",
                  items[i].FindData.FileName, items[i].FindData.FileAttributes,
                  (items[i].Flags & PANEL_ITEM_SELECTED) ? 1 : 0);
    g_put_log += line;
  }
  if (move) {
    box(MESSAGE_WARNING, {msg(M_TITLE), msg(M_NO_MOVE), msg(M_OK)}, 1);
    return 0;
  }
  g_overwrite_all = false;
  for (int i = 0; i < count; ++i) {
    PluginPanelItem& item = items[i];
    const std::string name = item.FindData.FileName;
    item.Flags &= ~static_cast<uint32_t>(PANEL_ITEM_SELECTED);
    const std::string path = cwd + "/" + name;
    const Outcome outcome = (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                ? add_folder(g_current, path, name)
                                : add_file(g_current, path, name, true);
    if (outcome == LEFT_SELECTED || outcome == CANCELLED) item.Flags |= PANEL_ITEM_SELECTED;
    if (outcome == CANCELLED) return -2;
  }
  return 0;
}

FAKE_EXPORT int DeleteFiles(PanelHandle, PluginPanelItem* items, int count, int) {
  for (int i = 0; i < count; ++i) {
    if (g_current->child(items[i].FindData.FileName) == nullptr) return 0;
    g_current->remove(items[i].FindData.FileName);
  }
  return 1;
}

FAKE_EXPORT int MakeDirectory(PanelHandle, char* name, int) {
  if (!allowed_name(name) || g_current->child(name) != nullptr) return 0;
  g_current->add(make_node(name, true));
  return 1;
}

// What the last PutFiles was handed: "cwd=FOLDER" and one "item=NAME attributes=HEX
// selected=0|1" line per item.
FAKE_EXPORT const char* FakeLayoutPutFilesLog() { return g_put_log.c_str(); }
