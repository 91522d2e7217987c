#pragma once

#include "narrowband/output/audio_stage.h"
#include "narrowband/output/resampler.h"

#include <array>
#include <optional>
#include <vector>

namespace nivora {

/// Turns baseb_out into frames in daout. It lives on the RX output thread, from a start of the
/// output to the next pause, and reads whatever may change meanwhile anew at each call.
class DaOutput {
public:
    /// Starts at the output's place in the baseband.
    explicit DaOutput(const AudioFormat& format);

    /// Makes frames until the baseband samples are used up or daout is half full.
    void make_da_output();

    /// Lengthens the output by this factor from now on.
    void correct_ratio(double factor) { da_resample_ratio_ *= factor; }

private:
    void follow_settings();
    /// The gains of each pair at one baseband sample.
    struct HeldGains {
        int index = -1;
        std::array<double, 2> gains{};
    };
    template <int Pairs>
    void find_gains(int index, HeldGains& held) const;
    template <int Pairs, bool Wide>
    [[gnu::always_inline]] AudioPoint next_point(const Resampler& resampler, HeldGains& held) const;
    /// A block's points, up to `most`, while the key stays as it was and the baseband has samples enough.
    struct PointRun {
        int most;
        bool key_down;
        int baseband_end;
        int min_new_samples;
        double step;
    };
    struct PointsMade {
        int count = 0;
        bool starved = false; ///< the baseband ran out before the block was full
    };
    template <bool Wide>
    PointsMade make_points(const PointRun& run);
    PointsMade make_points_narrow(const PointRun& run);
    PointsMade make_points_wide(const PointRun& run);
    void send_to_network(const AudioPoint& point);

    AudioLayout layout_;
    AudioStage stage_;
    Resampler resampler_;
    Sidetone sidetone_;
    double da_resample_ratio_; ///< frames for each baseband sample
    int pairs_;                ///< one or two
    int agc_parts_;
    double agc_target_amplitude_;

    double gain_ = 0;
    bool squelch_by_sample_ = false; ///< in fast playback, from baseb_squelch_shut
    std::optional<Limiter> limiter_;
    /// The points that go through the stages together.
    static constexpr int BLOCK_POINTS = 128;
    std::array<AudioPoint, BLOCK_POINTS> points_;
    std::vector<std::int16_t> network_values_;
};

} // namespace nivora
