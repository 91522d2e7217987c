#pragma once

#include <initializer_list>

// The scaffolding of a run that has an input, a few threads and the keyboard, but no supervisor.
namespace nivora {

/// The thread slot of the input for the coming run.
inline int rx_input_thread = 0;

/// Stands for rx_input_thread in a list of slots.
inline constexpr int INPUT_SLOT = -1;

/// Neither a fatal error nor a mode_result has ended the run.
bool run_can_go_on();

/// Starts slots in order. THREAD_SEND and THREAD_SERV are passed over unless the station sends.
void start_threads(std::initializer_list<int> slots);

/// Stops slots in order, passing over those that are not started.
void stop_threads(std::initializer_list<int> slots);

/// Starts the input and waits until it runs. False, with the slot idle again, when it could not open.
bool start_input();

/// One whole session: creates the receive events, starts the input and then `start_order` (which names
/// THREAD_CMDS), waits until the operator ends it, stops `stop_order` and closes the events.
/// False when the input could not open or the program is ending.
bool run_input_session(std::initializer_list<int> start_order, std::initializer_list<int> stop_order);

} // namespace nivora
