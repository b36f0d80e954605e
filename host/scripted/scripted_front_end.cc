/*
 * Plays the user from two queues, one for boxes with buttons and one for dialogs, each used in the
 * order it was filled. What the plug-in shows is recorded as events, which point by index into the
 * stored boxes and dialogs. A mismatch does not stop the run: it is noted as text, and
 * unexpected() adds the answers left over, so it is best read at the end.
 */
#include "host/scripted/scripted_front_end.h"

#include <cstdint>
#include <cstring>

namespace host {

void ScriptedFrontEnd::answer_message(int button) {
  message_answers_.push_back([button](const MessageBox&) { return button; });
}

void ScriptedFrontEnd::answer_message(std::function<int(const MessageBox& box)> answer) {
  message_answers_.push_back(std::move(answer));
}

void ScriptedFrontEnd::answer_dialog(std::function<int(FarDialogItem* items, int count)> fill) {
  dialog_answers_.push_back(std::move(fill));
}

void ScriptedFrontEnd::answer_dialog(int item) {
  dialog_answers_.push_back([item](FarDialogItem*, int) { return item; });
}

// Rebuilt on each call, so leftover answers are not reported twice; the next call overwrites what
// an earlier returned reference shows.
const std::vector<std::string>& ScriptedFrontEnd::unexpected() const {
  unexpected_report_ = unexpected_;
  if (!message_answers_.empty()) {
    unexpected_report_.push_back(std::to_string(message_answers_.size()) +
                                 " message answer(s) never used");
  }
  if (!dialog_answers_.empty()) {
    unexpected_report_.push_back(std::to_string(dialog_answers_.size()) +
                                 " dialog answer(s) never used");
  }
  return unexpected_report_;
}

// The screen and its saved copies stay, so a handle given out earlier can still be restored and
// numbering goes on from there.
void ScriptedFrontEnd::clear() {
  message_answers_.clear();
  dialog_answers_.clear();
  messages_.clear();
  dialogs_.clear();
  events_.clear();
  unexpected_.clear();
}

int ScriptedFrontEnd::message(const MessageBox& box) {
  events_.push_back({Event::MESSAGE, messages_.size(), {}, false});
  messages_.push_back(box);
  const std::string title = box.lines.empty() ? std::string() : box.title();
  // A box without buttons uses up no answer and stays on the recorded screen; one with buttons is
  // never added to it.
  if (box.button_count == 0) {
    screen_.push_back(box);
    return 0;
  }
  if (message_answers_.empty()) {
    unexpected_.push_back("box \"" + title + "\" found no answer queued");
    return -1;
  }
  // Taken off the queue before it is called, so an answer that queues more answers or brings up
  // another box does not meet itself again.
  const std::function<int(const MessageBox&)> answer_of = std::move(message_answers_.front());
  message_answers_.pop_front();
  const int answer = answer_of(box);
  // With 3 buttons, -1 (Esc) to 2 pass; 3 is noted and becomes Esc.
  if (answer < -1 || answer >= box.button_count) {
    unexpected_.push_back("answer " + std::to_string(answer) + " names no button of box \"" +
                          title + "\" (" + std::to_string(box.button_count) + " buttons)");
    return -1;
  }
  return answer;
}

int ScriptedFrontEnd::dialog(const DialogRequest& request) {
  DialogSnapshot snapshot;
  snapshot.x1 = request.x1;
  snapshot.y1 = request.y1;
  snapshot.x2 = request.x2;
  snapshot.y2 = request.y2;
  snapshot.help_topic = request.help_topic;
  // Copied before the answer runs, so the snapshot holds the items as the plug-in set them,
  // without what the answer fills in.
  if (request.items != nullptr && request.item_count > 0) {
    snapshot.items.assign(request.items, request.items + request.item_count);
  }
  events_.push_back({Event::DIALOG, dialogs_.size(), {}, false});
  dialogs_.push_back(std::move(snapshot));
  if (dialog_answers_.empty()) {
    std::string title;
    if (request.items != nullptr && request.item_count > 0) {
      const FarDialogItem& first = request.items[0];
      title.assign(first.Data, strnlen(first.Data, sizeof first.Data));
    }
    unexpected_.push_back("dialog \"" + title + "\" found no answer queued");
    return -1;
  }
  auto fill = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return fill(request.items, request.item_count);
}

// Handles count from 1, which leaves 0 to mean no screen. Saved copies are never removed, so a
// number is not given out twice.
ScreenHandle ScriptedFrontEnd::save_screen() {
  saved_.push_back(screen_);
  spent_.push_back(false);
  const size_t number = saved_.size();
  events_.push_back({Event::SAVE_SCREEN, number, {}, false});
  return reinterpret_cast<ScreenHandle>(static_cast<uintptr_t>(number));
}

void ScriptedFrontEnd::restore_screen(ScreenHandle screen) {
  const size_t number = static_cast<size_t>(reinterpret_cast<uintptr_t>(screen));
  events_.push_back({Event::RESTORE_SCREEN, number, {}, false});
  // Zero is tested first because `number - 1` would wrap around. Each handle restores once; a
  // second try is noted and leaves the screen unchanged.
  if (number == 0 || number > saved_.size() || spent_[number - 1]) {
    unexpected_.push_back("restore of screen handle " + std::to_string(number) +
                          ", which is unknown or already restored");
    return;
  }
  screen_ = std::move(saved_[number - 1]);
  saved_[number - 1].clear();
  spent_[number - 1] = true;
}

// Nothing is opened: the call is recorded and 1 returned.
int ScriptedFrontEnd::view(const std::string& path, bool modal) {
  events_.push_back({Event::VIEW, 0, path, modal});
  return 1;
}

int ScriptedFrontEnd::edit(const std::string& path) {
  events_.push_back({Event::EDIT, 0, path, false});
  return 1;
}

}  // namespace host
