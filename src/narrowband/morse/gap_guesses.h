#pragma once

#include "narrowband/morse/element_list.h"
#include "narrowband/morse/waveforms.h"

// Dashes can be found on their own. What lies between them is guessed, from the few things that fit there.
namespace nivora {

enum class Neighbours { DASHES, DASHES_AND_DOTS };

/// Fills the gaps of two and four dot lengths between such neighbours. Returns the dashes inserted.
int cw_short_region_guesses(ElementList& list, const Waveforms& waveforms, Neighbours neighbours);

/// Fills gaps of 6 and 8 dot lengths, and the ends of those up to 14, where the character before the gap has
/// a known beginning and the one after it a known end. Returns the elements inserted.
int cw_character_guesses(ElementList& list, const Waveforms& waveforms);

} // namespace nivora
