/*
 * Turns the receiver's baseband samples into the output samples in baseb_out, by the receive mode
 * and output mode in use. reserve_demodulation must build the stage first, init_demodulation then
 * resets its filters and averages, and after that demodulate runs on each block with a set of
 * controls from demodulation_controls. Each block takes one of four paths: delayed channel, beat
 * oscillator, FM detector or detected amplitude. The DC averages and the FM discriminators carry
 * on from one block to the next, so blocks have to come in order.
 */
#include "narrowband/baseband/demodulation.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "narrowband/baseband/agc.h"
#include "narrowband/baseband/fm.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/stages.h"

#include <array>
#include <cmath>

namespace nivora {
namespace {

constexpr double FM_AUDIO_FILTER_TIME = 0.004; // s
constexpr int FM_AUDIO_MAX_TAPS = 512;

std::optional<Demodulation>& stage() {
    return narrowband_stages().demodulation;
}

} // namespace

// Only FM needs buffers of its own, so in other modes fm_disc stays empty, which restart takes as
// the sign that there is nothing more to set up.
Demodulation::Demodulation(const DemodulationSizes& sizes, BasebandRing& ring) : ring_(ring) {
    if (!sizes.fm)
        return;
    MemoryBlock& memory = ring.memory();
    for (int pair = 0; pair < sizes.baseb_out_pairs; ++pair)
        memory.add_memalloc(311, fm_channels[pair].fm_disc, sizes.baseb_size);
    if (sizes.fm_stereo) {
        memory.add_memalloc(312, fm_mpx, sizes.baseb_size);
        memory.add_memalloc(325, fm_diff, sizes.baseb_size);
    }
}

void Demodulation::restart(const FmSettings& settings) {
    baseb_dc = {};
    if (fm_channels[0].fm_disc.empty())
        return;
    const double rate = settings.rate;
    // At 48000 Hz, 0.004 s is 192 samples, rounded up to 256 taps. The cap is itself a power of 2,
    // so rounding never exceeds it.
    const int taps = round_up_to_power_of_2(clamp_to_int(rate * FM_AUDIO_FILTER_TIME, 4, FM_AUDIO_MAX_TAPS));
    // The cut-off is passed as a share of the sampling rate: an fm_factor of 3 at 48000 Hz gives
    // 0.0625.
    fm_audio_fir = make_fir_lowpass(taps, 1000.0 * settings.fm_factor / rate);
    for (FmChannel& channel : fm_channels)
        channel.discriminator = FmDiscriminator(settings.fm_mode);
    // The buffers date from the reservation, so stereo asked for since then finds none and no
    // decoder is made.
    if (settings.fm_stereo && !fm_mpx.empty())
        stereo_decoder = StereoDecoder(rate, fm_mpx, fm_diff);
}

/// `make(index)` gives both pairs of a sample; the second is dropped when there is only one.
template <class Make>
void Demodulation::write_output(const DemodulationControls& controls, SampleBlock block, Make make) {
    // Output pairs are interleaved: with two of them, sample i fills elements 2i and 2i + 1.
    const int pairs = controls.baseb_out_pairs;
    const std::span<Complex> out = ring_.baseb_out;
    block.for_each_run([&](int index, int, int length) {
        for (int i = index; i < index + length; ++i) {
            const auto sample = make(i);
            for (int pair = 0; pair < pairs; ++pair)
                out[i * pairs + pair] = sample[pair];
        }
    });
}

// Subtracts a running average from each of two values. It changes that average, so it must be
// called exactly once for each sample, in order; a second call would move the average twice.
Demodulation::Pairs Demodulation::without_dc(float gain, float first, float second) {
    baseb_dc[0] += gain * (first - baseb_dc[0]);
    baseb_dc[1] += gain * (second - baseb_dc[1]);
    return Pairs{first - baseb_dc[0], second - baseb_dc[1]};
}

// The beat oscillator comes later, so these modes pass the signal on undetected and leave the DC
// averages alone. An output mode without a case writes nothing.
void Demodulation::output_for_bfo(const DemodulationControls& controls, SampleBlock block) {
    switch (controls.baseb_output_mode) {
    case OUTPUT_PLAIN:
        return write_output(controls, block, [&](int i) {
            return Pairs{ring_.baseb_raw[i], ring_.baseb_raw2[i]};
        });
    case OUTPUT_SIGNAL_AND_CARRIER:
        return write_output(controls, block, [&](int i) {
            return Pairs{ring_.baseb_raw[i], ring_.baseb_carrier_amp[i] * ring_.baseb_carrier[i]};
        });
    case OUTPUT_COHERENT_IQ:
        return write_output(controls, block, [&](int i) {
            return Pairs{ring_.baseb_coherent[i].real(), ring_.baseb_coherent[i].imag()};
        });
    // Keeps only the positive half of the in-phase part: 0.3 stays, -0.3 becomes 0. The second
    // pair is zero.
    case OUTPUT_COHERENT:
        return write_output(controls, block,
                            [&](int i) { return Pairs{std::max(ring_.baseb_coherent[i].real(), 0.0F)}; });
    }
}

// Every path here goes through without_dc, since an envelope or a coherent carrier has a large
// constant part. In FM only the quadrature part is used, and Complex(1, 1) puts it on both output
// channels.
void Demodulation::output_detected(const DemodulationControls& controls, SampleBlock block) {
    const float gain = controls.dc_gain;
    const auto envelope = [&](int i) { return std::sqrt(ring_.baseb_power[i]); };
    const auto coherent = [&](int i) {
        return without_dc(gain, ring_.baseb_coherent[i].real(), ring_.baseb_coherent[i].imag());
    };

    if (controls.baseb_output_mode == OUTPUT_PLAIN)
        write_output(controls, block, [&](int i) {
            return without_dc(gain, envelope(i), std::sqrt(std::norm(ring_.baseb_raw2[i])));
        });
    else if (controls.baseb_output_mode == OUTPUT_SIGNAL_AND_CARRIER)
        write_output(controls, block,
                     [&](int i) { return without_dc(gain, envelope(i), ring_.baseb_carrier_amp[i]); });
    else if (controls.baseb_output_mode == OUTPUT_COHERENT && controls.rx_mode == RX_MODE_FM)
        write_output(controls, block, [&](int i) { return Pairs{coherent(i)[1] * Complex(1, 1)}; });
    else
        write_output(controls, block, coherent);
}

void Demodulation::fm_detect(const DemodulationControls& controls, SampleBlock block) {
    // The station that takes the raw baseband does the detecting.
    if (controls.baseband_sent)
        return write_output(controls, block, [](int) { return Pairs{}; });

    const int pairs = controls.baseb_out_pairs;
    // The second pair is detected from the second receiver channel or from the carrier, depending
    // on the output mode.
    const std::array sources{
        ring_.baseb_raw, controls.baseb_output_mode == OUTPUT_PLAIN ? ring_.baseb_raw2 : ring_.baseb_carrier};
    // The phase steps of the whole block go into the ring before any filtering, because the filter
    // also draws on earlier samples there. Each pair has its own discriminator, as each follows a
    // different signal.
    for (int pair = 0; pair < pairs; ++pair) {
        auto& [discriminator, fm_disc] = fm_channels[pair];
        block.for_each_run([&](int index, int, int length) {
            for (int i = index; i < index + length; ++i)
                fm_disc[i] = discriminator.fm_phase_step(sources[pair], i);
        });
    }

    // Stereo needs the filter too; without it the raw phase steps go out as in mono.
    const bool filtered = controls.fm_filtered;
    if (filtered && controls.fm_stereo)
        return stereo_decoder.decode(fm_channels[0].fm_disc, block, fm_audio_fir, ring_.baseb_out);

    // The imaginary part of a single pair is the second output channel.
    const Complex channels(1, filtered && pairs == 1 ? 1 : 0);
    for (int pair = 0; pair < pairs; ++pair) {
        const std::span<const float> fm_disc = fm_channels[pair].fm_disc;
        // The filtered audio is indexed from the start of the block, but fm_disc by its place in
        // the ring, hence the two different indices below.
        const auto audio = filtered ? fm_audio_fir.filter_block(fm_disc, block) : std::span<const float>{};
        block.for_each_run([&](int index, int first, int length) {
            for (int n = 0; n < length; ++n)
                ring_.baseb_out[(index + n) * pairs + pair] =
                    channels * (filtered ? audio[first + n] : fm_disc[index + n]);
        });
    }
}

/// The signal on both channels, the first one delay_points behind: where the delayed samples cross the ring's
/// end within a run of the block, the run is taken in two parts.
void Demodulation::delay_first_channel(const DemodulationControls& controls, SampleBlock block) {
    const int pairs = controls.baseb_out_pairs;
    const std::span<const Complex> raw = ring_.baseb_raw;
    const std::span<Complex> out = ring_.baseb_out;
    block.for_each_run([&](int index, int, int length) {
        // In a ring of 1024, a run of 50 samples from index 10 with a delay of 30 reads 1004 to
        // 1023, then 0 to 29. `first` is 0 and then 20, so the output index continues without a
        // gap.
        const SampleBlock delayed{index - controls.delay_points, length, block.mask};
        delayed.for_each_run([&](int from, int first, int part) {
            for (int n = 0; n < part; ++n) {
                const Pairs sample{raw[from + n], raw[index + first + n]};
                for (int pair = 0; pair < pairs; ++pair)
                    out[(index + first + n) * pairs + pair] = sample[pair];
            }
        });
    });
}

// The delayed channel overrides every receive mode, so it is tested first. The FM test compares
// output modes by order, so renumbering them would change which ones reach the detector.
void Demodulation::demodulate(const DemodulationControls& controls, SampleBlock block) {
    if (controls.baseb_delay_channel)
        delay_first_channel(controls, block);
    else if (controls.rx_mode != RX_MODE_FM && controls.rx_mode != RX_MODE_AM) // through a beat oscillator
        output_for_bfo(controls, block);
    else if (controls.rx_mode == RX_MODE_FM && controls.baseb_output_mode <= OUTPUT_SIGNAL_AND_CARRIER)
        fm_detect(controls, block);
    else
        output_detected(controls, block);
}

// Asked when reserving, when starting and for each set of controls. If it turns true after the
// reservation, the decoder has no buffers, so the stage must be reserved and started again first.
bool fm_stereo_possible() {
    return rx_mode == RX_MODE_FM && baseband_sampling_speed > StereoDecoder::MIN_RATE &&
           baseb_output_mode == OUTPUT_PLAIN && baseb_out_pairs == 1;
}

void reserve_demodulation() {
    stage().emplace(DemodulationSizes{.baseb_size = baseb_size,
                                      .baseb_out_pairs = baseb_out_pairs,
                                      .fm = rx_mode == RX_MODE_FM,
                                      .fm_stereo = fm_stereo_possible()},
                    baseband);
}

// Does nothing when no stage is reserved, unlike demodulate, which requires one.
void init_demodulation() {
    if (stage())
        stage()->restart({.rate = baseband_sampling_speed,
                          .fm_mode = bg.fm_mode,
                          .fm_factor = bg.fm_factor,
                          .fm_stereo = fm_stereo_possible()});
}

void free_demodulation() {
    stage().reset();
}

// Gathers the global parameters into one value, so that a block is processed under a single set.
// The DC average halves its distance in 0.5 ms x 2^agc_release: a release of 3 gives 4 ms, or 192
// samples at 48000 Hz, and a gain of about 0.0036. FM audio is filtered only if the cut-off lies
// below half the output rate: at 48000 Hz an fm_factor of 3 is filtered, one of 30 is not.
DemodulationControls demodulation_controls() {
    return {.rx_mode = rx_mode,
            .baseb_output_mode = baseb_output_mode,
            .baseb_delay_channel = baseb_delay_channel,
            .baseb_out_pairs = baseb_out_pairs,
            .delay_points = bg.delay_points,
            .dc_gain = 1 - halving_factor(std::ldexp(0.0005, bg.agc_release), baseband_sampling_speed),
            .fm_filtered = 1000 * bg.fm_factor < genparm[GP_OUTPUT_SAMPLING_SPEED] / 2,
            .fm_stereo = fm_stereo_possible() && bg.fm_subtract != FM_SUBTRACT_MONO,
            .baseband_sent = net_sends(NET_SEND_BASEB24)};
}

void demodulate(const DemodulationControls& controls, SampleBlock block) {
    stage()->demodulate(controls, block);
}

} // namespace nivora
