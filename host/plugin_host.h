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

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/host_api.h"
#include "host/front_end.h"
#include "host/panels.h"

namespace host {

// The plug-in's entry points; null for those it does not export.
struct EntryPoints {
#define X(name) name##Fn name = nullptr;
  PLUGIN_ENTRY_POINT_NAMES
#undef X
};

// The language file: one text per message number.
class LanguageFile {
 public:
  // Reads `path`. Returns false (with a reason in *error) when it cannot be read or is not
  // a language file.
  bool load(const std::string& path, std::string* error);
  // The text of message `id`; an empty text for a number the file does not have. The text
  // stays valid as long as this object.
  const char* text(int id) const;
  size_t size() const { return texts_.size(); }
  const std::string& language() const { return language_; }

 private:
  std::string language_;
  std::vector<std::string> texts_;
};

// The help file: named topics, each a block of text.
class HelpFile {
 public:
  bool load(const std::string& path, std::string* error);
  bool has_topic(const std::string& name) const;
  // The topic's text, or empty when there is no such topic.
  std::string topic(const std::string& name) const;
  std::vector<std::string> topic_names() const;

 private:
  std::map<std::string, std::string> topics_;
};

class PluginHost {
 public:
  explicit PluginHost(FrontEnd& front_end);
  ~PluginHost();  // unloads the plug-in if still loaded
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the module at `module_path`, reads the language (*.lng) and help (*.hlf) files
  // beside it and calls SetStartupInfo. Returns false with a reason in *error when the
  // module or its language file cannot be loaded.
  bool load_module(const std::string& module_path, std::string* error);

  // Same, for entry points linked into this program; `resource_dir` holds its language
  // and help files.
  bool attach(const EntryPoints& entry_points, const std::string& resource_dir,
              std::string* error);

  // Calls ExitFAR and releases the module. Nothing happens when nothing is loaded.
  void unload();

  bool loaded() const;
  const EntryPoints& entry_points() const;
  const LanguageFile& language() const;
  const HelpFile& help() const;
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
  // call before SetStartupInfo or after ExitFAR). Tests expect it empty.
  const std::vector<std::string>& protocol_errors() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
