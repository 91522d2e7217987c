#include "narrowband/mixer/mix1.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "dsp/windows.h"
#include "narrowband/afc/afc.h"
#include "narrowband/afc/afc_control.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/mixer/track_limiter.h"
#include "narrowband/stages.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/afc_source.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace nivora {
namespace {

/// How fast the AFC may change its speed, for each transform, as a share of the filter's half width.
constexpr double TRACK_ACCELERATION = 0.03;

/// First-FFT bins on either side of a channel's centre bin in which its baseband filter passes a thousandth
/// or more, with the main lobe of the first FFT's window about them. A control of the mixer that the filter
/// and the AFC set, whether a run goes or not, and that outlives the run.
std::atomic<int> filter_reach{0};

/// A ring of transforms as the mixer reads it, whose positions tell a lap by themselves.
template <class Reader>
struct Look {
    Reader reader;
    int block() const { return reader.ring().index(reader.position()); }
    bool overtaken() const { return reader.ring().overtaken(reader.position()); }
    /// The next look at the block takes up the newest transform there.
    void lost() const {
        const auto last = reader.ring().begun() - 1;
        reader.move_to(last - ((last - block()) & reader.ring().mask()));
    }
    void advance() const { reader.advance(1); }
};
using Fft1Look = Look<Fft1Ring::Reader>;
using Fft2Look = Look<Fft2Ring::Reader>;

/// A ring of transforms as the mixer reads it. Its bins are `ratio` times finer than the first FFT's.
template <class Value, class Reader>
struct Source {
    using Point = Value;
    using Look = Reader;
    std::span<Value> ring;
    int ratio;
    Reader reader;
};

/// The bins that a channel centred on `bin` takes from the transform at `block` of `fft1`, the last one
/// excluded: those that the waterfall sums, as ever, and beyond them as far as the filter passes, where they
/// were made ready.
std::pair<int, int> fft1_bins_for(const Fft1Ring& fft1, int block, int bin) {
    const Fft1Bins ready = fft1_ready_bins_at(fft1, block);
    const int reach = filter_reach.load(std::memory_order_relaxed);
    return {std::max(ready.first, std::min<int>(fft1_first_bin, bin - reach)),
            std::min(ready.last, std::max<int>(fft1_last_bin, bin + reach + 1))};
}

} // namespace

FirstMixer::FirstMixer(const Mix1Sizes& sizes, int channels, int rf_channels, Mix1Rings rings)
    : mix1(make_mix1_descriptor(sizes)), mix1_filter_window(make_window_float(WINDOW_RAMP, sizes.size, 0)),
      rings_(rings), channels_(channels) {
    for (int row = 0; row < channels_; ++row)
        mixers_[row] = ChannelMixer(mix1, mix1_filter_window, rf_channels);
}

void FirstMixer::clear_timf3_channel(int row) {
    const std::span<float> ring = rings_.timf3.channel(row);
    const Timf3Ring::Position start = rings_.timf3.written();
    for (int n = 0; n < timf3_block_floats; ++n)
        ring[rings_.timf3.index(start + n)] = 0;
}

/// Another thread may be narrowing the limits just now, so a frequency outside them is no error.
void FirstMixer::set_mix1_bin(double hz, int row) {
    const bool jumped = mix1_bin[row] < 0;
    mixers_[row].tune(limit_listening_freq(hz) * afc_bins_per_hz, jumped);
    mix1_bin[row] = mixers_[row].bin();
}

void FirstMixer::follow_afc(int row) {
    const AfcTrack track = afc_track(row);
    const int block = afc_fft_read_block();
    set_mix1_bin(track.fq[block], row);
    // At full speed the track is smoothed up to what the AFC has taken in, not to what has come meanwhile.
    smooth_afc_track(track, block, chain_pace.afc_sees_taken_in ? afc_last_block : int{afc_fft_write_block()},
                     afc_fft_block_mask,
                     {TRACK_ACCELERATION * bg_filter_half_width(), wg_lowest_freq, wg_highest_freq});
}

template <class S>
std::pair<int, int> FirstMixer::bins_for(const S& source, int row) const {
    if constexpr (std::is_same_v<typename S::Look, Fft1Look>)
        return fft1_bins_for(rings_.fft1, source.reader.block(), mixers_[row].bin());
    else // the second FFT is made of the whole first one
        return {source.ratio * fft1_first_bin, source.ratio * fft1_last_bin};
}

