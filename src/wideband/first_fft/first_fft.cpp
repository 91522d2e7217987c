/*
 * Makes the transforms of the first FFT from the timf1 ring. init_first_fft builds the workers,
 * and each run_fft1 call hands one of them an input position and the first of its output blocks.
 * The worker transforms channel after channel, brings the result to the bin order and scale of the
 * chosen version, corrects it and notes the unused edge. Workers share no scratch memory, so they
 * can run side by side as long as their output blocks differ.
 */
#include "wideband/first_fft/first_fft.h"

#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "dsp/windows.h"
#include "streams/timf1.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/bin_corrections.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/segment_transform.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/fft_versions.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>

// Every version runs on the same engine. What sets them apart is kept, since levels, delays and stored
// corrections depend on it: where a call's input begins, and the scale and phase of the real-input versions.
namespace nivora {
namespace {

bool split_radix() {
    return fft1_version().family == FftFamily::SPLIT_RADIX;
}

RingFormat input_format() {
    // The sample shift is passed on for single-channel I/Q with one transform per call; in other
    // modes it counts as 0.
    const bool follows_shift = fft1mode() == FFT1MODE_IQ_1CH && fft1_transforms_per_call == 1;
    return {.rx_rf_channels = ui.rx_rf_channels,
            .iq = (ui.rx_input_mode & IQ_DATA) != 0,
            .dword = (ui.rx_input_mode & DWORD_INPUT) != 0,
            .sample_shift = follows_shift ? ui.sample_shift : 0};
}

/// How many frames before a call's position its first segment begins.
int lead_frames(const RingFormat& format) {
    const FftVersion& version = fft1_version();
    if (format.iq)
        return version.call_factor * interleave_points;
    const bool long_lead =
        version.real_pairing && format.rx_rf_channels == 1 && (format.dword || !version.simd);
    // Real input needs two frames where I/Q needs one. With 512 interleave points the lead is 1024
    // frames, or 2048 for the versions with the long lead.
    return (long_lead ? 4 : 2) * interleave_points;
}

std::vector<float> make_fft1_window(const RingFormat& format) {
    const int power = genparm[GP_FIRST_FFT_WINDOW];
    if (!split_radix())
        return make_window_float(WINDOW_FULL, format.iq ? fft1_size : 2 * fft1_size, power);
    // Symmetric about the middle of the segment, not about a sample.
    std::vector<float> window = make_window_float(WINDOW_REAL_HALF, fft1_size, power);
    // The first half is mirrored into the second: with fft1_size = 4 the result is w0 w1 w2 w3 w3
    // w2 w1 w0, the middle two being equal.
    window.resize(2 * fft1_size);
    std::reverse_copy(window.begin(), window.begin() + fft1_size, window.begin() + fft1_size);
    return window;
}

class Worker {
public:
    // The extra element of spectrum_ is for the Nyquist bin: 2 * fft1_size real samples give bins
    // 0 to fft1_size inclusive.
    Worker(const RingFormat& format, std::span<const float> window)
        : format_(format), lead_(lead_frames(format)), transform_(format, fft1_size, window),
          spectrum_(fft1_size + 1) {}

    void run(int timf1_pos, int first_block) {
        // Frames from one segment to the next. With fft1_size = 4096 and 1024 interleave points
        // that is 3072 for I/Q and 6144 for real input.
        const int hop = (fft1_size - interleave_points) * (format_.iq ? 1 : 2);
        // Becomes negative when the position is less than the lead from the start of the ring; it
        // is handed on without wrapping.
        const int first_frame = timf1_pos / format_.frame_bytes() - lead_;
        for (int i = 0; i < fft1_transforms_per_call; ++i) {
            const std::span<Complex> block = fft1_transform(first_block + i);
            for (int channel = 0; channel < format_.rx_rf_channels; ++channel)
                transform_channel(first_frame + i * hop, channel, block);
            // The real-input versions leave nothing to correct here.
            const int edge = split_radix() ? 0 : fft1_edge_bins.load();
            if (!split_radix())
                correct(block, edge);
            // The same value that the corrections used. fft1_edge_bins is loaded once for each
            // transform, so a change made meanwhile by another thread cannot make the two differ.
            fft1.fft1_block_edge[fft1.index(first_block + i)] = edge;
        }
    }

private:
    void transform_channel(int first_frame, int channel, std::span<Complex> block) {
        // With a single channel the block has the layout of the transform's output, so the detour
        // through spectrum_ is needless.
        if (format_.iq && format_.rx_rf_channels == 1)
            return transform_(timf1.storage(), first_frame, channel, block);

        transform_(timf1.storage(), first_frame, channel, spectrum_);
        const auto store = [&](auto value_of) {
            for (int bin = 0; bin < fft1_size; ++bin)
                block[bin * format_.rx_rf_channels + channel] = value_of(bin);
        };
        const float nyquist = spectrum_.back().real();
        if (format_.iq) {
            store([&](int bin) { return spectrum_[bin]; });
        } else if (!split_radix()) {
            // Zero frequency is emptied and the Nyquist value dropped. The rest is conjugated and
            // doubled: 1 + 2j is stored as 2 - 4j.
            spectrum_.front() = 0;
            store([&](int bin) { return 2.0F * std::conj(spectrum_[bin]); });
        } else if (passband_direction > 0) {
            // The zero-frequency bin of real input has no imaginary part, which leaves room for
            // the Nyquist value. With 3 at zero frequency and 5 at Nyquist, bin 0 is stored as 5 +
            // 3j.
            spectrum_.front().imag(nyquist);
            store([&](int bin) { return parts_exchanged(spectrum_[bin]); });
        } else {
            spectrum_.back().imag(nyquist);
            // Reverses the axis: the block runs from spectrum_[fft1_size] down to spectrum_[1].
            store([&](int bin) { return spectrum_[fft1_size - bin]; });
        }
    }

    // The order matters. The halves are swapped first, because the later steps expect zero
    // frequency at the centre. Images are cancelled before mirroring, while the bins still stand
    // in the order of fft1_iqcorr. Channel 2 is scaled last: mirroring conjugates, so a factor
    // applied before it would come out as its conjugate.
    void correct(std::span<Complex> block, int edge) const {
        if (net_receives(NET_RECEIVE_TIMF2)) // timf2 has zero frequency at the band's edge
            fft_swap_halves(block);
        if (format_.iq && (calib_flags & CALIB_IQ))
            cancel_images(block, fft1_iqcorr, format_.rx_rf_channels, edge);
        if (passband_direction < 0)
            mirror_bins(block, format_.rx_rf_channels, edge);
        if (const Complex factor(ch2_corr_re, -ch2_corr_im); format_.rx_rf_channels == 2 && factor != 1.0F)
            scale_second_channel(block, factor, edge);
    }

    RingFormat format_;
    int lead_;
    SegmentTransform transform_;
    AlignedVector<Complex> spectrum_; ///< of one channel
};

std::vector<Worker> workers;

} // namespace

void init_first_fft() {
    const RingFormat format = input_format();
    const std::vector<float> window = make_fft1_window(format);
    // Destroys the old workers, so no run_fft1 may be under way.
    workers.clear();
    // At least one worker, so that the default `worker` of run_fft1 exists even without extra
    // threads.
    for (int i = 0; i < std::max(fft1_b_threads, 1); ++i)
        workers.emplace_back(format, window);
}

void free_first_fft() {
    workers.clear();
}

void run_fft1(int timf1_pos, int first_block, int worker) {
    workers[worker].run(timf1_pos, first_block);
}

} // namespace nivora
