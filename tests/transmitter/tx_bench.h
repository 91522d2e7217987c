/*
 * Drives a transmit chain in simulated time, block by block, without sound hardware. For each
 * block, run puts microphone samples into the input ring, lets the chain analyse and work, and
 * then plays as many output blocks as the output clock has earned. play_block takes the frames as
 * a sound card would and notes underruns, the PTT and any signal sent without it. The
 * transmitter's state is global, so the constructor sets it up for each test and a chain has to be
 * installed before anything is run.
 */
#pragma once

#include "core/params/cwproc.h"
#include "core/params/device_codes.h"
#include "core/params/tg.h"
#include "core/platform/clock.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk_parms.h"
#include "hardware/tx_carrier.h"
#include "streams/sound/tx_streams.h"
#include "transmitter/microphone.h"
#include "transmitter/transmitter.h"
#include "transmitter/tx_chain.h"

#include <fftw3.h>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace nivora {

inline constexpr int RATE = 48000;
inline constexpr double TWO_PI = 2 * std::numbers::pi;

/// A transmitter between two simulated sound cards, which do what the audio library's callbacks do, and with
/// its PTT on a parallel port.
struct TxBench : testing::Test {
    static constexpr int BLOCK = 256;

    // Both registers are treated alike. The PTT is on while bit 0x02 of the last byte written is
    // clear, and a pressed hand key reads as bit 0x10 clear.
    struct Port final : ParallelPort {
        std::optional<std::uint8_t> read(Register) override { return hand_key ? 0 : 0x10; }
        void write(Register, std::uint8_t byte) override { ptt = (byte & 0x02) == 0; }
        bool hand_key = false;
        bool ptt = false;
    };

    TxBench() {
        ui.tx_ad_speed = ui.tx_da_speed = RATE;
        ui.tx_ad_bytes = ui.tx_da_bytes = ui.tx_da_channels = 2;
        ui.tx_ad_channels = 1;
        ui.tx_pilot_tone_db = 130;
        ui.native_alsa = USE_PA_TXAD | USE_PA_TXDA;
        ui.tx_soundcard_radio = RADIO_QMK;
        // Bytes per frame: one 16-bit channel from the microphone, two to the output.
        for (const auto& [role, framesize] : {std::pair(TXAD, 2), {TXDA, 4}}) {
            snd[role].block_frames = BLOCK;
            snd[role].block_bytes = BLOCK * framesize;
            snd[role].interrupt_rate = 1.0f * RATE / BLOCK;
        }
        tx_out.tx_out_size = RATE;
        tx_out_format = TX_FORMAT_STEREO;
        qmk_parms.parport = 888;
        // Ownership passes to the pointer; the bench keeps only a reference and must not delete
        // the port.
        attach_parport(std::unique_ptr<ParallelPort>(&port));
        parport_ready = true;
        tg.direction = 1;
        tx_output_on = true;
    }

    ~TxBench() override { tx_chain.reset(); }

    static void install(std::unique_ptr<TxChain> chain, double carrier_hz) {
        // The carrier is set before its oscillator is made, and both before the chain goes in.
        tx_carrier_freq = carrier_hz;
        make_tx_carrier_nco();
        ASSERT_TRUE(install_tx_chain(std::move(chain)));
    }

    /// Fills `played`: the first channel as the real part. `microphone` is a function of the time.
    void run(double seconds, const std::function<double(double)>& microphone) {
        played.clear();
        for (const double end = now + seconds; now < end; now += 1.0 * BLOCK / RATE) {
            // The position wraps only after a whole block, not within this loop, so the ring has
            // to hold a whole number of blocks.
            for (int i = 0; i < BLOCK; ++i)
                mic_in.mic_in_short[mic_in.mic_in_pa_wr + i] =
                    static_cast<std::int16_t>(std::lrint(microphone(now + 1.0 * i / RATE)));
            mic_in.mic_in_pa_wr = mic_in.after(mic_in.mic_in_pa_wr, BLOCK);
            take_mic_block();
            tx_chain->analyse();
            tx_chain->work();
            // The fraction of a block is carried over, also into the next run: at a clock of
            // 1.0002 one extra block is played about every 5000.
            for (blocks_due += output_clock; blocks_due >= 1; --blocks_due)
                play_block();
        }
    }

    void play_block() {
        std::array<std::int16_t, 2 * BLOCK> block{};
        // More than a block has to be waiting; exactly one counts as an underrun. Whenever nothing
        // is taken, the block stays silent, but a closed output is no underrun.
        if (snd[TXDA].open_flag == SND_OPEN_RUN && txda_fill() > BLOCK)
            take_tx_frames(std::as_writable_bytes(std::span(block)));
        else if (snd[TXDA].open_flag == SND_OPEN_RUN)
            ++underruns;
        ptt_blocks += port.ptt;
        for (int i = 0; i < BLOCK; ++i) {
            played.emplace_back(block[2 * i], block[2 * i + 1]);
            samples_outside_ptt += played.back() != 0.0 && !port.ptt;
        }
    }

    /// The microphone stops while the output thread goes on. The seconds until the PTT drops, at most 2.
    double stall() {
        // Measured on the real clock, unlike run, whose time is only counted.
        const double stalled = nvr_current_time();
        while (port.ptt && nvr_current_time() - stalled < 2) {
            tx_chain->serve();
            play_block();
        }
        return nvr_current_time() - stalled;
    }

    double peak() const {
        double highest = 0;
        for (const auto sample : played)
            highest = std::max(highest, std::abs(sample));
        return highest;
    }

    /// The last second in dB, in bins of 1 Hz.
    struct Spectrum {
        std::vector<double> db;

        int strongest(int from_hz, int to_hz) const {
            int best = from_hz;
            for (int hz = from_hz; hz <= to_hz; ++hz)
                best = at(hz) > at(best) ? hz : best;
            return best;
        }
        // Negative frequencies lie in the upper half of the transform: -1 Hz is bin 47999.
        double at(int hz) const { return db[(hz + RATE) % RATE]; }
        double highest(int from_hz, int to_hz) const { return at(strongest(from_hz, to_hz)); }
    };

    // At least one second must have been played in the last run, or the range would begin before
    // the first sample.
    Spectrum spectrum() const {
        std::vector<std::complex<double>> bins(played.end() - RATE, played.end());
        // A sin^4 window fades both ends to zero. Without it the leakage of a strong tone could
        // hide the weak signals that are measured beside it.
        for (int i = 0; i < RATE; ++i)
            bins[i] *= std::pow(std::sin(TWO_PI * i / (2 * RATE)), 4);
        auto* const data = reinterpret_cast<fftw_complex*>(bins.data());
        // Planning with FFTW_ESTIMATE leaves the data alone, so the bins may be filled beforehand.
        const fftw_plan plan = fftw_plan_dft_1d(RATE, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        Spectrum result;
        // The small addend keeps an empty bin finite, at -90 dB. Levels aren't scaled to the
        // transform's length, so only differences between them mean anything.
        for (const auto bin : bins)
            result.db.push_back(10 * std::log10(std::norm(bin) + 1e-9));
        return result;
    }

    Port& port = *new Port;
    double output_clock = 1; ///< against the microphone's
    double now = 0;
    double blocks_due = 0;

    std::vector<std::complex<double>> played;
    int underruns = 0;
    int ptt_blocks = 0;
    int samples_outside_ptt = 0;
};

inline double silence(double) {
    return 0;
}

} // namespace nivora
