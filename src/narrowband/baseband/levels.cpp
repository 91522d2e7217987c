#include "narrowband/baseband/levels.h"

#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "narrowband/baseband/agc.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/peak_envelope.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"

#include <cstdint>

namespace nivora {
namespace {

/// A peak falls to a half in this many response times of the filter.
constexpr double PEAK_HALVING_RESPONSES = 5;

PeakEnvelope peaks;
Agc agc;

int level_parts() {
    return bg.agc_flag == AGC_TWIN ? 2 : 1;
}

/// Follows the peaks of the new samples, and revises the envelope of those before them that the new peaks
/// reach.
void follow_peaks(SampleBlock block) {
    const auto total_power = [](int index, int) { return baseband.baseb_power[index]; };
    const auto coherent_power = [](int index, int part) {
        const float value =
            part == 0 ? baseband.baseb_coherent[index].real() : baseband.baseb_coherent[index].imag();
        return value * value;
    };
    const auto polarization_power = [](int index, int part) {
        return part == 0 ? baseband.baseb_power[index] : std::norm(baseband.baseb_raw2[index]);
    };
    const auto follow = [&](auto power) {
        peaks.hold_forwards(block, power);
        peaks.look_back(block, baseband.index(baseb_settled_index), power);
    };
    if (peaks.parts == 1)
        follow(total_power);
    else if (baseb_xy_output)
        follow(polarization_power);
    else
        follow(coherent_power);
}

} // namespace

void reserve_levels(MemoryBlock& memory) {
    const std::int64_t values = std::int64_t{baseb_size} * level_parts();
    if (bg.agc_flag != AGC_OFF) {
        memory.add_memalloc(18, baseband.baseb_agc_level, values);
        memory.add_memalloc(1892, baseband.baseb_agc_history, values);
    }
    if (bg.agc_flag != AGC_OFF || morse_decoding()) {
        memory.add_memalloc(14, baseband.baseb_peak_power, values);
        memory.add_memalloc(15, baseband.baseb_agc_input, values);
    }
}

void init_agc_constants() {
    peaks = {baseband.baseb_peak_power, baseband.baseb_agc_input, level_parts(),
             halving_factor(PEAK_HALVING_RESPONSES * baseb_response_points, 1)};
    agc = Agc({baseband.baseb_agc_input, baseband.baseb_agc_history, baseband.baseb_agc_level, level_parts()},
              {bg.agc_attack, bg.agc_release, bg.agc_hang}, baseband_sampling_speed);
}

void update_levels(SampleBlock block) {
    if (baseband.baseb_agc_input.empty())
        return;
    follow_peaks(block);
    if (baseband.baseb_agc_level.empty())
        return;
    // The look-back may have revised the envelope as far back as the settled position; what lies before the
    // next one will not change again. The levels from there on are worked out afresh, from the state that the
    // last step kept there: a state carried on from the end of that step would meet the revised samples a
    // second time, later than their turn, and pull the gain about once a step.
    const std::int64_t settled = baseb_settled_index;
    const std::int64_t end = baseband.written() + block.count;
    const auto count = static_cast<int>(end - settled);
    const auto final_count = static_cast<int>(end - baseb_settling_points() - settled);
    agc.process({baseband.index(settled), count, block.mask}, final_count);
}

} // namespace nivora
