// Ctrl+C as Esc while a plug-in burns a disc. For the life of the object SIGINT is held
// back (blocked in this thread, and so in every thread the plug-in starts meanwhile); the
// console layer hands a held-back Ctrl+C to the plug-in's Esc check as one Esc press, and
// lets SIGINT through again, so that the plug-in's own cancel path runs (the disc gets its
// clean-up commands) and a second Ctrl+C ends the program as usual.
#pragma once

#include <signal.h>

#include "host/prompt_policy.h"

namespace host {

class InterruptAsEsc {
 public:
  InterruptAsEsc();
  // Takes a Ctrl+C that the plug-in never looked for (it came while the plug-in did not
  // poll for Esc), then lets SIGINT through as before.
  ~InterruptAsEsc();
  InterruptAsEsc(const InterruptAsEsc&) = delete;
  InterruptAsEsc& operator=(const InterruptAsEsc&) = delete;

  // Whether Ctrl+C was pressed so far: taken by the plug-in as Esc, or still held back.
  bool interrupted() const;

  // `ask` with SIGINT let through while the person is asked, so that Ctrl+C at the
  // question ends the program as at any prompt. Null stays null.
  TerminalQuestion around(TerminalQuestion ask) const;

 private:
  sigset_t previous_{};
};

}  // namespace host
