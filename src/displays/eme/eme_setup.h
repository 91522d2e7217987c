#pragma once

namespace nivora {

enum EmeState {
    EME_NO_DATA,     ///< there is no usable own-station file
    EME_NOT_STARTED, ///< there is one, but it is not to be used until the set-up screen has been opened
    EME_READY,
};

/// Main-menu thread, between runs.
inline EmeState eme_state = EME_NO_DATA;

/// Reads the own-station file and sets `eme_state`. A damaged file gets a message and a wait for a key.
void read_own_info();

/// The screen on which the operator enters the own position. Saving also builds the call database.
void eme_setup_screen();

} // namespace nivora
