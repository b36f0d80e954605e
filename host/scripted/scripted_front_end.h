// The front end that tests drive: records every box, dialog, screen save/restore and
// viewer/editor call in order, and answers boxes and dialogs from queues the test fills.
// A box with buttons or a dialog that finds its queue empty is unexpected: it is recorded
// in unexpected() and answered with Esc (-1).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/core/front_end.h"

namespace host {

// One dialog as the plug-in showed it: its geometry, help topic and a copy of its items as
// they were when it opened.
struct DialogSnapshot {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string help_topic;
  std::vector<FarDialogItem> items;
};

class ScriptedFrontEnd : public FrontEnd {
 public:
  // What happened on the screen, in order.
  struct Event {
    enum Kind { MESSAGE, DIALOG, SAVE_SCREEN, RESTORE_SCREEN, VIEW, EDIT } kind;
    // MESSAGE / DIALOG: index into messages() / dialogs(); SAVE_SCREEN / RESTORE_SCREEN:
    // the number the screen handle carries.
    size_t index = 0;
    std::string path;  // VIEW / EDIT
    bool modal = false;  // VIEW
  };

  // Answers the next box that has buttons with `button` (-1 for Esc).
  void answer_message(int button);
  // Answers the next box that has buttons with what `answer` returns when it is shown.
  void answer_message(std::function<int(const MessageBox& box)> answer);
  // Answers the next dialog: `fill` may edit the items (tick boxes, type text) and returns
  // the index of the item that closes it (-1 for Esc).
  void answer_dialog(std::function<int(FarDialogItem* items, int count)> fill);
  // Answers the next dialog by closing it with `item`, leaving the items as they are.
  void answer_dialog(int item);

  const std::vector<MessageBox>& messages() const { return messages_; }
  const std::vector<DialogSnapshot>& dialogs() const { return dialogs_; }
  const std::vector<Event>& events() const { return events_; }
  // Boxes and dialogs that found no answer queued, answers that name no button of their
  // box, and answers still queued (never used).
  const std::vector<std::string>& unexpected() const;
  size_t pending_answers() const { return message_answers_.size() + dialog_answers_.size(); }

  // The boxes drawn on the screen now: boxes without buttons drawn since the last restore,
  // over what that restore brought back. Boxes with buttons and dialogs close before they
  // return, so they are never left on it.
  const std::vector<MessageBox>& screen() const { return screen_; }

  // Forgets what was recorded and the answers still queued. The screen and the handles
  // of saved screens stay, since the plug-in may still restore them.
  void clear();

  int message(const MessageBox& box) override;
  int dialog(const DialogRequest& request) override;
  ScreenHandle save_screen() override;
  void restore_screen(ScreenHandle screen) override;
  int view(const std::string& path, bool modal) override;
  int edit(const std::string& path) override;

 private:
  std::deque<std::function<int(const MessageBox&)>> message_answers_;
  std::deque<std::function<int(FarDialogItem*, int)>> dialog_answers_;
  std::vector<MessageBox> messages_;
  std::vector<DialogSnapshot> dialogs_;
  std::vector<Event> events_;
  std::vector<std::string> unexpected_;
  std::vector<MessageBox> screen_;
  std::vector<std::vector<MessageBox>> saved_;  // by handle - 1; spent ones emptied
  std::vector<bool> spent_;
  mutable std::vector<std::string> unexpected_report_;  // unexpected_ + unused answers
};

}  // namespace host
