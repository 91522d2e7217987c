#pragma once

namespace nivora {

/// The body of THREAD_RADR.
void radar_thread();

} // namespace nivora
