// The console's front end: the plug-in's message boxes, progress boxes and dialogs drawn on
// the full screen and answered by the person at it, SaveScreen / RestoreScreen as copies
// of the screen's cells, the viewer for files and the help viewer for the help topics that
// boxes and dialogs name (F1).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "host/core/front_end.h"
#include "host/core/help_file.h"

namespace host::console {

class ConsoleFrontEnd : public FrontEnd {
 public:
  ConsoleFrontEnd();
  ~ConsoleFrontEnd() override;

  // The help file F1 reads (the loaded plug-in's); null: none.
  void set_help(const HelpFile* help) { help_ = help; }
  const HelpFile* help() const { return help_; }

  int message(const MessageBox& box) override;
  int dialog(const DialogRequest& request) override;
  ScreenHandle save_screen() override;
  void restore_screen(ScreenHandle screen) override;
  int view(const std::string& path, bool modal) override;
  int edit(const std::string& path) override;

  // Shows help topic `topic` (the contents when empty or unknown) until Esc.
  void show_help(const std::string& topic);

 private:
  // Draws the box and, when it has buttons, answers it.
  int draw_message(const MessageBox& box);

  const HelpFile* help_ = nullptr;
  MessageBox last_progress_;  // the last box without buttons drawn, and when
  std::chrono::steady_clock::time_point last_progress_time_;
  struct Saved;
  std::map<ScreenHandle, std::unique_ptr<Saved>> saved_;
  int next_handle_ = 1;
};

}  // namespace host::console
