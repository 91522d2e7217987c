#pragma once

namespace nivora {

/// The body of THREAD_CMDS: serves the keyboard during a run, and ends the run by returning.
void user_command_thread();

/// A key of the receive screen.
void receive_key(int key);

/// A notch of the mouse wheel on that screen: it tunes, or with the middle button held changes the step.
void receive_wheel(int direction, bool middle_held);

} // namespace nivora
