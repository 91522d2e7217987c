#include "narrowband/fft3/running_spectrum.h"

#include <gtest/gtest.h>

#include <vector>

namespace nivora {
namespace {

// A strong value that has left the sum leaves rounding errors behind in the running additions; the sums
// afresh take them out.
TEST(RunningSpectrum, SumsTheLastSpectraAndLosesWhatAStrongOneLeftBehind) {
    constexpr int SIZE = 37;
    constexpr int HELD = 5;
    std::vector<float> history(SIZE * HELD), sum(SIZE);
    RunningSpectrum average(history, sum, 0);
    const auto spectrum = [](int step) {
        std::vector<float> values(SIZE);
        for (int n = 0; n < SIZE; ++n)
            values[n] = step == 3 ? 1e7F : 0.1F * static_cast<float>(1 + (n * 7 + step * 3) % 11);
        return values;
    };
    for (int step = 0; step < 3 * HELD + SIZE; ++step)
        average.add(spectrum(step));
    for (int n = 0; n < SIZE; ++n) {
        float fresh = 0;
        for (int entry = 0; entry < HELD; ++entry)
            fresh += history[entry * SIZE + n];
        ASSERT_NEAR(sum[n], fresh, 1e-6F * fresh) << n;
    }
}

} // namespace
} // namespace nivora
