/*
 * Runs the full-screen console: local files in the left panel, the plug-in's disc layout in the
 * right. The loop draws, reads one key, and offers it to the plug-in first when the layout has the
 * focus; what the plug-in declines moves the cursor or starts a console command. Commands that
 * change the layout call the plug-in, then relist, because the panels drawn are copies held by the
 * host. The screen must be up before the plug-in is loaded, and the plug-in's panel closed before
 * it is unloaded.
 */
#include "host/console/console_app.h"

#include <algorithm>
#include <filesystem>

#include "host/core/local_panel.h"
#include "host/core/plugin_host.h"
#include "host/core/plugin_panel_ops.h"
#include "platform/files.h"

namespace {
// The plug-in's key codes, named before curses takes some of their names for its own.
constexpr int kPluginEnter = KEY_ENTER;
constexpr int kPluginF1 = KEY_F1;
// The plug-in's function key codes are consecutive, F10 being F1 + 9; plugin_key counts on the
// same run.
constexpr int kPluginF10 = KEY_F1 + 9;
}  // namespace

// After the plug-in's names: curses defines KEY_ENTER and KEY_F as macros.
#include "host/console/front_end_console.h"
#include "host/console/keys.h"
#include "host/console/menu_view.h"
#include "host/console/panel_view.h"
#include "host/console/screen.h"

