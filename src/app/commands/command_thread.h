#pragma once

#include "core/screen/mouse.h"

namespace nivora {

/// The body of THREAD_CMDS: serves the keyboard during a run, and ends the run by returning.
void user_command_thread();

/// A key of the receive screen.
void receive_key(int key);

/// Notches of the mouse wheel on that screen: they tune, or with the middle button held change the step.
void receive_wheel(const WheelTurns& turns);

} // namespace nivora
