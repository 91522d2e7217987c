#include "narrowband/baseband/demodulation.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "narrowband/baseband/agc.h"
#include "narrowband/baseband/fm.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/output/output.h"

#include <array>
#include <cmath>

namespace nivora {
namespace {

constexpr double FM_AUDIO_FILTER_TIME = 0.004; // s
constexpr int FM_AUDIO_MAX_TAPS = 512;

using Pairs = std::array<Complex, 2>;

struct FmChannel {
    FmDiscriminator discriminator;
    std::span<float> fm_disc;
};

std::array<FmChannel, 2> fm_channels;
SymmetricFir fm_audio_fir;
StereoDecoder stereo_decoder;
std::span<float> fm_mpx;
std::span<float> fm_diff;

/// The running means of the two detected signals. They are taken off, as a coupling capacitor would.
std::array<float, 2> baseb_dc;

/// `make(index)` gives both pairs of a sample; the second is dropped when there is only one.
void write_output(SampleBlock block, auto make) {
    const int pairs = baseb_out_pairs;
    for (int n = 0; n < block.count; ++n) {
        const Pairs sample = make(block.at(n));
        for (int pair = 0; pair < pairs; ++pair)
            baseb_out[block.at(n) * pairs + pair] = sample[pair];
    }
}

void output_for_bfo(SampleBlock block) {
    switch (baseb_output_mode) {
    case OUTPUT_PLAIN: return write_output(block, [](int i) { return Pairs{baseb_raw[i], baseb_raw2[i]}; });
    case OUTPUT_SIGNAL_AND_CARRIER:
        return write_output(block, [](int i) {
            return Pairs{baseb_raw[i], baseb_carrier_amp[i] * baseb_carrier[i]};
        });
    case OUTPUT_COHERENT_IQ:
        return write_output(block, [](int i) {
            return Pairs{baseb_coherent[i].real(), baseb_coherent[i].imag()};
        });
    case OUTPUT_COHERENT:
        return write_output(block, [](int i) { return Pairs{std::max(baseb_coherent[i].real(), 0.0F)}; });
    }
}

void output_detected(SampleBlock block) {
    const float gain = 1 - halving_factor(std::ldexp(0.0005, bg.agc_release), baseband_sampling_speed);
    const auto without_dc = [gain](float first, float second) {
        baseb_dc[0] += gain * (first - baseb_dc[0]);
        baseb_dc[1] += gain * (second - baseb_dc[1]);
        return Pairs{first - baseb_dc[0], second - baseb_dc[1]};
    };
    const auto envelope = [](int i) { return std::sqrt(baseb_power[i]); };
    const auto coherent = [&](int i) {
        return without_dc(baseb_coherent[i].real(), baseb_coherent[i].imag());
    };

    if (baseb_output_mode == OUTPUT_PLAIN)
        write_output(block,
                     [&](int i) { return without_dc(envelope(i), std::sqrt(std::norm(baseb_raw2[i]))); });
    else if (baseb_output_mode == OUTPUT_SIGNAL_AND_CARRIER)
        write_output(block, [&](int i) { return without_dc(envelope(i), baseb_carrier_amp[i]); });
    else if (baseb_output_mode == OUTPUT_COHERENT && rx_mode == RX_MODE_FM)
        write_output(block, [&](int i) { return Pairs{coherent(i)[1] * Complex(1, 1)}; });
    else
        write_output(block, coherent);
}

void fm_detect(SampleBlock block) {
    // The station that takes the raw baseband does the detecting.
    if (net_sends(NET_SEND_BASEB24))
        return write_output(block, [](int) { return Pairs{}; });

    const int pairs = baseb_out_pairs;
    const std::array sources{baseb_raw, baseb_output_mode == OUTPUT_PLAIN ? baseb_raw2 : baseb_carrier};
    for (int pair = 0; pair < pairs; ++pair) {
        auto& [discriminator, fm_disc] = fm_channels[pair];
        for (int n = 0; n < block.count; ++n)
            fm_disc[block.at(n)] = discriminator.fm_phase_step(sources[pair], block.at(n));
    }

    const bool filtered = 1000 * bg.fm_factor < genparm[GP_OUTPUT_SAMPLING_SPEED] / 2;
    if (filtered && fm_stereo_possible() && bg.fm_subtract != FM_SUBTRACT_MONO)
        return stereo_decoder.decode(fm_channels[0].fm_disc, block, fm_audio_fir, baseb_out);

    // The imaginary part of a single pair is the second output channel.
    const Complex channels(1, filtered && pairs == 1 ? 1 : 0);
    for (int pair = 0; pair < pairs; ++pair) {
        const std::span<const float> fm_disc = fm_channels[pair].fm_disc;
        const auto audio = filtered ? fm_audio_fir.filter_block(fm_disc, block) : std::span<const float>{};
        for (int n = 0; n < block.count; ++n)
            baseb_out[block.at(n) * pairs + pair] = channels * (filtered ? audio[n] : fm_disc[block.at(n)]);
    }
}

} // namespace

bool fm_stereo_possible() {
    return rx_mode == RX_MODE_FM && baseband_sampling_speed > StereoDecoder::MIN_RATE &&
           baseb_output_mode == OUTPUT_PLAIN && baseb_out_pairs == 1;
}

void reserve_demodulation(MemoryBlock& memory) {
    if (rx_mode != RX_MODE_FM)
        return;
    for (int pair = 0; pair < baseb_out_pairs; ++pair)
        memory.add_memalloc(311, fm_channels[pair].fm_disc, baseb_size);
    if (fm_stereo_possible()) {
        memory.add_memalloc(312, fm_mpx, baseb_size);
        memory.add_memalloc(325, fm_diff, baseb_size);
    }
}

void init_demodulation() {
    baseb_dc = {};
    if (rx_mode != RX_MODE_FM)
        return;
    const double rate = baseband_sampling_speed;
    const int taps = round_up_to_power_of_2(clamp_to_int(rate * FM_AUDIO_FILTER_TIME, 4, FM_AUDIO_MAX_TAPS));
    fm_audio_fir = make_fir_lowpass(taps, 1000.0 * bg.fm_factor / rate);
    for (FmChannel& channel : fm_channels)
        channel.discriminator = FmDiscriminator(bg.fm_mode);
    if (fm_stereo_possible())
        stereo_decoder = StereoDecoder(rate, fm_mpx, fm_diff);
}

void demodulate(SampleBlock block) {
    if (baseb_delay_channel)
        write_output(block, [mask = block.mask, delay = bg.delay_points.load()](int i) {
            return Pairs{baseb_raw[(i - delay) & mask], baseb_raw[i]};
        });
    else if (bfo_in_use())
        output_for_bfo(block);
    else if (rx_mode == RX_MODE_FM && baseb_output_mode <= OUTPUT_SIGNAL_AND_CARRIER)
        fm_detect(block);
    else
        output_detected(block);
}

} // namespace nivora
