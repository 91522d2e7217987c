#pragma once

#include "core/base/hook.h"
#include "core/platform/wave_device.h"

// The receiver's input from one or two sound cards.
namespace nivora {

/// Two cards are stored in ui.rx_ad_device_no as first + SECOND_CARD_FACTOR x (second + 1).
inline constexpr int SECOND_CARD_FACTOR = 256;

/// The one or two wave devices that ui.rx_ad_device_no names.
std::vector<int> rx_card_numbers();

/// The card's period for the input blocks in snd[RXAD], in frames; 0 for the device's own choice.
/// Each period costs the sound system and every thread down the chain a wake-up, so where no one wants the
/// blocks one by one the card hands over as many as fit in the longest block that "Min DMA rate" allows,
/// while its queue keeps at least four periods. With the transmitter or the network the period stays one
/// block, for their quick turn-around and even flow.
int rxad_period_frames(int rate);

/// What a card that cannot serve does: stop the program, end the run with the reason on the main menu
/// (`end_run_for`), or only give its error to the caller.
enum class OnFailure { FATAL, END_RUN, TELL_CALLER };

/// Opens the input with the block sizes in snd[RXAD]. A PortAudio failure is left in rxad_open_error, and
/// ends the run only with END_RUN.
WaveError open_rxad(OnFailure on_failure = OnFailure::FATAL);
void close_rxad();

/// Lets the open input deliver blocks from now on.
bool start_rxad(OnFailure on_failure = OnFailure::FATAL);

/// Waits a moment for the block where timf1's writer stands; true when it is there.
bool await_rxad_block();

/// Whether THREAD_HWAR is to run beside the input thread.
inline Hook<bool()> hardware_needs_polling;

/// The body of THREAD_RXAD.
void rxad_sound_thread();

} // namespace nivora
