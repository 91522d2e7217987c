#pragma once

#include "dsp/fft_descriptor.h"
#include "narrowband/mixer/channel_mixer.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_sizes.h"

#include <array>
#include <utility>
#include <vector>

// The first mixer: the passband of each listened channel, from the first or second FFT into timf3.
// Channel r's part of timf3 starts at r x timf3_size.
namespace nivora {

/// The rings that the first mixer reads (one of the two transforms, through its reader there) and writes.
struct Mix1Rings {
    Fft1Ring& fft1;
    Fft1Ring::Reader fft1_reader;
    Fft2Ring& fft2;
    Fft2Ring::Reader fft2_reader;
    Timf3Ring& timf3;
};

/// The receive chain's rings, with the mixer's readers in them.
inline Mix1Rings chain_mix1_rings() {
    return {fft1, fft1.reader(FFT1_READ), fft2, fft2.reader(FFT2_MIX1), timf3};
}

/// The first mixer of one run. It owns its transform and the phases of its channels; only the thread that
/// runs the mixer calls it.
class FirstMixer {
public:
    /// For a run of `sizes` and `channels` mixer channels. Its phases start at zero.
    FirstMixer(const Mix1Sizes& sizes, int channels, int rf_channels, Mix1Rings rings);
    FirstMixer(const FirstMixer&) = delete;
    FirstMixer& operator=(const FirstMixer&) = delete;

    // Each mixes one transform of every channel and moves on the source's read position and publishes it in
    // timf3. The caller sees to it that a transform waits and that timf3 has room.
    void mix1_from_fft1();
    void mix1_from_fft1_afc();
    void mix1_from_fft2();
    void mix1_from_fft2_afc();

    /// Whether timf3 can take the points of one more transform.
    bool timf3_has_room() const;

    /// Starts a channel afresh on `bin` with its phase at zero, as the AFC does when it begins a search.
    void restart_mix1_channel(int row, int bin);

    /// The transform back to the time domain, made of the run's sizes of the mixer.
    FftDescriptor mix1;
    std::vector<float> mix1_filter_window; ///< WINDOW_RAMP of mix1.size

private:
    enum class Tuning { FIXED, AFC };

    template <class Source>
    void mix_channels(const Source& source, Tuning tuning);
    template <class Source>
    std::pair<int, int> bins_for(const Source& source, int row) const;
    void mix_fft1(Tuning tuning);
    void mix_fft2(Tuning tuning);
    void set_mix1_bin(double hz, int row);
    void follow_afc(int row);
    void clear_timf3_channel(int row);

    Mix1Rings rings_;
    int channels_;
    std::array<ChannelMixer, MAX_MIX1_CHANNELS> mixers_;
};

/// Makes the run's first mixer from the run's sizes, on the receive chain's rings, which must exist.
void init_mix1();
/// Drops the run's first mixer, once the thread that runs it has stopped.
void drop_mix1();
/// The run's first mixer, held with the other narrowband stages. For the chain's stages while the run goes.
FirstMixer& first_mixer();

/// Starts a channel of the run's mixer afresh, as the AFC does when it begins a search.
void restart_mix1_channel(int row, int bin);

/// After a change of the baseband filter or of the AFC: beyond the bins that the waterfall sums, the mixer
/// takes those that the filter passes around each channel, and the post-processing of the first FFT makes
/// ready what the mixer and the AFC read there. It may come from any thread, with or without a run.
void fit_mix1_reach();

} // namespace nivora
