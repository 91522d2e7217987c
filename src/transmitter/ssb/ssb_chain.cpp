/*
 * Takes speech from the microphone ring to the transmitter output in two halves, each on its own
 * thread. The input thread turns overlapping microphone blocks into spectra and publishes them in
 * a ring. The output thread takes each spectrum through the stages, resamples the result to whole
 * hops and modulates it. The stages are built afresh at every start, so `restart` has to come
 * before `generate`. When the chain is opened, the layout needs the microphone's block size, and
 * the output stream needs the layout.
 */
#include "transmitter/ssb/ssb_chain.h"

#include "core/base/format.h"
#include "hardware/tx_carrier.h"
#include "streams/sound/tx_streams.h"
#include "transmitter/microphone.h"
#include "transmitter/transmitter.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_SSB_OUTPUT_NOT_OPENED = 1411;

constexpr int SPECTRUM_RING_SIZE = 64;
constexpr int SPECTRUM_RING_ROOM = SPECTRUM_RING_SIZE - 1; ///< spectra that may wait at once
constexpr int SETTLING_SPECTRA = 10;
constexpr double START_MARGIN_SECONDS = 0.003;

} // namespace

// The output transforms overlap by half, so a block is `txout_fftsize / 2` frames: the size of
// `block_` and of what the upsampler returns.
SsbChain::SsbChain(const SsbLayout& layout, const SsbParameters& parameters)
    : TxChain(
          {.micsize = layout.micsize,
           .block_frames = layout.txout_fftsize / 2,
           .resample_ratio = layout.resample_ratio,
           .loop = TxDelayRegulator::SSB_LOOP,
           .settling_seconds = static_cast<double>(SETTLING_SPECTRA * layout.micsize) / layout.input_speed}),
      layout_(layout), parameters_(parameters),
      mic_spectrum_storage_(SPECTRUM_RING_SIZE * layout.mic_fftsize), mic_spectrum_(layout, parameters),
      mic_samples_(2 * layout.micsize), resampled_(layout.hop()), block_(layout.txout_fftsize / 2) {
    mic_spectrum_ring_.attach(mic_spectrum_storage_, SPECTRUM_RING_SIZE, layout.mic_fftsize);
    speech_processor_.set_role(ReaderRole::HOLDS);
    speech_processor_.hold_within(SPECTRUM_RING_ROOM);
}

void SsbChain::watch(std::function<void(const SpeechTaps&)> watcher) {
    taps_.watch();
    watcher_ = std::move(watcher);
}

int SsbChain::waiting_spectra() const {
    return int(speech_processor_.waiting());
}

double SsbChain::hop_seconds() const {
    return static_cast<double>(layout_.micsize) / layout_.input_speed;
}

void SsbChain::analyse() {
    // A transform takes two hops of samples but only one is used up, so neighbouring spectra
    // overlap by half. With a `micsize` of 512, it waits for 1024 frames and leaves 512 of them
    // for the next round.
    while (mic_waiting_frames() >= 2 * layout_.micsize) {
        peek_mic_speech(mic_samples_);
        skip_mic_frames(layout_.micsize);
        // The frames are gone from the microphone ring by now, so a slow output thread costs
        // spectra but never blocks the microphone.
        if (mic_spectrum_ring_.room() > 0) {
            mic_spectrum_.process(mic_samples_, mic_spectrum_ring_.item(mic_spectrum_ring_.written()));
            mic_spectrum_ring_.publish(1);
        }
    }
}

double SsbChain::discard_input() {
    // Counted once, so that the time returned matches what is skipped even if the other thread
    // publishes meanwhile.
    const int spectra = waiting_spectra();
    speech_processor_.advance(spectra);
    return spectra * hop_seconds();
}

void SsbChain::restart() {
    // This destroys the old stages first, so no overlap, gain or resampler position from the last
    // transmission leaks into the new one.
    stages_.emplace(layout_, parameters_, taps_);
    // The margin is what remains in the output when a block comes at its latest: the resampler has held one
    // back, and the microphone's block is only just complete.
    const double output_block =
        std::max<double>(hop_seconds() / layout_.resample_ratio, 1 / snd[TXDA].interrupt_rate);
    const double input_block = std::max<double>(hop_seconds(), 1 / snd[TXAD].interrupt_rate);
    // With a delay margin of 10 ms, hops of 10 ms, a ratio of 1 and 100 interrupts a second on
    // both devices, this is 10 + 3 + 10 + 10 = 33 ms of silence.
    start_output(0.001 * parameters_.delay_margin + START_MARGIN_SECONDS + output_block + input_block, {});
}

