/*
 * Ties a platform interrupt hold to an object's lifetime, and wraps a question so that interrupts
 * pass through only while it is asked.
 */
#include "host/scripted/interrupt_as_esc.h"

namespace host {

InterruptAsEsc::InterruptAsEsc() : hold_(platform::interrupt_hold()) {}

InterruptAsEsc::~InterruptAsEsc() { platform::interrupt_release(hold_); }

bool InterruptAsEsc::interrupted() const { return platform::interrupt_pressed(hold_); }

TerminalQuestion InterruptAsEsc::around(TerminalQuestion ask) const {
  if (!ask) return nullptr;
  // Captures a copy of `ask` and not this object, so the result may outlive it.
  return [ask](const std::string& context, const std::string& prompt) {
    std::optional<std::string> line;
    platform::with_interrupt_through([&] { line = ask(context, prompt); });
    return line;
  };
}

}  // namespace host
