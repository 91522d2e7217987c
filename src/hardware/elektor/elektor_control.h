#pragma once

#include "core/params/window_rect.h"
#include "hardware/elektor/elektor_unit.h"
#include "hardware/elektor/preselector.h"

namespace nivora {

inline constexpr int ELEKTOR_AUTOMATIC_INPUT = 8;

/// par_<mode>_hwd_egr.
struct ElektorRecord : WindowRect {
    int egr_mux = 1; ///< the aerial input, or ELEKTOR_AUTOMATIC_INPUT
    std::array<int, ELEKTOR_BANDS> xtal_fine{127, 127, 127, 127, 127, 127};
    std::array<int, ELEKTOR_BANDS> freq_incr_khz{20, 20, 20, 20, 20, 20};
    int was_opened = 0;
};

/// Makes the board follow `fg`, the listening frequency and the window's settings, for the length of one run.
class ElektorControl {
public:
    /// Reads the preselector curves.
    explicit ElektorControl(ElektorRecord& record);

    /// Sends the aerial input, the preselector and the oscillator. False when the board does not answer.
    bool elektor_send_frequency();
    bool send_gain();

    void follow_listening_frequency(double khz);

    /// The preselector's DAC value, if the input in use has one.
    std::optional<int> preselector() const;
    void set_preselector(int value, bool learn);

    /// Writes the curves if they have changed, but not while the input is chosen automatically.
    void write_elektor_preselector();

    int input_in_use() const { return unit_.elektor_mux_in_use(); }
    const ElektorOscillator& oscillator() const { return oscillator_; }

private:
    int table_in_use() const;
    int tuned_khz() const;
    int elektor_auto_mux() const;
    void elektor_update_preselector();

    ElektorRecord& record_;
    ElektorUnit unit_;
    ElektorOscillator oscillator_{ELEKTOR_MAX_MHZ};
    PreselectorCurves curves_;
    bool curves_changed_ = false;
    int listening_khz_ = 0;
    int elektor_presel_value_ = 0;
    std::pair<int, int> preselected_for_{-1, -1}; ///< the table and the kHz
};

} // namespace nivora
