/*
 * Filters clipped speech by overlap-add. Two successive hops are windowed, taken to a spectrum,
 * weighted with the passband response and taken back to time; the first half completes the tail of
 * the previous call and the second half becomes the new tail. Flags for silence travel along with
 * the hops, so that transforms can be left out.
 */
#include "transmitter/ssb/clip_filter.h"

#include <algorithm>

namespace nivora {

ClipFilter::ClipFilter(const SsbLayout& layout, SpeechTaps& taps)
    : taps_(taps), fft_(layout.mic_fftsize),
      spproc_clip_window_(speech_window(layout.mic_fftsize, SPEECH_OVERLAP_GAIN / layout.mic_fftsize)),
      response_(layout.mic_fftsize), older_(layout.hop()), work_(layout.mic_fftsize), tail_(layout.hop()),
      output_(layout.hop()) {
    // Bins outside the passband keep a response of 0.
    for (int bin = layout.ssb_first_bin; bin <= layout.ssb_last_bin; ++bin)
        response_[layout.baseband_index(bin)] = layout.edge_weight(bin);
}

SpeechBlock ClipFilter::process(SpeechBlock clipped) {
    // The zeros still go through the overlap-add below, which lets the tail of the last sounding
    // block out.
    if (older_silent_) {
        std::ranges::fill(work_, 0);
        taps_.record(Tap::CLIPPED_SPECTRUM, work_);
        taps_.record(Tap::FILTERED_SPECTRUM, work_);
    } else {
        filter(clipped.samples);
    }
    const std::size_t hop = older_.size();
    for (std::size_t i = 0; i < hop; ++i) {
        output_[i] = tail_[i] + work_[i];
        tail_[i] = work_[hop + i];
    }
    taps_.record(Tap::FILTERED_TIME, output_);

    // The output is the old tail plus this call's block, so it is silent only if both are. This
    // must be settled before the flags move on.
    const bool silent = older_silent_ && tail_silent_;
    tail_silent_ = older_silent_;
    older_silent_ = clipped.silent;
    // Only now may the held hop be replaced, as filter() needed the previous one.
    std::ranges::copy(clipped.samples, older_.begin());
    return {output_, silent};
}

void ClipFilter::filter(std::span<const Complex> newer) {
    std::ranges::copy(newer, std::ranges::copy(older_, work_.begin()).out);
    std::ranges::transform(work_, spproc_clip_window_, work_.begin(), std::multiplies{});
    // In this baseband the inverse transform leads to the spectrum and the forward one back to
    // time, as in Compressor.
    fft_.inverse(work_);
    taps_.record(Tap::CLIPPED_SPECTRUM, work_);
    std::ranges::transform(work_, response_, work_.begin(), std::multiplies{});
    taps_.record(Tap::FILTERED_SPECTRUM, work_);
    fft_.forward(work_);
}

} // namespace nivora
