// The host: loads one plug-in and drives it as the file manager does (SetStartupInfo
// first, ExitFAR last, one call at a time on the calling thread), and serves its calls back
// (GetMsg from the plug-in's language file, Message/Dialog/SaveScreen/RestoreScreen/
// Viewer/Editor through the front end, Control against the panels, help topics from the
// plug-in's help file).
//
// A plug-in comes either from a module file (dlopen, entry points looked up by name) or
// from entry points linked into the calling program (unit tests of the plug-in's static
// library); a missing entry point is "not handled" and gets the host's default answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/host_api.h"
#include "host/core/front_end.h"
#include "host/core/help_file.h"
#include "host/core/language_file.h"
#include "host/core/panels.h"

namespace host {

// The plug-in's entry points; null for those it does not export.
struct EntryPoints {
#define X(name) name##Fn name = nullptr;
  PLUGIN_ENTRY_POINT_NAMES
#undef X
};

class PluginHost {
 public:
  explicit PluginHost(FrontEnd& front_end);
  ~PluginHost();  // unloads the plug-in if still loaded
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the module at `module_path`, reads the language (*.lng) and help (*.hlf) files
  // beside it and calls SetStartupInfo. Returns false with a reason in *error when the
  // module or its language file cannot be loaded, the module exports none of the entry
  // points, or a plug-in is already loaded in this process (by any host).
  bool load_module(const std::string& module_path, std::string* error);

  // Same, for entry points linked into this program; `resource_dir` holds its language
  // and help files. The plug-in's ModuleName is then the path of this program.
  bool attach(const EntryPoints& entry_points, const std::string& resource_dir,
              std::string* error);

  // Calls ExitFAR and releases the module. Nothing happens when nothing is loaded.
  void unload();

  bool loaded() const;
  // The module's path (the program's for attached entry points) and the number the host
  // gave the plug-in; empty and 0 when nothing is loaded.
  const std::string& module_path() const;
  intptr_t module_number() const;
  const EntryPoints& entry_points() const;
  const LanguageFile& language() const;
  const HelpFile& help() const;  // no topics when the plug-in has no help file
  FrontEnd& front_end();
  Panels& panels();

  // The entry points, each with the host's default when the plug-in lacks it (no menus,
  // no panel, not handled).
  PluginInfo plugin_info();
  PanelHandle open_plugin(int open_from, intptr_t item);
  void close_plugin(PanelHandle panel);
  int configure(int item);
  int get_find_data(PanelHandle panel, PluginPanelItem** items, int* count, int op_mode);
  void free_find_data(PanelHandle panel, PluginPanelItem* items, int count);
  int set_directory(PanelHandle panel, const char* dir, int op_mode);
  OpenPluginInfo open_plugin_info(PanelHandle panel);
  int make_directory(PanelHandle panel, char* name, int op_mode);
  int put_files(PanelHandle panel, PluginPanelItem* items, int count, int move, int op_mode);
  int delete_files(PanelHandle panel, PluginPanelItem* items, int count, int op_mode);
  int process_key(PanelHandle panel, int key, unsigned control_state);

  // Problems the host noticed in the plug-in's calls (a help topic missing from the help
  // file, a message number the language file lacks, a RestoreScreen of a spent handle, a
  // box with more buttons than lines, a call before SetStartupInfo or after ExitFAR, an
  // entry point called with nothing loaded). Tests expect it empty.
  const std::vector<std::string>& protocol_errors() const;
  void clear_protocol_errors();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
