#include "hardware/qmk/qmk_units.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// The unit nearest the antenna. Each converts down to the band of the next: E or D, then C, B and A.
enum class FirstUnit { NONE, A, B, C, D, E };

struct Segment {
    double step; ///< MHz, like the next two
    double base;
    double top;
    int direction;
    FirstUnit first_unit;
    int hf_band = 0; ///< which input of unit E
};

constexpr std::array<Segment, 10> qmk_segments{{
    {0, 0, 0, +1, FirstUnit::NONE},
    {0.025, 1.675, 2.15, -1, FirstUnit::E, 0},
    {0.025, 2.5, 2.5, +1, FirstUnit::A},
    {0.025, 3.475, 3.95, -1, FirstUnit::E, 1},
    {0.025, 6.975, 7.45, -1, FirstUnit::E, 2},
    {0.025, 9.975, 10.45, -1, FirstUnit::E, 3},
    {0.025, 10.675, 10.75, -1, FirstUnit::B},
    {0.025, 13.975, 14.45, -1, FirstUnit::E, 4},
    {0.025, 69.975, 70.45, -1, FirstUnit::C},
    {0.025, 143.975, 145.95, -1, FirstUnit::D},
}};

struct UnitChain {
    QmkUnit b, c, d, e;
};

constexpr UnitChain RX_UNITS{QMK_RXQB, QMK_RXQC, QMK_RXQD, QMK_RXQE};
constexpr UnitChain TX_UNITS{QMK_TXQB, QMK_TXQC, QMK_TXQD_OR_TXQE, QMK_TXQD_OR_TXQE};

constexpr QmkCorrections TX_CRYSTALS{
    .b = {25, -70, -45, -30}, .c = {250, 700, 700, 500, 600}, .d = {2200, 1300, 1300, 700}};

constexpr int CHANNELS_OF_B = 4;
constexpr int CHANNELS_OF_C = 20;

// The TX carrier keeps clear of the oscillator leakage and of the edge of the audio band.
constexpr double MIN_CARRIER_HZ = 13000;
constexpr double MAX_CARRIER_HZ = 38000;

constexpr int MIN_GAIN_DB = -15;
constexpr int MAX_GAIN_DB = 10;

/// The segment that covers `mhz`, or the nearer one of the two around it. A segment reaches `above_base`
/// further down than its base, and stops `below_top` short of its top.
int find_segment(double mhz, double below_top, double above_base) {
    int row = 0;
    while (row + 1 < std::ssize(qmk_segments) && qmk_segments[row].top < mhz + below_top)
        ++row;
    if (row > 0 && mhz + above_base < qmk_segments[row].base) {
        const auto midpoint = static_cast<float>((qmk_segments[row - 1].top + qmk_segments[row].base) / 2);
        if (mhz < midpoint)
            --row;
    }
    return row;
}

/// The channel at or below `mhz`, within the segment.
int channel_below(const Segment& segment, double mhz) {
    if (segment.step == 0)
        return 0;
    const int last = saturate_round((segment.top - segment.base) / segment.step);
    return clamp_to_int((mhz - segment.base) / segment.step, 0, last);
}

QmkTuning select_channel(int row, int channel, const UnitChain& units, const QmkCorrections& crystals) {
    const Segment& segment = qmk_segments[row];
    QmkTuning tuning{row, segment.base + channel * segment.step, segment.step, segment.direction};

    // A register has one bit for each crystal, the first crystal in its highest bit.
    const auto select = [&tuning](QmkUnit unit, const auto& unit_crystals, int index) {
        const int bits = static_cast<int>(unit_crystals.size());
        tuning.commands.push_back({unit, 1 << (bits - 1 - index), bits});
        tuning.correction_hz += unit_crystals[index];
    };
    if (segment.first_unit == FirstUnit::E)
        select(units.e, crystals.e, segment.hf_band);
    if (segment.first_unit == FirstUnit::D)
        select(units.d, crystals.d, channel / CHANNELS_OF_C);
    if (segment.first_unit >= FirstUnit::C)
        select(units.c, crystals.c, channel % CHANNELS_OF_C / CHANNELS_OF_B);
    if (segment.first_unit >= FirstUnit::B)
        select(units.b, crystals.b, channel % CHANNELS_OF_B);
    if (segment.first_unit >= FirstUnit::A)
        tuning.correction_hz += crystals.a;
    return tuning;
}

} // namespace

const char* qmk_unit_name(int address) {
    switch (address) {
    case QMK_GAIN: return "Gain(RXQE)";
    case QMK_RXQE: return "RXQE";
    case QMK_TXQB: return "TXQB";
    case QMK_RXQD: return "RXQD";
    case QMK_RXQB: return "RXQB";
    case QMK_RXQC: return "RXQC";
    case QMK_TXQC: return "TXQC";
    case QMK_TXQD_OR_TXQE: return "TXQD or TXQE";
    default: return "Undef";
    }
}

QmkTuning qmk_rx_tuning(double center_mhz, const QmkCorrections& crystals) {
    const int row = find_segment(center_mhz, 0, 0);
    const Segment& segment = qmk_segments[row];
    return select_channel(row, channel_below(segment, center_mhz + segment.step / 2), RX_UNITS, crystals);
}

QmkTxTuning qmk_tx_tuning(double freq_mhz) {
    const int row = find_segment(freq_mhz, 1e-6 * MIN_CARRIER_HZ, 1e-6 * MAX_CARRIER_HZ);
    const Segment& segment = qmk_segments[row];
    const int channel = channel_below(segment, freq_mhz - segment.step / 2);
    QmkTxTuning tuning{select_channel(row, channel, TX_UNITS, TX_CRYSTALS)};
    const double wanted_hz = 1e6 * (tuning.lo_mhz - freq_mhz) * tuning.direction;
    tuning.carrier_hz = std::clamp(wanted_hz, MIN_CARRIER_HZ, MAX_CARRIER_HZ);
    tuning.freq_mhz = tuning.lo_mhz - 1e-6 * tuning.carrier_hz * tuning.direction;
    return tuning;
}

bool qmk_segment_has_gain(int segment) {
    return qmk_segments[segment].first_unit == FirstUnit::E;
}

int qmk_nearest_gain(int gain_db) {
    return std::clamp(gain_db / QMK_GAIN_STEP_DB * QMK_GAIN_STEP_DB, MIN_GAIN_DB, MAX_GAIN_DB);
}

QmkCommand qmk_gain_command(int gain_db) {
    constexpr std::array codes{6, 14, 3, 11, 5, 13};
    return {QMK_GAIN, codes[(qmk_nearest_gain(gain_db) - MIN_GAIN_DB) / QMK_GAIN_STEP_DB], 4};
}

} // namespace nivora
