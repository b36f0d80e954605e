// Ctrl+C as Esc while a plug-in burns a disc. For the life of the object the first Ctrl+C
// is held back and handed to the plug-in's Esc check as one Esc press (see
// platform/interrupt.h), so that the plug-in's own cancel path runs (the disc gets its
// clean-up commands); a second Ctrl+C ends the program as usual.
#pragma once

#include "host/scripted/prompt_policy.h"
#include "platform/interrupt.h"

namespace host {

class InterruptAsEsc {
 public:
  InterruptAsEsc();
  // Drops a Ctrl+C that the plug-in never looked for (it came while the plug-in did not
  // poll for Esc), then lets Ctrl+C through as before.
  ~InterruptAsEsc();
  InterruptAsEsc(const InterruptAsEsc&) = delete;
  InterruptAsEsc& operator=(const InterruptAsEsc&) = delete;

  // Whether Ctrl+C was pressed so far: taken by the plug-in as Esc, or still held back.
  bool interrupted() const;

  // `ask` with Ctrl+C let through while the person is asked, so that Ctrl+C at the
  // question ends the program as at any prompt. Null stays null.
  TerminalQuestion around(TerminalQuestion ask) const;

 private:
  platform::InterruptHold* hold_;
};

}  // namespace host