void SsbChain::generate() {
    auto& [compressor, clip_filter, alc, resampler, upsampler] = *stages_;
    // Tested for each spectrum, because any thread may unkey while this loop runs.
    while (waiting_spectra() > 0 && !output().unkeyed()) {
        const std::span<Complex> spectrum = mic_spectrum_ring_.item(speech_processor_.position());
        resampler.push(alc.process(clip_filter.process(compressor.process(spectrum))));
        // Only now may the microphone thread reuse the slot; the compressor was given the ring's
        // own memory, not a copy.
        speech_processor_.advance(1);
        // One spectrum may give no block, one or several, depending on the ratio and on what was
        // left over. The ratio is read each time because sending a block also feeds the regulator.
        while (resampler.pull(resampled_, regulator().ratio()))
            modulate(upsampler.spproc_output_block(resampled_));
        if (watcher_)
            watcher_(taps_);
    }
}

void SsbChain::modulate(SpeechBlock speech) {
    const bool keyed = tx_output_on && !speech.silent;
    retune();
    std::ranges::transform(speech.samples, block_.begin(),
                           [&](Complex sample) { return keyed ? modulator_.next(sample, true) : 0; });
    // Silent blocks are sent too, as zeros, so the output queue does not run down between words.
    send(block_, keyed);
}

double SsbChain::resampler_seconds() const {
    // The samples wait at the baseband rate, ahead of the change by `ratio`. Before the first
    // start there are no stages and nothing waits.
    return stages_ ? stages_->resampler.waiting() / layout_.baseband_speed() : 0;
}

double SsbChain::backlog_seconds() const {
    // With two spectra waiting and hops of 10 ms, the first term is 30 ms before the look-ahead is
    // added.
    return (waiting_spectra() + 1 + Alc::LOOK_AHEAD_HOPS) * hop_seconds() + resampler_seconds();
}

std::string SsbChain::timing_line() const {
    const double frame_seconds = 1.0 / ui.tx_da_speed;
    // The figure in brackets is the sum of m.fft, cl.timf, cl.fft and alctimf; tot adds the
    // microphone ring and the output queue to it.
    return (uses_portaudio(TXAD) ? "" : format("in %.3f", 0.0)) +
           format(" m.timf %.3f m.fft %.3f cl.timf %.3f cl.fft %.3f alctimf %.3f",
                  static_cast<double>(mic_waiting_frames()) / ui.tx_ad_speed,
                  waiting_spectra() * hop_seconds(), hop_seconds(), Alc::LOOK_AHEAD_HOPS * hop_seconds(),
                  resampler_seconds()) +
           (uses_portaudio(TXDA) ? "" : format(" outbuf %.3f", output().frames_in_ring() * frame_seconds)) +
           format(" out %.3f tot %.3f [%.3f]", txda_fill() * frame_seconds, tx_total_delay(),
                  backlog_seconds());
}

SsbChain* open_ssb_chain() {
    const double block_time = 0.001 * ssbproc.block_time;
    if (!open_microphone(block_time))
        return nullptr;
    const SsbLayout layout(ssbproc, {.input_speed = ui.tx_ad_speed,
                                     .output_speed = ui.tx_da_speed,
                                     .output_channels = ui.tx_da_channels,
                                     .micsize = set_micsize(block_time, true)});
    if (!layout.fits_output() || !open_tx_output(layout.txout_fftsize / 2, ERR_SSB_OUTPUT_NOT_OPENED))
        return nullptr;

    auto chain = std::make_unique<SsbChain>(layout, ssbproc);
    // Taken before the move empties `chain`; the object itself stays where it is, owned by
    // `tx_chain`.
    SsbChain* const installed = chain.get();
    // The baseband has its zero in the middle of the passband, so the carrier goes up by as much
    // to put the speech back at its pitch.
    place_tx_carrier(layout.center_hz() + tx_fq_offset);
    return install_tx_chain(std::move(chain)) ? installed : nullptr;
}

} // namespace nivora
