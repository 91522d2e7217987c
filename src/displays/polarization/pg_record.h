#pragma once

#include "core/params/pg.h"
#include "displays/polarization/pol_weights.h"

// The records `pg` and `pol`, and the file of the first.
namespace nivora {

/// Reads par_<mode>_pg into `pg`. Without a valid file it takes the defaults and gives false.
bool read_pg();
void save_pg();

PolWeights weights_of(const PolarizationRecord& record);
void set_weights(PolarizationRecord& record, const PolWeights& weights);

} // namespace nivora
