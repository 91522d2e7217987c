#pragma once

#include "dsp/complex.h"
#include "dsp/vector/aligned_vector.h"

#include <vector>

namespace nivora {

/// The tables of the vector transform. It sees its points as a matrix with one vector to a row, and
///   1. transforms down the columns, all lanes alike, so that each twiddle is one number;
///   2. turns each element by the twiddle of its row and column;
///   3. transforms along the rows, a square of them at a time, transposed so that the lanes are alike again.
/// Step 1 works in place and leaves the rows in digit-reversed order. That costs nothing, since step 3
/// fetches whole vectors wherever they lie.
struct FftSchedule {
    /// One step of the decimation in frequency: splits `rows` rows into `radix` transforms.
    struct Pass {
        int rows;
        int radix;
        std::vector<Complex> twiddles; ///< radix - 1 for each butterfly
    };

    FftSchedule(int size, int lanes);

    int rows;
    std::vector<Pass> passes;
    std::vector<int> row_place;        ///< where the passes leave each row
    AlignedVector<float> row_twiddles; ///< for each row a vector of real parts and one of imaginary parts
    /// The same in two factors, a table that stays in the nearest cache: one for each `lanes` rows, and one
    /// for each row within them.
    AlignedVector<float> group_twiddles;
    AlignedVector<float> step_twiddles;
};

} // namespace nivora
