// A small plug-in module for the host's tests. Each entry point calls the host's services
// back so that the tests can watch the host route them: the menus come from GetMsg,
// OpenPlugin asks with a box and a dialog, ProcessKey runs one service scenario per key.
//
// Built three times: FAKE_PLUGIN_EXPORTS 2 exports everything below, 1 only
// SetStartupInfo (a plug-in that handles nothing), 0 none of the entry points (a module
// that is not a plug-in).
#include <cstdio>
#include <cstring>
#include <string>

#include "api/host_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Message numbers of fake_plugin/FakeEng.lng.
enum Message {
  M_DISK_MENU,
  M_PLUGINS_MENU,
  M_CONFIG_MENU,
  M_TITLE,
  M_QUESTION,
  M_OK,
  M_CANCEL,
  M_DIALOG_TITLE,
  M_OPTION,
  M_YOU_TYPED,
  M_BYE,
};

PluginStartupInfo g_host;

[[maybe_unused]] const char* msg(int id) { return g_host.GetMsg(g_host.ModuleNumber, id); }

[[maybe_unused]] void set_data(FarDialogItem* item, const char* text) {
  std::snprintf(item->Data, sizeof item->Data, "%s", text);
}

}  // namespace

#if FAKE_PLUGIN_EXPORTS >= 1

FAKE_EXPORT void SetStartupInfo(const PluginStartupInfo* info) { g_host = *info; }

#endif
#if FAKE_PLUGIN_EXPORTS >= 2

// Reports the record the host handed over, as a progress box: its size and module name.
FAKE_EXPORT void GetPluginInfo(PluginInfo* info) {
  static const char* disk[1];
  static const char* plugins[1];
  static const char* config[1];
  disk[0] = msg(M_DISK_MENU);
  plugins[0] = msg(M_PLUGINS_MENU);
  config[0] = msg(M_CONFIG_MENU);
  info->DiskMenuStrings = disk;
  info->DiskMenuStringsNumber = 1;
  info->PluginMenuStrings = plugins;
  info->PluginMenuStringsNumber = 1;
  info->PluginConfigStrings = config;
  info->PluginConfigStringsNumber = 1;
}

// Asks "OK/Cancel"; on OK shows a dialog (box, check box, edit field, button) and, when it
// is closed with its button, reports the edited text in a progress box. The panel handle
// is 1 when the check box was ticked, 2 when not.
FAKE_EXPORT PanelHandle OpenPlugin(int, intptr_t) {
  const char* lines[] = {msg(M_TITLE), msg(M_QUESTION), msg(M_OK), msg(M_CANCEL)};
  if (g_host.Message(g_host.ModuleNumber, MESSAGE_WARNING, "Contents", lines, 4, 2) != 0) {
    return PANEL_NONE;
  }
  FarDialogItem items[4] = {};
  items[0].Type = ITEM_DOUBLE_BOX;
  set_data(&items[0], msg(M_DIALOG_TITLE));
  items[1].Type = ITEM_CHECK_BOX;
  set_data(&items[1], msg(M_OPTION));
  items[2].Type = ITEM_EDIT;
  set_data(&items[2], "default");
  items[3].Type = ITEM_BUTTON;
  items[3].DefaultButton = 1;
  set_data(&items[3], msg(M_OK));
  if (g_host.Dialog(g_host.ModuleNumber, -1, -1, 40, 8, "Settings", items, 4) != 3) {
    return PANEL_NONE;
  }
  const char* report[] = {msg(M_YOU_TYPED), items[2].Data};
  g_host.Message(g_host.ModuleNumber, 0, nullptr, report, 2, 0);
  return reinterpret_cast<PanelHandle>(static_cast<intptr_t>(items[1].Selected ? 1 : 2));
}

// One scenario per key; returns what the last service call answered.
FAKE_EXPORT int ProcessKey(PanelHandle panel, int key, unsigned) {
  switch (key) {
    case KEY_F1:  // a message number the language file lacks
      return *msg(999) == '\0' ? 1 : 0;
    case KEY_F2: {  // more buttons than lines
      const char* lines[] = {"Overfull", "Only"};
      return g_host.Message(g_host.ModuleNumber, 0, nullptr, lines, 2, 2);
    }
    case KEY_F3: {  // progress over a saved screen, then one restore too many
      ScreenHandle saved = g_host.SaveScreen(0, 0, -1, -1);
      const char* lines[] = {"Working", "50%"};
      g_host.Message(g_host.ModuleNumber, 0, nullptr, lines, 2, 0);
      g_host.RestoreScreen(saved);
      g_host.RestoreScreen(saved);
      return 1;
    }
    case KEY_F4: {  // a help topic the help file lacks
      const char* lines[] = {"Title", "Body", "OK"};
      return g_host.Message(g_host.ModuleNumber, 0, "NoSuchTopic", lines, 3, 1);
    }
    case KEY_F5: {  // the active panel as the host reports it, as a progress box
      PanelInfo info;
      if (!g_host.Control(panel, CONTROL_GET_PANEL_INFO, &info)) return 0;
      std::string selected = "selected:";
      for (int i = 0; i < info.SelectedItemsNumber; ++i) {
        selected += std::string(" ") + info.SelectedItems[i].FindData.FileName;
      }
      std::string count = "items: " + std::to_string(info.ItemsNumber);
      const char* lines[] = {info.CurDir, count.c_str(), selected.c_str()};
      g_host.Message(g_host.ModuleNumber, 0, nullptr, lines, 3, 0);
      return 1;
    }
    case KEY_F6:  // steer the other panel
      return g_host.Control(panel, CONTROL_SET_OTHER_PANEL_DIR, const_cast<char*>("/fake/dir")) &&
             g_host.Control(panel, CONTROL_UPDATE_OTHER_PANEL, nullptr) &&
             g_host.Control(panel, CONTROL_REDRAW_OTHER_PANEL, nullptr);
    case KEY_F7:  // view, then edit, the file named by the active panel's folder
    {
      PanelInfo info;
      if (!g_host.Control(panel, CONTROL_GET_PANEL_INFO, &info)) return 0;
      return g_host.Viewer(info.CurDir, "view", 0, 0, -1, -1, VIEWER_NON_MODAL) +
             g_host.Editor(info.CurDir, "edit", 0, 0, -1, -1, 0, 1, 1);
    }
    case KEY_F8:  // a module number that is not ours
      return *g_host.GetMsg(g_host.ModuleNumber + 1000, M_OK) == '\0' ? 1 : 0;
    default:
      return 0;
  }
}

// Says goodbye with a progress box, so that tests see ExitFAR run while still served.
FAKE_EXPORT void ExitFAR(void) {
  const char* lines[] = {msg(M_BYE)};
  g_host.Message(g_host.ModuleNumber, 0, nullptr, lines, 1, 0);
}

#endif
#if FAKE_PLUGIN_EXPORTS == 0

FAKE_EXPORT int FakeNotAPlugin(void) { return 0; }

#endif
