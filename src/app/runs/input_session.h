#pragma once

#include "core/threads/slots.h"

#include <initializer_list>

// The scaffolding of a run: its input, its threads, and the operator who ends it.
namespace nivora {

using SlotList = std::initializer_list<ThreadSlot>;

/// The thread slot of the input for the coming run.
inline ThreadSlot rx_input_thread = THREAD_RXAD;

/// Stands for rx_input_thread in a list of slots.
inline constexpr ThreadSlot INPUT_SLOT = THREAD_COUNT;

/// Neither a fatal error nor a mode_result has ended the run.
bool run_can_go_on();

/// Starts slots in order. THREAD_SEND and THREAD_SERV are passed over unless the station sends.
void start_threads(SlotList slots);

/// Stops slots in order, passing over those that are not started.
void stop_threads(SlotList slots);

/// Starts the input and waits until it runs. False, with the slot free again, when it could not open.
bool start_input();

/// Waits until the operator has ended THREAD_CMDS, or stops it when a mode_result has ended the run. Once the
/// input has returned, `at_input_end` runs, once.
void await_end_of_commands(void (*at_input_end)() = nullptr);

/// One whole session: creates the receive events, starts the input and then `start_order` (which names
/// THREAD_CMDS), waits until the operator ends it and stops `stop_order`. It makes the ExtIO requests, too.
/// False when the input could not open or the program is ending.
bool run_input_session(SlotList start_order, SlotList stop_order);

} // namespace nivora
