// What a front end of the host does: draws the plug-in's boxes and dialogs and answers
// them, keeps the screen that SaveScreen/RestoreScreen snapshot, and opens the viewer and
// editor. The host's services (host_services.h) forward to the front end in use.
//
// Front ends: ScriptedFrontEnd (tests), BatchFrontEnd (command line).
#pragma once

#include <string>
#include <vector>

#include "api/host_api.h"

namespace host {

// A message box as the plug-in asked for it.
struct MessageBox {
  unsigned flags = 0;
  std::string help_topic;          // empty: none
  std::vector<std::string> lines;  // title first, the buttons last
  int button_count = 0;

  // REQUIRES: at least one line.
  const std::string& title() const { return lines.front(); }
  // The lines between the title and the buttons.
  std::vector<std::string> body() const;
  std::vector<std::string> buttons() const;
};

// A box's text on one line: its lines between the title and the buttons, without the
// blanks a plug-in pads them with, made printable (terminal_text.h); the title when there
// are none.
std::string box_text(const MessageBox& box);

// A dialog as the plug-in asked for it; `items` are the plug-in's own records, which the
// front end updates in place before it returns.
struct DialogRequest {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string help_topic;
  FarDialogItem* items = nullptr;
  int item_count = 0;
};

// The text of a dialog item, as the plug-in put it (up to its terminating zero).
std::string item_text(const FarDialogItem& item);

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Draws the box. With buttons: returns the index of the one chosen, -1 for Esc. Without:
  // leaves it drawn and returns 0 at once.
  virtual int message(const MessageBox& box) = 0;

  // Runs the dialog; returns the index of the item that closed it, -1 for Esc.
  virtual int dialog(const DialogRequest& request) = 0;

  // Snapshots the whole screen; returns a handle that restore_screen spends.
  virtual ScreenHandle save_screen() = 0;
  virtual void restore_screen(ScreenHandle screen) = 0;

  // Opens a file in the viewer or editor. Returns 1 when it was opened.
  virtual int view(const std::string& path, bool modal) = 0;
  virtual int edit(const std::string& path) = 0;
};

}  // namespace host
