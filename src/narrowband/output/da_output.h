#pragma once

#include "core/base/ring_buffer.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/output/audio_stage.h"
#include "narrowband/output/resampler.h"
#include "streams/daout.h"

#include <array>
#include <optional>
#include <vector>

namespace nivora {

/// What the RX output is made for: the baseband as the run has set it up.
struct RxOutputSizes {
    float baseband_sampling_speed = 1; ///< Hz
    int baseb_out_pairs = 1;           ///< complex signals in baseb_out
};

/// The sizes of the baseband that the run has set up.
RxOutputSizes rx_output_sizes();

/// The output's place in the baseband, and the ring it reads there.
using BasebandOutputReader = RingReader<BasebandRing>;

/// Turns baseb_out into frames in daout: resamples the baseband to the sound card's clock, turns it by the
/// BFO and writes the frames. It lives on the RX output thread, from a start of the output to the next pause,
/// and reads the settings that may change meanwhile anew at each call.
class DaOutput {
public:
    /// Starts at the reader's place in its baseband ring, and writes `daout` from its write position on.
    DaOutput(const AudioFormat& format, const RxOutputSizes& sizes, BasebandOutputReader baseband,
             DaoutRing& daout);
    DaOutput(const DaOutput&) = delete;
    DaOutput& operator=(const DaOutput&) = delete;

    /// Makes frames until the baseband samples are used up or daout is half full.
    void make_da_output();

    /// Lengthens the output by this factor from now on.
    void correct_ratio(double factor) { da_resample_ratio *= factor; }

private:
    void follow_settings();
    /// The gains of each pair at one baseband sample.
    struct HeldGains {
        int index = -1;
        std::array<double, 2> gains{};
    };
    template <int Pairs>
    void find_gains(const BasebandRing& ring, int index, HeldGains& held) const;
    template <int Pairs, bool Wide>
    [[gnu::always_inline]] AudioPoint next_point(const BasebandRing& ring, const Resampler& resampler,
                                                 HeldGains& held) const;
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

    BasebandOutputReader baseband_;
    DaoutRing& daout_;
    AudioLayout layout_;
    AudioStage stage_;
    Resampler resampler_;
    Sidetone sidetone_;
    double da_resample_ratio; ///< frames for each baseband sample
    int pairs_;               ///< one or two
    int agc_parts_;
    double agc_target_amplitude;

    double gain_ = 0;
    bool squelch_by_sample_ = false; ///< in fast playback, from baseb_squelch_shut
    std::optional<Limiter> limiter_;
    /// The points that go through the stages together.
    static constexpr int BLOCK_POINTS = 128;
    std::array<AudioPoint, BLOCK_POINTS> points_;
    std::vector<std::int16_t> network_values_;
};

} // namespace nivora
