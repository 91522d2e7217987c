#pragma once

namespace nivora {

/// Writes into the main waterfall how much memory the stages of the run have taken.
void show_memory_line();

} // namespace nivora
