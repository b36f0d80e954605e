#include "host/core/plugin_host.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "host/core/host_services.h"
#include "host/core/plugin_resources.h"
#include "platform/library.h"

namespace host {
namespace {

// Numbers handed to plug-ins as ModuleNumber; never 0, so that a plug-in passing an
// uninitialised number is noticed.
std::atomic<intptr_t> g_last_module_number{0};

std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

bool any_entry_point(const EntryPoints& entry_points) {
#define X(name) if (entry_points.name != nullptr) return true;
  PLUGIN_ENTRY_POINT_NAMES
#undef X
  return false;
}

std::string entry_point_list() {
  std::string names;
#define X(name) names += std::string(names.empty() ? "" : ", ") + #name;
  PLUGIN_ENTRY_POINT_NAMES
#undef X
  return names;
}

}  // namespace

struct PluginHost::State : ServiceTarget {
  explicit State(FrontEnd& front) : front_end(front) {}

  FrontEnd& front_end;
  Panels panels;
  LanguageFile language;
  HelpFile help;
  EntryPoints entry_points;
  platform::Library* library = nullptr;
  std::string module_path;
  intptr_t module_number = 0;
  bool loaded = false;  // from just before SetStartupInfo until ExitFAR has returned
  PluginStartupInfo startup{};
  std::set<ScreenHandle> open_screens;  // saved and not yet restored
  std::mutex errors_lock;
  std::vector<std::string> errors;

  void protocol_error(const std::string& what) {
    std::lock_guard<std::mutex> hold(errors_lock);
    errors.push_back(what);
  }

  // Whether an entry point may be called now; records the misuse when not.
  bool may_call(const char* entry_point) {
    if (loaded) return true;
    protocol_error(std::string(entry_point) + " called with no plug-in loaded");
    return false;
  }

  // Whether the plug-in may use a service now and with this module number.
  bool may_serve(const char* service) {
    if (loaded) return true;
    protocol_error(std::string(service) + " called before SetStartupInfo or after ExitFAR");
    return false;
  }
  bool may_serve(const char* service, intptr_t number) {
    if (!may_serve(service)) return false;
    if (number == module_number) return true;
    protocol_error(std::string(service) + " called with module number " +
                   std::to_string(number) + ", not the plug-in's " +
                   std::to_string(module_number));
    return false;
  }

  void check_help_topic(const char* service, const char* topic) {
    if (topic == nullptr || *topic == '\0' || help.has_topic(topic)) return;
    protocol_error(std::string(service) + ": help topic " + quoted(topic) +
                   " is not in the help file");
  }

  bool install(const EntryPoints& points, platform::Library* module, const std::string& path,
               const std::string& resource_dir, std::string* error);

