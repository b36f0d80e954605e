// The program's standard streams as terminals: whether one is, how wide it is, and asking
// the person at the terminal a question apart from the streams (which may be redirected).
#pragma once

#include <optional>
#include <string>

namespace platform {

enum StandardStream : int { STANDARD_INPUT = 0, STANDARD_OUTPUT = 1, STANDARD_ERROR = 2 };

// Whether the standard stream is a terminal (a console window on Windows).
bool stream_is_terminal(StandardStream stream);

// The width in character cells of the terminal on the standard stream; 0 when it is none.
int terminal_width(StandardStream stream);

// Lets the terminal on the standard stream act on the usual control sequences (such as
// ESC [ K, erase to the end of the line), which a console window may show as text unless
// asked. False when it cannot.
bool enable_terminal_sequences(StandardStream stream);

// Whether the process has a terminal of its own to ask questions on (the controlling
// terminal, or the console window), whatever its standard streams are.
bool terminal_available();

// Writes `context` (unless standard error shows on that terminal already) and `prompt` to
// the process's terminal and reads one line from it, without its end. No value when there
// is no terminal, or its input ended before any text.
std::optional<std::string> terminal_ask(const std::string& context, const std::string& prompt);

}  // namespace platform
