#pragma once

namespace nivora {

/// The body of THREAD_SCRE: serves the redraw requests and keeps the timed read-outs current.
void screen_update_thread();

/// Makes the rates box due at once, as when it has just been switched on. Any thread.
void request_rates_now();

} // namespace nivora
