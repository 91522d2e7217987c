#pragma once

// Starting and stopping the two recorders from the receive screen. Keyboard command thread.
namespace nivora {

void raw_record_toggle();
void wav_record_toggle(bool squelch_only);

} // namespace nivora