/// Mixes the transform at the read block. Live input does not wait for the mixer, so when the narrowband
/// side has fallen a whole ring behind, the writer may be filling the very block that is being copied.
/// Such a copy is half new and half old: it is thrown away and the chain restarts from recent transforms.
template <class S>
void FirstMixer::mix_channels(const S& source, Tuning tuning) {
    const std::size_t values = std::size_t(fft1_block) * source.ratio;
    const std::span<const typename S::Point> spectrum =
        source.ring.subspan(source.reader.block() * values, values);
    std::array<bool, MAX_MIX1_CHANNELS> listened{};
    for (int row = 0; row < channels_; ++row) {
        const double hz = mix1_freq[row];
        if (hz < 0)
            continue;
        listened[row] = true;
        if (rx_mode == RX_MODE_TXTEST)
            mixers_[row].set_bin(mix1_bin[row]);
        else if (tuning == Tuning::AFC)
            follow_afc(row);
        else
            set_mix1_bin(hz, row);
        const auto [first, last] = bins_for(source, row);
        mixers_[row].load(spectrum, first, last);
    }
    if (source.reader.overtaken()) {
        source.reader.lost();
        ++listen_change_counter;
        return;
    }
    Timf3Ring& timf3 = rings_.timf3;
    for (int row = 0; row < channels_; ++row) {
        if (listened[row])
            mixers_[row].emit(as_complex(timf3.channel(row)), timf3.index(timf3.written()) / 2);
        else
            clear_timf3_channel(row);
    }
    timf3.publish(timf3_block_floats);
    source.reader.advance();
}

void FirstMixer::mix_fft1(Tuning tuning) {
    mix_channels(Source<float, Fft1Look>{rings_.fft1.fft1_float, 1, {rings_.fft1_reader}}, tuning);
}

void FirstMixer::mix_fft2(Tuning tuning) {
    Fft2Ring& fft2 = rings_.fft2;
    if (fft2_mmx)
        mix_channels(Source<std::int16_t, Fft2Look>{fft2.fft2_short, fft2_fft1_ratio, {rings_.fft2_reader}},
                     tuning);
    else
        mix_channels(Source<float, Fft2Look>{fft2.fft2_float, fft2_fft1_ratio, {rings_.fft2_reader}}, tuning);
}

void FirstMixer::mix1_from_fft1() {
    mix_fft1(Tuning::FIXED);
}

void FirstMixer::mix1_from_fft1_afc() {
    mix_fft1(Tuning::AFC);
}

void FirstMixer::mix1_from_fft2() {
    mix_fft2(Tuning::FIXED);
}

void FirstMixer::mix1_from_fft2_afc() {
    mix_fft2(Tuning::AFC);
}

bool FirstMixer::timf3_has_room() const {
    // The tail that is left for the next transform needs room, too.
    return rings_.timf3.room() > mix1.size * twice_rf_channels;
}

void FirstMixer::restart_mix1_channel(int row, int bin) {
    mixers_[row].set_bin(bin);
    mixers_[row].reset_phase();
    mix1_bin[row] = bin;
}

void init_mix1() {
    std::optional<FirstMixer>& stage = narrowband_stages().first_mixer;
    stage.reset();
    stage.emplace(run_sizes.mix1, genparm[GP_FIRST_MIXER_NO_OF_CHANNELS], ui.rx_rf_channels,
                  chain_mix1_rings());
}

void drop_mix1() {
    narrowband_stages().first_mixer.reset();
}

FirstMixer& first_mixer() {
    std::optional<FirstMixer>& stage = narrowband_stages().first_mixer;
    assert(stage);
    return *stage;
}

void restart_mix1_channel(int row, int bin) {
    first_mixer().restart_mix1_channel(row, bin);
}

void fit_mix1_reach() {
    // A tone's energy lies in the bins of the first FFT window's main lobe about it, and the centre bin
    // is up to half a bin from the channel's frequency.
    const int lobe = genparm[GP_FIRST_FFT_WINDOW] / 2 + 2;
    const double hz = baseband_filter_reach() * double{bg_hz_per_point};
    const int reach = clamp_to_int(std::ceil(hz / fft1_hz_per_bin) + lobe, 0, fft1_size);
    filter_reach.store(reach, std::memory_order_relaxed);
    set_fft1_listening_reach(std::max(reach, afc_reach_bins()));
}

} // namespace nivora
