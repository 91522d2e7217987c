#pragma once

#include "core/base/shared.h"

#include <vector>

// Spur removal, as the keys and the displays see it.
namespace nivora {

/// Requests, from any thread: capture the spur under the mouse; forget all spurs.
inline Shared<int> spur_capture_counter;
inline Shared<int> spur_clear_counter;

inline Shared<int> no_of_spurs;

/// The bin in the middle of each spur, in the second FFT if that is enabled. From any thread.
std::vector<int> spur_centre_bins();

/// The bins to search, in the second FFT if that is enabled: those the waterfall shows. From any thread.
void set_spur_search_range(int first_bin, int last_bin);

} // namespace nivora