  // ServiceTarget
  bool serving() const override { return loaded; }
  const char* get_msg(intptr_t number, int msg_id) override;
  int message(intptr_t number, unsigned flags, const char* help_topic,
              const char* const* lines, int line_count, int button_count) override;
  MessageBox message_box;  // the record `message` fills for the front end
  int dialog(intptr_t number, int x1, int y1, int x2, int y2, const char* help_topic,
             FarDialogItem* items, int item_count) override;
  int control(PanelHandle panel, int command, void* param) override;
  ScreenHandle save_screen(int x1, int y1, int x2, int y2) override;
  void restore_screen(ScreenHandle screen) override;
  int viewer(const char* path, const char* title, unsigned flags) override;
  int editor(const char* path, const char* title) override;
};

bool PluginHost::State::install(const EntryPoints& points, platform::Library* module,
                                const std::string& path, const std::string& resource_dir,
                                std::string* error) {
  auto refuse = [&](const std::string& why) {
    *error = why;
    platform::library_close(module);
    return false;
  };
  if (loaded) return refuse("a plug-in is already loaded (" + module_path + ")");
  ServiceTarget* other = bound_services();
  if (other != nullptr && other != this && other->serving()) {
    return refuse("another plug-in is already loaded in this process; unload it first");
  }
  if (path.size() >= sizeof startup.ModuleName) {
    return refuse("module path is longer than " + std::to_string(sizeof startup.ModuleName - 1) +
                  " bytes: " + path);
  }
  LanguageFile new_language;
  if (!load_plugin_language(resource_dir, &new_language, error)) return refuse(*error);
  HelpFile new_help;
  bool help_found = false;
  if (!load_plugin_help(resource_dir, &new_help, &help_found, error)) return refuse(*error);

  language = std::move(new_language);
  help = std::move(new_help);
  entry_points = points;
  library = module;
  module_path = path;
  module_number = ++g_last_module_number;
  open_screens.clear();

  startup = PluginStartupInfo{};
  startup.StructSize = sizeof startup;
  std::memcpy(startup.ModuleName, path.c_str(), path.size() + 1);
  startup.ModuleNumber = module_number;
  fill_service_pointers(&startup);

  bind_services(this);
  loaded = true;
  if (entry_points.SetStartupInfo) entry_points.SetStartupInfo(&startup);
  return true;
}

const char* PluginHost::State::get_msg(intptr_t number, int msg_id) {
  if (!may_serve("GetMsg", number)) return "";
  if (!language.has(msg_id)) {
    protocol_error("GetMsg: message " + std::to_string(msg_id) +
                   " is not in the language file (it has " +
                   std::to_string(language.size()) + ")");
  }
  return language.text(msg_id);
}

int PluginHost::State::message(intptr_t number, unsigned flags, const char* help_topic,
                               const char* const* lines, int line_count, int button_count) {
  if (!may_serve("Message", number)) return -1;
  if (lines == nullptr || line_count < 1) {
    protocol_error("Message: a box needs at least a title line");
    return -1;
  }
  if (button_count < 0 || button_count > line_count - 1) {
    protocol_error("Message: " + std::to_string(button_count) + " buttons but only " +
                   std::to_string(line_count) + " lines (title included)");
    return -1;
  }
  for (int i = 0; i < line_count; ++i) {
    if (lines[i] == nullptr) {
      protocol_error("Message: line " + std::to_string(i) + " is null");
      return -1;
    }
  }
  check_help_topic("Message", help_topic);
  // One record reused from box to box: progress boxes come by the hundred thousand, and
  // assigning keeps the strings' storage.
  MessageBox& box = message_box;
  box.flags = flags;
  box.button_count = button_count;
  box.lines.resize(static_cast<size_t>(line_count));
  for (int i = 0; i < line_count; ++i) box.lines[static_cast<size_t>(i)] = lines[i];
  box.help_topic = help_topic != nullptr ? help_topic : "";
  return front_end.message(box);
}

int PluginHost::State::dialog(intptr_t number, int x1, int y1, int x2, int y2,
                              const char* help_topic, FarDialogItem* items, int item_count) {
  if (!may_serve("Dialog", number)) return -1;
  if (items == nullptr || item_count < 1) {
    protocol_error("Dialog: no items");
    return -1;
  }
  // -1 centres the dialog on that axis; the far corner is then its size.
  bool bad_width = x1 == -1 ? x2 <= 0 : x2 < x1;
  bool bad_height = y1 == -1 ? y2 <= 0 : y2 < y1;
  if (bad_width || bad_height) {
    protocol_error("Dialog: impossible geometry (" + std::to_string(x1) + "," +
                   std::to_string(y1) + ")-(" + std::to_string(x2) + "," +
                   std::to_string(y2) + ")");
  }
  check_help_topic("Dialog", help_topic);
  DialogRequest request;
  request.x1 = x1;
  request.y1 = y1;
  request.x2 = x2;
  request.y2 = y2;
  if (help_topic) request.help_topic = help_topic;
  request.items = items;
  request.item_count = item_count;
  return front_end.dialog(request);
}

int PluginHost::State::control(PanelHandle, int command, void* param) {
  if (!may_serve("Control")) return 0;
  return control_panels(panels, command, param);
}

ScreenHandle PluginHost::State::save_screen(int, int, int, int) {
  if (!may_serve("SaveScreen")) return nullptr;
  ScreenHandle screen = front_end.save_screen();
  if (screen != nullptr) open_screens.insert(screen);
  return screen;
}

void PluginHost::State::restore_screen(ScreenHandle screen) {
  if (!may_serve("RestoreScreen")) return;
  if (open_screens.erase(screen) == 0) {
    protocol_error("RestoreScreen: handle was not given by SaveScreen or is already spent");
    return;
  }
  front_end.restore_screen(screen);
}

int PluginHost::State::viewer(const char* path, const char*, unsigned flags) {
  if (!may_serve("Viewer")) return 0;
  if (path == nullptr) {
    protocol_error("Viewer: no path");
    return 0;
  }
  return front_end.view(path, (flags & VIEWER_NON_MODAL) == 0);
}

int PluginHost::State::editor(const char* path, const char*) {
  if (!may_serve("Editor")) return 0;
  if (path == nullptr) {
    protocol_error("Editor: no path");
    return 0;
  }
  return front_end.edit(path);
}

// ---------------------------------------------------------------------------------------

PluginHost::PluginHost(FrontEnd& front_end) : state_(std::make_unique<State>(front_end)) {}

PluginHost::~PluginHost() {
  unload();
  unbind_services(state_.get());
}

bool PluginHost::load_module(const std::string& module_path, std::string* error) {
  if (module_path.empty()) {
    *error = "no plug-in module given";
    return false;
  }
  std::error_code failed;
  std::string path = std::filesystem::absolute(module_path, failed).lexically_normal().string();
  if (failed) path = module_path;
  if (!std::filesystem::is_regular_file(path, failed)) {
    *error = "cannot load plug-in module " + path + ": no such file";
    return false;
  }
  if (state_->loaded) {
    *error = "a plug-in is already loaded (" + state_->module_path + ")";
    return false;
  }
  platform::Library* library = platform::library_open(path.c_str());
  if (library == nullptr) {
    const std::string why = platform::library_error();
    *error = "cannot load plug-in module " + path + ": " +
             (why.empty() ? "not a shared library this system can load" : why);
    return false;
  }
  EntryPoints points;
#define X(name) \
  points.name = reinterpret_cast<name##Fn>(platform::library_symbol(library, #name));
  PLUGIN_ENTRY_POINT_NAMES
#undef X
  if (!any_entry_point(points)) {
    platform::library_close(library);
    *error = path + " is not a plug-in: it exports none of " + entry_point_list();
    return false;
  }
  return state_->install(points, library, path, folder_of(path), error);
}

bool PluginHost::attach(const EntryPoints& entry_points, const std::string& resource_dir,
                        std::string* error) {
  return state_->install(entry_points, nullptr, platform::program_path(), resource_dir, error);
}

void PluginHost::unload() {
  State& s = *state_;
  if (!s.loaded) return;
  if (s.entry_points.ExitFAR) s.entry_points.ExitFAR();
  s.loaded = false;
  platform::library_close(s.library);
  s.library = nullptr;
  s.entry_points = EntryPoints{};
  s.module_path.clear();
  s.module_number = 0;
  s.open_screens.clear();
  s.language.clear();
  s.help.clear();
  // The binding stays, so that a late call from the plug-in is reported, not lost.
}

bool PluginHost::loaded() const { return state_->loaded; }
const std::string& PluginHost::module_path() const { return state_->module_path; }
intptr_t PluginHost::module_number() const { return state_->module_number; }
const EntryPoints& PluginHost::entry_points() const { return state_->entry_points; }
const LanguageFile& PluginHost::language() const { return state_->language; }
const HelpFile& PluginHost::help() const { return state_->help; }
FrontEnd& PluginHost::front_end() { return state_->front_end; }
Panels& PluginHost::panels() { return state_->panels; }

const std::vector<std::string>& PluginHost::protocol_errors() const { return state_->errors; }

void PluginHost::clear_protocol_errors() {
  std::lock_guard<std::mutex> hold(state_->errors_lock);
  state_->errors.clear();
}

PluginInfo PluginHost::plugin_info() {
  PluginInfo info{};
  info.StructSize = sizeof info;
  if (state_->may_call("GetPluginInfo") && state_->entry_points.GetPluginInfo) {
    state_->entry_points.GetPluginInfo(&info);
  }
  return info;
}

PanelHandle PluginHost::open_plugin(int open_from, intptr_t item) {
  if (!state_->may_call("OpenPlugin") || !state_->entry_points.OpenPlugin) return PANEL_NONE;
  return state_->entry_points.OpenPlugin(open_from, item);
}

void PluginHost::close_plugin(PanelHandle panel) {
  if (state_->may_call("ClosePlugin") && state_->entry_points.ClosePlugin) {
    state_->entry_points.ClosePlugin(panel);
  }
}

int PluginHost::configure(int item) {
  if (!state_->may_call("Configure") || !state_->entry_points.Configure) return 0;
  return state_->entry_points.Configure(item);
}

int PluginHost::get_find_data(PanelHandle panel, PluginPanelItem** items, int* count,
                              int op_mode) {
  if (items) *items = nullptr;
  if (count) *count = 0;
  if (!state_->may_call("GetFindData") || !state_->entry_points.GetFindData) return 0;
  return state_->entry_points.GetFindData(panel, items, count, op_mode);
}

void PluginHost::free_find_data(PanelHandle panel, PluginPanelItem* items, int count) {
  if (state_->may_call("FreeFindData") && state_->entry_points.FreeFindData) {
    state_->entry_points.FreeFindData(panel, items, count);
  }
}

int PluginHost::set_directory(PanelHandle panel, const char* dir, int op_mode) {
  if (!state_->may_call("SetDirectory") || !state_->entry_points.SetDirectory) return 0;
  return state_->entry_points.SetDirectory(panel, dir, op_mode);
}

OpenPluginInfo PluginHost::open_plugin_info(PanelHandle panel) {
  OpenPluginInfo info{};
  info.StructSize = sizeof info;
  if (state_->may_call("GetOpenPluginInfo") && state_->entry_points.GetOpenPluginInfo) {
    state_->entry_points.GetOpenPluginInfo(panel, &info);
  }
  return info;
}

int PluginHost::make_directory(PanelHandle panel, char* name, int op_mode) {
  if (!state_->may_call("MakeDirectory") || !state_->entry_points.MakeDirectory) return 0;
  return state_->entry_points.MakeDirectory(panel, name, op_mode);
}

int PluginHost::put_files(PanelHandle panel, PluginPanelItem* items, int count, int move,
                          int op_mode) {
  if (!state_->may_call("PutFiles") || !state_->entry_points.PutFiles) return 0;
  return state_->entry_points.PutFiles(panel, items, count, move, op_mode);
}

int PluginHost::delete_files(PanelHandle panel, PluginPanelItem* items, int count,
                             int op_mode) {
  if (!state_->may_call("DeleteFiles") || !state_->entry_points.DeleteFiles) return 0;
  return state_->entry_points.DeleteFiles(panel, items, count, op_mode);
}

int PluginHost::process_key(PanelHandle panel, int key, unsigned control_state) {
  if (!state_->may_call("ProcessKey") || !state_->entry_points.ProcessKey) return 0;
  return state_->entry_points.ProcessKey(panel, key, control_state);
}

}  // namespace host
