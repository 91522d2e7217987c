#pragma once

namespace nivora {

/// The body of THREAD_CMDS: serves the keyboard during a run, and ends the run by returning.
void user_command_thread();

/// A key of the receive screen.
void receive_key(int key);

} // namespace nivora
