#pragma once

#include <vector>

namespace nivora {

/// Turns a key into the amplitude of the carrier. The edges are error functions, whose spectrum falls off
/// like a Gaussian. The key counts only while the envelope is at rest, so a started edge always runs to its
/// end.
class KeyingEnvelope {
public:
    struct Sample {
        float amplitude; ///< 0 to 1
        bool pilot;      ///< it begins before the carrier, for relays that it works, and ends with it
    };

    /// Builds the table and rests at key up. False, and nothing changed, when the edge would be too long.
    [[nodiscard]] bool make_cw_rise_table(int sampling_speed, int rise_microseconds, int pilot_microseconds);

    Sample next(bool key_down);

    bool silent() const { return cw_rise_index_ == 0; }
    int rise_microseconds() const { return cw_rise_time_made_; }
    void reset() { cw_rise_index_ = 0; }

private:
    std::vector<float> cw_rise_table_{0, 0};
    int cw_rise_index_ = 0;
    int cw_rise_time_made_ = 0;
    bool cw_key_state_ = false;
};

} // namespace nivora
