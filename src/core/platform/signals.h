#pragma once

namespace nivora {

/// From now on an interrupt, a termination request or a hang-up calls `handler`, on a thread of its own,
/// and neither a closed pipe nor a file-size limit ends the process. Call it before other threads exist.
void catch_stop_signals(void (*handler)());

} // namespace nivora
