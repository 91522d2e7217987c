/*
 * Tabulates, by direct summation over a short window, how a carrier spreads over eight
 * neighbouring bins, and reads from that table the part that a spur's window covers. The
 * constructor computes all rows once; `shape` then only selects, shifts and signs one.
 */
#include "narrowband/spurs/spur_shape.h"

#include "core/base/saturate.h"
#include "dsp/complex.h"
#include "dsp/windows.h"

#include <cmath>
#include <numbers>

namespace nivora {
namespace {

constexpr int MODEL_SIZE = 256; // points of the transform that stands in for the real one

SpurShapeTable::Row response_to(double carrier_bin, const std::vector<float>& window) {
    std::array<ComplexDouble, std::tuple_size_v<SpurShapeTable::Row>> bins;
    ComplexDouble reference;
    for (int bin = 0; bin < std::ssize(bins); ++bin) {
        const ComplexDouble turn = std::polar(1.0, 2 * std::numbers::pi * (bin - carrier_bin) / MODEL_SIZE);
        ComplexDouble phasor = 1;
        for (const double weight : window) {
            bins[bin] += weight * phasor;
            phasor *= turn;
        }
        // Neighbouring bins are nearly opposite in phase, so every second one is turned round
        // before adding, or they would cancel. The weight by power lets the strong bins set the
        // common phase.
        reference += (bin % 2 == 0 ? 1 : -1) * std::norm(bins[bin]) * bins[bin];
    }

    SpurShapeTable::Row row;
    double energy = 0;
    for (int bin = 0; bin < std::ssize(bins); ++bin) {
        row[bin] = static_cast<float>((bins[bin] * std::conj(reference)).real() / std::abs(reference));
        energy += row[bin] * row[bin];
    }
    for (float& value : row)
        value /= static_cast<float>(std::sqrt(energy));
    return row;
}

} // namespace

SpurShapeTable::SpurShapeTable(int window_power) {
    const std::vector<float> window = make_window_float(WINDOW_FULL, MODEL_SIZE, window_power);
    for (int step = 0; step < STEPS_PER_BIN; ++step)
        rows_.push_back(response_to(CENTRE + 1.0 * step / STEPS_PER_BIN, window));
}

int SpurShapeTable::position_of(double bins) {
    return clamp_to_int(bins * STEPS_PER_BIN, 0, std::numeric_limits<int>::max());
}

SpurShapeTable::Shape SpurShapeTable::shape(int position, int first_bin) const {
    const Row& values = rows_[position % STEPS_PER_BIN];
    // Position 25728 is bin 100.5: row 128, starting at bin 97. That start is odd, so the row is
    // negated, which ties the sign to the bin number. With a `first_bin` of 99 the last element
    // would need entry 8, and stays 0.
    const int row_start = position / STEPS_PER_BIN - CENTRE;
    const float sign = row_start % 2 == 0 ? 1 : -1;
    Shape shape{};
    for (int n = 0; n < SPUR_BINS; ++n)
        if (const int entry = first_bin + n - row_start; entry >= 0 && entry < std::ssize(values))
            shape[n] = sign * values[entry];
    return shape;
}

} // namespace nivora
