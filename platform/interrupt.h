// Ctrl+C as Esc while a plug-in works. While a hold is in place, the first Ctrl+C does not
// end the program: the plug-in's next Esc check (console_read_event, in whichever module it
// runs) takes it as one Esc press, so that its own cancel path runs. From then on Ctrl+C
// ends the program as usual.
#pragma once

#include <functional>

namespace platform {

struct InterruptHold;

// Starts holding Ctrl+C back, for the calling thread and the threads it starts meanwhile.
InterruptHold* interrupt_hold();

// Whether Ctrl+C was pressed since the hold began: taken as Esc, or still held back.
bool interrupt_pressed(const InterruptHold* hold);

// Ends the hold: a Ctrl+C still held back is dropped, and Ctrl+C acts as before the hold.
// Null is ignored.
void interrupt_release(InterruptHold* hold);

// Runs `action` with Ctrl+C ending the program as usual (a question to the person at the
// terminal, say), then holds it back again as before.
void with_interrupt_through(const std::function<void()>& action);

}  // namespace platform
