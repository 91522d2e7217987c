#pragma once

// The Soft66 receiver, tuned through its maker's library.
namespace nivora {

/// False after the failure screen.
bool load_soft66_library();
void unload_soft66_library();

void set_soft66_frequency();
void soft66_setup();

} // namespace nivora
