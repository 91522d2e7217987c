#pragma once

#include "hardware/qmk/qmk_parms.h"

#include <cstdint>
#include <vector>

// Which registers of which units put a frequency or a gain into effect. No port is touched here.
namespace nivora {

/// Each unit answers to one line of the data register.
enum QmkUnit : std::uint8_t {
    QMK_GAIN = 1,
    QMK_RXQE = 2,
    QMK_TXQB = 4,
    QMK_RXQD = 8,
    QMK_RXQB = 16,
    QMK_RXQC = 32,
    QMK_TXQC = 64,
    QMK_TXQD_OR_TXQE = 128,
};

const char* qmk_unit_name(int address);

struct QmkCommand {
    QmkUnit unit;
    int value;
    int bits;

    bool operator==(const QmkCommand&) const = default;
};

struct QmkTuning {
    int segment = 0;
    double lo_mhz = 0;
    double step_mhz = 0;
    int direction = 1;
    int correction_hz = 0; ///< the crystal errors of the units in the signal path
    std::vector<QmkCommand> commands;
};

/// The oscillator channel nearest to `center_mhz`.
QmkTuning qmk_rx_tuning(double center_mhz, const QmkCorrections& crystals);

struct QmkTxTuning : QmkTuning {
    double carrier_hz = 0; ///< 13 to 38 kHz from the oscillator
    double freq_mhz = 0;   ///< what goes on the air
};

QmkTxTuning qmk_tx_tuning(double freq_mhz);

/// The gain unit sits on RXQE, so only the HF segments have it.
bool qmk_segment_has_gain(int segment);

inline constexpr int QMK_GAIN_STEP_DB = 5;

/// The gain that the unit has for a request, and the command that selects such a gain.
int qmk_nearest_gain(int gain_db);
QmkCommand qmk_gain_command(int gain_db);

} // namespace nivora
