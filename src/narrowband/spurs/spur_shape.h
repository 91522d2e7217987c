#pragma once

#include <array>
#include <vector>

namespace nivora {

/// A spur is measured and subtracted in a window of this many bins.
inline constexpr int SPUR_BINS = 7;

/// What the FFT window makes of one carrier, for every 256th of a bin.
class SpurShapeTable {
public:
    static constexpr int STEPS_PER_BIN = 256;
    static constexpr int CENTRE = 3; ///< the entry of a row that lies at or just below the carrier

    /// Real, of unit energy, and alternating in sign.
    using Row = std::array<float, 8>;
    using Shape = std::array<float, SPUR_BINS>;

    explicit SpurShapeTable(int window_power);

    const Row& row(int step) const { return rows_[step]; }

    /// A frequency in bins, in steps of the table.
    static int position_of(double bins);

    /// The response of the bins from `first_bin` on to a carrier at `position`. Its sign follows the bin
    /// number, so that the carrier's phase runs on when it crosses from one bin into the next.
    Shape shape(int position, int first_bin) const;

private:
    std::vector<Row> rows_;
};

} // namespace nivora
