#pragma once

#include "narrowband/morse/element_list.h"

namespace nivora {

/// Replaces every run of dots and dashes that is known without a gap, from one separator to the next, by its
/// character. A word separator between two characters becomes a blank. Returns the characters made.
int cw_make_characters(ElementList& list);

} // namespace nivora
