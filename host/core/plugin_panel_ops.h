// What the file manager does to a plug-in's panel on the user's behalf: reading its
// listing, copying local files into it as the copy key does, creating a folder and
// deleting items in it. Each operation ends as the file manager's do, by reading the
// plug-in's panel again.
//
// The plug-in's panel is the host's active panel (panels().active); the local panel the
// files come from is the other one (panels().other).
#pragma once

#include <string>
#include <vector>

#include "api/host_api.h"
#include "host/core/plugin_host.h"

namespace host {

// One folder of the plug-in's panel as GetFindData gave it, copied out of the plug-in's
// memory (the pointer fields of each item are cleared) and handed back to FreeFindData.
// Returns false with a reason in *error when the plug-in gives no listing or an
// impossible one (a negative count, or items missing for a positive count).
bool read_plugin_folder(PluginHost& host, PanelHandle panel, int op_mode,
                        std::vector<PluginPanelItem>* items, std::string* error);

// The same folder left in the plug-in's memory, for a reader that only looks at each item
// once: no copy. The items are handed back to FreeFindData when the listing goes; their
// names are read within their field (strnlen), and their pointer fields are the plug-in's.
class PluginListing {
 public:
  PluginListing() = default;
  ~PluginListing();
  PluginListing(const PluginListing&) = delete;
  PluginListing& operator=(const PluginListing&) = delete;

  const PluginPanelItem* begin() const { return items_; }
  const PluginPanelItem* end() const { return items_ + count_; }

 private:
  friend bool list_plugin_folder(PluginHost& host, PanelHandle panel, int op_mode,
                                 PluginListing* listing, std::string* error);
  PluginHost* host_ = nullptr;
  PanelHandle panel_{};
  PluginPanelItem* items_ = nullptr;
  int count_ = 0;
};

// Fills an empty `listing` as read_plugin_folder would read it; false as that returns it.
bool list_plugin_folder(PluginHost& host, PanelHandle panel, int op_mode,
                        PluginListing* listing, std::string* error);

// Reads the plug-in's panel into panels().active: its listing, its folder text (the CurDir
// of GetOpenPluginInfo), the selection and cursor kept on items of the same names.
// Returns false with a reason in *error, leaving the panel empty, when there is no listing.
bool relist_plugin_panel(PluginHost& host, PanelHandle panel, std::string* error);

// Opens a new Ortolan panel from the plug-in's disk menu and reads it in, as a user's first
// step. Returns the panel, or PANEL_NONE with the reason in *error; a panel that opened but
// could not be read is returned with the reason in *error as well.
PanelHandle open_layout_panel(PluginHost& host, std::string* error);

struct CopyOutcome {
  bool put_files_called = false;
  int result = 0;  // PutFiles' result
  // The items handed over, in order, and those the plug-in left selected: an item left
  // selected was not (wholly) taken in.
  std::vector<std::string> offered;
  std::vector<std::string> left_selected;
  // What the host itself could not do: names not in the folder, a folder that cannot be
  // listed or entered, a current folder that could not be restored, a listing afterwards
  // that failed.
  std::vector<std::string> problems;
};

// Copies (move: moves) the entries `names` of `local_folder` into the plug-in's panel:
// shows the folder in the other panel with those entries selected, makes it the process's
// current folder (the plug-in takes each item's path from it), calls PutFiles with the
// entries' items (PANEL_ITEM_SELECTED set, in the order of `names`, repeats left out),
// keeps selected in the other panel the items the plug-in left selected, restores the
// current folder and reads both panels again. Names not in the folder are refused (in
// problems) and the others copied; with none left, or a folder that cannot be shown or
// entered, PutFiles is not called.
CopyOutcome copy_to_plugin(PluginHost& host, PanelHandle panel, const std::string& local_folder,
                           const std::vector<std::string>& names, bool move = false,
                           int op_mode = 0);

// Deletes the items `names` of the plug-in's panel (as listed now in panels().active)
// with DeleteFiles and reads the panel again. Returns DeleteFiles' result, or 0 with the
// reason in *error when a name is not in the panel (nothing is then deleted).
int delete_in_plugin(PluginHost& host, PanelHandle panel, const std::vector<std::string>& names,
                     int op_mode, std::string* error);

// Asks the plug-in to create folder `name` (MakeDirectory, which may change the name in
// its buffer; the final text is put in *final_name) and reads the panel again. Returns
// MakeDirectory's result, or 0 with a reason in *error when the name does not fit the
// buffer (refused, never cut).
int make_directory_in_plugin(PluginHost& host, PanelHandle panel, const std::string& name,
                             int op_mode, std::string* final_name, std::string* error);

// The index of the plug-ins-menu entry with the text `wanted`; -1 when there is none.
int plugins_menu_index(PluginHost& host, const std::string& wanted);

}  // namespace host
