#pragma once

// The second stage of TX TEST: envelope and frequency of the received signal against time.
namespace nivora {

/// The body of THREAD_POWT.
void timf2_oscill_thread();

/// Any key of this stage, on the command thread. It also rewrites the texts, and the picture while paused.
void timf2_oscill_key(int key);

} // namespace nivora
