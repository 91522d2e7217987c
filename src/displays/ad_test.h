#pragma once

// SOUNDCARD TEST MODE: the raw input as a trace across the screen.
namespace nivora {

/// The body of THREAD_ADTE.
void adtest_thread();

/// Takes any key of the test screen ('+', '-', 'W', 'P', 'R' and 'C' mean something) and asks for a redraw.
void adtest_key(int key);

} // namespace nivora
