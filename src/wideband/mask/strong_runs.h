#pragma once

#include "wideband/mask/bin_mask.h"

// Signals so strong that they would overload a 16-bit timf2, and how far each is attenuated.
namespace nivora {

/// Clears the mask, then gives every run of bins whose `power` exceeds `threshold` the factor that brings its
/// peak down to the threshold, with tapered flanks. The bins of `spared` keep their values.
void attenuate_strong_runs(BinMask& mask, std::span<const float> power, float threshold, MaskRange usable,
                           MaskRange spared);

/// When the signal listened to leaves the weak path.
struct ListeningRule {
    bool always_strong = false;   ///< even if there is no signal at all
    bool never_attenuate = false; ///< a signal is marked, however strong or weak
    float headroom = 0;           ///< a signal stays weak while its factor is above 1 / headroom
};

/// Gives all bins of `region` one value, so that the signal listened to is never torn between the two paths.
void unify_listening_region(BinMask& mask, MaskRange region, const ListeningRule& rule);

/// The gain that makes up for the energy taken off the weak path; 0 when that is more than half.
/// `total_energy` is the sum of the squares of `desired`.
float weak_path_gain(const BinMask& mask, MaskRange bins, std::span<const float> desired, float total_energy);
/// The same where no response is known, so that all of `bins` count alike.
float weak_path_gain(const BinMask& mask, MaskRange bins);

} // namespace nivora