namespace host::console {
namespace {

// Indexed by key number less one: entry 4, "Copy", belongs to F5. The actions themselves are the
// branches in loop, so a label changed here needs its branch changed too.
constexpr const char* kKeyLabels[10] = {"Help", "", "View", "", "Copy",
                                        "RenMov", "MkFold", "Delete", "PlugIn", "Quit"};

bool is_folder(const PluginPanelItem& item) {
  return (item.FindData.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// KEY_ENTER is the curses macro here, no longer the plug-in's code saved in kPluginEnter.
// Terminals may send Enter as a carriage return, a line feed or that special key.
bool is_enter(const Key& key) {
  return key.is('\r') || key.is('\n') || key.is_special(KEY_ENTER);
}

// Holds the whole session. front_end_ is declared before host_ because host_ is constructed with
// it, and so it also outlives host_ on destruction.
class ConsoleApp {
 public:
  explicit ConsoleApp(std::ostream& err) : err_(err), host_(front_end_) {}

  // Returns 1 when the screen or the plug-in cannot be started, 0 once the loop has ended.
  int run(const std::string& plugin_path) {
    std::string error;
    if (!start_screen(&error)) {
      err_ << "ortolan: " << error << "\n";
      return 1;
    }
    if (!host_.load_module(plugin_path, &error)) {
      // The terminal is given back before the error is printed, else the message would be lost
      // with the curses screen.
      stop_screen();
      err_ << "ortolan: " << error << "\n";
      return 1;
    }
    front_end_.set_help(&host_.help());
    // Gives the screen code a way to repaint the panels. The pointer to this object is taken back
    // before run returns, since the app does not outlive the call by much.
    set_background([](void* app) { static_cast<ConsoleApp*>(app)->draw(); }, this);
    const std::string here = platform::current_directory();
    // Falls back to the root when the current folder is unknown or cannot be shown.
    if (!show_local_folder(local(), here.empty() ? "/" : here, &error)) {
      show_local_folder(local(), "/", &error);
    }
    open_layout();
    loop();
    if (layout_ != PANEL_NONE) host_.close_plugin(layout_);
    host_.unload();  // ExitFAR: the plug-in saves its settings
    set_background(nullptr, nullptr);
    stop_screen();
    return 0;
  }

 private:
  // The roles are fixed: the plug-in's panel is the host's active one and the local panel the
  // other, wherever the focus is. The focus is kept apart, in focus_left_.
  PanelState& local() { return host_.panels().other; }
  PanelState& layout() { return host_.panels().active; }

  void open_layout() {
    // One layout at a time: with a panel already open this does nothing, so the disk menu can call
    // it freely.
    if (layout_ != PANEL_NONE) return;
    std::string error;
    layout_ = open_layout_panel(host_, &error);
    if (layout_ == PANEL_NONE || !error.empty()) report({error});
    relist();
  }

  // Reads both panels again after the plug-in has worked.
  void relist() {
    std::string error;
    refresh_local_panel(local(), &error);
    if (layout_ == PANEL_NONE) return;
    relist_plugin_panel(host_, layout_, &error);
    // The title is copied into a string here, so that draw can repaint without calling the
    // plug-in.
    const OpenPluginInfo info = host_.open_plugin_info(layout_);
    // The plug-in's title names its folder; without one, the folder.
    layout_title_ = info.PanelTitle != nullptr && info.PanelTitle[0] != '\0' ? info.PanelTitle
                    : info.CurDir != nullptr                                   ? info.CurDir
                                                                               : "";
  }

  // Shows the non-empty problems in one box, or no box when there are none; callers can therefore
  // pass an error string without testing it. The first line is the box's title and the last its
  // button.
  void report(const std::vector<std::string>& problems) {
    std::vector<std::string> lines = {"Ortolan"};
    for (const std::string& problem : problems) {
      if (!problem.empty()) lines.push_back(problem);
    }
    if (lines.size() == 1) return;
    lines.push_back("OK");
    MessageBox box;
    box.flags = MESSAGE_WARNING;
    box.lines = lines;
    box.button_count = 1;
    // Repaints first, so that the box stands over the panels as they are now.
    draw();
    front_end_.message(box);
  }

  void draw() {
    curs_set(0);
    if (screen_too_small()) {
      draw_too_small();
      return;
    }
    const int width = screen_width();
    // The right half takes the odd column: a width of 81 gives 40 and 41.
    const int left_width = width / 2;
    draw_panel(local(), left_view_, 0, left_width, local().directory, focus_left_);
    if (layout_ != PANEL_NONE) {
      draw_panel(layout(), right_view_, left_width, width - left_width, layout_title_,
                 !focus_left_);
    } else {
      fill(0, left_width, screen_height() - 1, width - left_width, attribute(COLOUR_PANEL));
      draw_frame(0, left_width, screen_height() - 1, width - left_width, true,
                 attribute(COLOUR_PANEL));
      put_text(2, left_width + 2, "Alt+F2: disk menu", width - left_width - 4,
               attribute(COLOUR_PANEL));
    }
    draw_key_bar();
    refresh();
  }

  void draw_key_bar() {
    const int y = screen_height() - 1;
    const int width = screen_width();
    // At 80 columns each key gets 8 cells, and F5 starts at column 32. Below 40 columns the cells
    // stay 4 wide and the keys that no longer fit are dropped.
    const int cell = std::max(4, width / 10);
    put_text(y, 0, "", width, attribute(COLOUR_KEY_NUMBER));
    for (int i = 0; i < 10; ++i) {
      const int x = i * cell;
      if (x >= width) break;
      const std::string number = std::to_string(i + 1);
      put_text(y, x, number, static_cast<int>(number.size()), attribute(COLOUR_KEY_NUMBER));
      const int label_x = x + static_cast<int>(number.size());
      put_text(y, label_x, kKeyLabels[i], std::min(cell - static_cast<int>(number.size()), width - label_x),
               attribute(COLOUR_KEY_LABEL));
    }
  }

  // Without a layout the local panel takes the keys even if focus_left_ is false.
  PanelState& focused() { return focus_left_ || layout_ == PANEL_NONE ? local() : layout(); }

  void move_cursor(PanelState& panel, int to) {
    const int count = static_cast<int>(panel.items.size());
    // An empty panel has its cursor at 0, which is no valid index, so users of current_item must
    // test for an empty list first.
    panel.current_item = count == 0 ? 0 : std::clamp(to, 0, count - 1);
  }

  void toggle_selection(PanelState& panel, int index) {
    if (index < 0 || index >= static_cast<int>(panel.items.size())) return;
    if (item_name(panel.items[static_cast<size_t>(index)]) == "..") return;
    auto it = std::find(panel.selected.begin(), panel.selected.end(), index);
    // Keeps the indices in ascending order: adding 3 to {1, 4} gives {1, 3, 4}.
    if (it != panel.selected.end()) panel.selected.erase(it);
    else panel.selected.insert(std::upper_bound(panel.selected.begin(), panel.selected.end(), index), index);
  }

  // The names the next operation works on: the selection, else the item under the cursor
  // (never "..").
  std::vector<std::string> chosen_names(const PanelState& panel) {
    std::vector<std::string> names;
    for (int index : panel.selected) {
      // An index beyond the list is skipped rather than read.
      if (index >= 0 && index < static_cast<int>(panel.items.size())) {
        names.push_back(item_name(panel.items[static_cast<size_t>(index)]));
      }
    }
    if (names.empty() && panel.current_item >= 0 &&
        panel.current_item < static_cast<int>(panel.items.size())) {
      const std::string name = item_name(panel.items[static_cast<size_t>(panel.current_item)]);
      if (name != "..") names.push_back(name);
    }
    return names;
  }

  bool move_key(const Key& key) {
    PanelState& panel = focused();
    const int rows = panel_item_rows();
    const int count = static_cast<int>(panel.items.size());
    // Returns true for every key it knows, even when the cursor could not move, so that loop looks
    // no further. A page moves by one row less than is shown: with 20 rows, from item 5 to item
    // 24.
    if (key.is_special(KEY_DOWN)) move_cursor(panel, panel.current_item + 1);
    else if (key.is_special(KEY_UP)) move_cursor(panel, panel.current_item - 1);
    else if (key.is_special(KEY_NPAGE)) move_cursor(panel, panel.current_item + rows - 1);
    else if (key.is_special(KEY_PPAGE)) move_cursor(panel, panel.current_item - rows + 1);
    else if (key.is_special(KEY_HOME)) move_cursor(panel, 0);
    else if (key.is_special(KEY_END)) move_cursor(panel, count - 1);
    else if (key.is_special(KEY_IC) || key.is_special(KEY_SIC)) {
      // The cursor steps on even from "..", which is not selected, so that repeated presses mark a
      // run of items.
      toggle_selection(panel, panel.current_item);
      move_cursor(panel, panel.current_item + 1);
    } else if (key.is('+') || key.is('-') || key.is('*')) {
      // Select every file, none, or the opposite.
      std::vector<int> all;
      for (int i = 0; i < count; ++i) {
        if (item_name(panel.items[static_cast<size_t>(i)]) != "..") all.push_back(i);
      }
      if (key.is('+')) panel.selected = all;
      else if (key.is('-')) panel.selected.clear();
      else {
        std::vector<int> inverse;
        for (int i : all) {
          if (std::find(panel.selected.begin(), panel.selected.end(), i) == panel.selected.end()) inverse.push_back(i);
        }
        panel.selected = inverse;
      }
    } else {
      return false;
    }
    return true;
  }

  void enter_local() {
    PanelState& panel = local();
    if (panel.items.empty()) return;
    const PluginPanelItem& item = panel.items[static_cast<size_t>(panel.current_item)];
    const std::string name = item_name(item);
    if (!is_folder(item)) {
      front_end_.view(std::filesystem::path(panel.directory) / name, true);
      return;
    }
    // Taken before the folder changes: going up from /a/b must put the cursor on "b".
    const std::string came_from = std::filesystem::path(panel.directory).filename().string();
    std::string error;
    if (!show_local_folder(panel, local_target_folder(panel, name), &error)) {
      report({error});
      return;
    }
    left_view_.top = 0;
    if (name == "..") set_current_item_by_name(panel, came_from);
  }

  void enter_layout() {
    PanelState& panel = layout();
    if (panel.items.empty()) return;
    // The plug-in may handle Enter itself; only when it declines does the console open the folder
    // under the cursor.
    if (host_.process_key(layout_, kPluginEnter, 0)) {
      relist();
      return;
    }
    const PluginPanelItem item = panel.items[static_cast<size_t>(panel.current_item)];
    if (!is_folder(item)) return;
    const std::string name = item_name(item);
    // A copy, since relist replaces the panel's folder. Its last part names the item to return to
    // after "..", for example "img" from "\docs\img".
    std::string before = panel.directory;
    if (!host_.set_directory(layout_, name.c_str(), 0)) {
      relist();
      return;
    }
    // The selection holds indices into the old folder's list, which would mark other items in the
    // new one.
    panel.selected.clear();
    relist();
    right_view_.top = 0;
    if (name == "..") {
      const size_t slash = before.find_last_of("\\/");
      set_current_item_by_name(panel, slash == std::string::npos ? before : before.substr(slash + 1));
    } else {
      panel.current_item = 0;
    }
  }

  void copy_to_layout() {
    if (layout_ == PANEL_NONE) return;
    const std::vector<std::string> names = chosen_names(local());
    if (names.empty()) return;
    const CopyOutcome outcome = copy_to_plugin(host_, layout_, local().directory, names);
    local().selected.clear();
    // Names come back but the panel selects by index, so each is looked up again; one no longer
    // listed is passed over. The sort afterwards restores the ascending order that
    // toggle_selection needs.
    for (const std::string& name : outcome.left_selected) {
      const int index = find_item(local(), name);
      if (index >= 0) local().selected.push_back(index);
    }
    std::sort(local().selected.begin(), local().selected.end());
    relist();
    report(outcome.problems);
  }

  // The plug-in asks its own confirmation (DeleteFiles with operation mode 0).
  void delete_in_layout() {
    const std::vector<std::string> names = chosen_names(layout());
    if (names.empty()) return;
    std::string error;
    delete_in_plugin(host_, layout_, names, 0, &error);
    layout().selected.clear();
    relist();
    report({error});
  }

  void make_folder() {
    std::string final_name, error;
    make_directory_in_plugin(host_, layout_, "", 0, &final_name, &error);
    relist();
    // The folder can be found only after relist has read it in. No final name means that the
    // cursor stays.
    if (!final_name.empty()) set_current_item_by_name(layout(), final_name);
    report({error});
  }

  void plugins_menu() {
    const PluginInfo info = host_.plugin_info();
    std::vector<std::string> lines;
    for (int i = 0; i < info.PluginMenuStringsNumber && info.PluginMenuStrings; ++i) {
      lines.push_back(info.PluginMenuStrings[i] ? info.PluginMenuStrings[i] : "?");
    }
    // Marks where the commands end and the configuration entries begin in the one menu. With 2
    // commands, choice 2 is configuration entry 0.
    const int commands = static_cast<int>(lines.size());
    for (int i = 0; i < info.PluginConfigStringsNumber && info.PluginConfigStrings; ++i) {
      lines.push_back(std::string("Configure: ") +
                      (info.PluginConfigStrings[i] ? info.PluginConfigStrings[i] : "?"));
    }
    const int chosen = run_menu("Plugin commands", lines);
    draw();
    if (chosen < 0) return;
    if (chosen < commands) {
      const PanelHandle opened = host_.open_plugin(OPEN_FROM_PLUGINS_MENU, chosen);
      // A panel opened by a command is closed at once, because the console shows only the one in
      // layout_.
      if (opened != PANEL_NONE) host_.close_plugin(opened);
    } else {
      host_.configure(chosen - commands);
    }
    relist();
  }

  void disk_menu() {
    const PluginInfo info = host_.plugin_info();
    std::vector<std::string> lines;
    for (int i = 0; i < info.DiskMenuStringsNumber && info.DiskMenuStrings; ++i) {
      lines.push_back(info.DiskMenuStrings[i] ? info.DiskMenuStrings[i] : "?");
    }
    // The choice of entry makes no difference: each opens the layout.
    if (run_menu("Disk", lines) >= 0) open_layout();
  }

  // The key as the plug-in's ProcessKey takes it: virtual key and modifiers. False for keys
  // it never sees.
  static bool plugin_key(const Key& key, int* virtual_key, unsigned* state) {
    *state = key.alt ? static_cast<unsigned>(KEY_STATE_ALT) : 0u;
    if (key.special) {
      for (int n = 1; n <= 12; ++n) {
        if (key.code == KEY_F(n)) { *virtual_key = kPluginF1 + n - 1; return true; }
        // Curses numbers the shifted function keys from 13 and those with Ctrl from 25 on common
        // terminals. KEY_F(17) is n = 5, thus Shift+F5.
        if (key.code == KEY_F(12 + n)) { *virtual_key = kPluginF1 + n - 1; *state |= KEY_STATE_SHIFT; return true; }
        if (key.code == KEY_F(24 + n)) { *virtual_key = kPluginF1 + n - 1; *state |= KEY_STATE_CTRL; return true; }
      }
      return false;
    }
    const int c = key.code;
    // Ctrl with a letter arrives as 1 to 26: Ctrl+G is 7, giving 'G'. Codes 8, 9, 10 and 13 are
    // left out because Backspace, Tab and Enter send them too, so Ctrl+H, I, J and M do not reach
    // the plug-in.
    if (c >= 1 && c <= 26 && c != '\t' && c != '\r' && c != '\n' && c != 8) {
      *virtual_key = 'A' + c - 1;
      *state |= KEY_STATE_CTRL;
      return true;
    }
    if (key.alt && c >= 'a' && c <= 'z') { *virtual_key = c - 'a' + 'A'; return true; }
    // The plug-in gets the capital letter's code in both cases; a capital typed with Alt is told
    // apart by the Shift state.
    if (key.alt && c >= 'A' && c <= 'Z') { *virtual_key = c; *state |= KEY_STATE_SHIFT; return true; }
    return false;
  }

  void loop() {
    for (;;) {
      draw();
      const Key key = read_key();
      // Leaves without the question in may_quit; run still closes the panel and unloads the
      // plug-in.
      if (key.is_special(KEY_EXIT)) return;
      if (key.is_special(KEY_RESIZE)) {
        // Makes the next draw repaint the whole screen, as the old contents no longer fit the new
        // size.
        clear();
        continue;
      }
      // On a screen too small to show them, the panels take no keys but F10.
      if (screen_too_small() && !key.is_special(KEY_F(10))) continue;
      if (key.is_special(KEY_F(10))) {
        if (may_quit()) return;
        continue;
      }
      if (key.is('\t')) {
        if (layout_ != PANEL_NONE) focus_left_ = !focus_left_;
        continue;
      }
      const bool on_layout = !focus_left_ && layout_ != PANEL_NONE;
      int virtual_key = 0;
      unsigned state = 0;
      // The plug-in's panel sees its keys first.
      if (on_layout && plugin_key(key, &virtual_key, &state) && virtual_key != kPluginF1 &&
          !(virtual_key == kPluginF10 && state == 0)) {
        // A key the plug-in declines goes on to the branches below, so F7 and F8 still work on the
        // layout through the console. Enter is not among these keys; enter_layout offers it.
        if (host_.process_key(layout_, virtual_key, state)) {
          relist();
          continue;
        }
      }
      if (move_key(key)) continue;
      if (is_enter(key)) {
        if (on_layout) enter_layout();
        else enter_local();
      } else if (key.is_special(KEY_F(1))) {
        front_end_.show_help("Contents");
      } else if (key.is_special(KEY_F(3)) && !on_layout) {
        enter_local_view();
      } else if (key.is_special(KEY_F(5))) {
        if (on_layout) report({"Copying out of the layout is not offered: write it instead (Ctrl+G)."});
        else copy_to_layout();
      } else if (key.is_special(KEY_F(7)) && on_layout) {
        make_folder();
      } else if (key.is_special(KEY_F(8))) {
        if (on_layout) delete_in_layout();
        else report({"The console does not delete local files."});
      } else if (key.is_special(KEY_F(9)) || key.is_special(KEY_F(11))) {
        plugins_menu();
      } else if ((key.alt && (key.is_special(KEY_F(1)) || key.is_special(KEY_F(2)))) ||
                 key.is_special(KEY_F(49)) || key.is_special(KEY_F(50))) {
        disk_menu();
      } else if (key.is(ctrl('R'))) {
        relist();
      }
    }
  }

  // Whether the layout holds anything (its panel lists more than nothing, or is inside a
  // folder of it).
  bool layout_has_entries() {
    return layout_ != PANEL_NONE && !layout().items.empty();
  }

  // F10: quitting drops the layout, which lives only in memory; a layout that holds
  // anything is dropped only when the person says so.
  bool may_quit() {
    if (!layout_has_entries()) return true;
    MessageBox box;
    box.flags = MESSAGE_WARNING;
    box.lines = {"Quit", "Quit and drop the disc layout?",
                 "It is kept only while the console runs.", "&Quit", "&Cancel"};
    box.button_count = 2;
    draw();
    // Buttons count from 0, so only "&Quit" lets the console end; any other answer keeps the
    // layout.
    return front_end_.message(box) == 0;
  }

  void enter_local_view() {
    PanelState& panel = local();
    if (panel.items.empty()) return;
    const PluginPanelItem& item = panel.items[static_cast<size_t>(panel.current_item)];
    if (!is_folder(item)) front_end_.view(std::filesystem::path(panel.directory) / item_name(item), true);
  }

  std::ostream& err_;
  ConsoleFrontEnd front_end_;
  PluginHost host_;
  PanelHandle layout_ = PANEL_NONE;
  std::string layout_title_;
  bool focus_left_ = true;
  // Kept between draws, so that each panel holds its scroll position; entering a folder sets top
  // back to 0.
  PanelView left_view_, right_view_;
};

}  // namespace

int run_console(const std::string& plugin_path, std::ostream& err) {
  ConsoleApp app(err);
  return app.run(plugin_path);
}

}  // namespace host::console
