#pragma once

// Included ahead of Highway by every file of vector kernels. The kernels keep vectors in arrays, which needs
// a width known to the compiler; processors with scalable vectors run the NEON code.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)

#include <hwy/targets.h>
