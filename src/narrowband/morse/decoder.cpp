/*
 * Drives the Morse analysis as a state machine that mostly moves on by one state per call; a
 * steady speed leads straight from TRACKING into the first look. Each call drops what is too old
 * for the rings, then sets the dot length from a new spectrum, and only then updates the run
 * record, which takes that length as input. The list's origin is the oldest position still in use.
 */
#include "narrowband/morse/decoder.h"

#include "narrowband/morse/characters.h"

#include <algorithm>

namespace nivora {

namespace {

constexpr float LONGEST_BACKLOG_SECONDS = 120;

} // namespace

CwDecoder::CwDecoder(const KeyingSignal& signal, std::span<std::int16_t> runs, SamplePos start,
                     CwDisplay& display)
    : signal_(signal), display_(display), written_(start), settled_(start), runs_(runs, start) {
    list_.origin = static_cast<double>(start);
}

void CwDecoder::cw_decode(SamplePos written, SamplePos settled, std::span<const float> keying_spectrum) {
    using enum CwState;
    written_ = written;
    settled_ = settled;
    forget_before(written - signal_.baseb_maxspan());

    float bin = 0;
    if (cw_decode_state == TRACKING || cw_decode_state == FIRST_LOOK) {
        if (keying_spectrum.empty())
            return;
        bin = cw_speed_peak(keying_spectrum);
        set_speed(bin);
    }
    update_cw_runs(); // after FINISHED too: the coherent CW window's run trace goes on

    switch (cw_decode_state) {
    case TRACKING:
        // add stands first so that it takes in each estimate, even when bin 0 holds no power.
        if (!steady_.add(bin) || !(keying_spectrum[0] > 0))
            break;
        cw_decode_state = FIRST_LOOK;
        estimates_.clear();
        [[fallthrough]];
    case FIRST_LOOK: try_first_look(keying_spectrum, bin); break;
    case FAILED: restart(); break;
    case REGION:
    case EXTEND:
        // The overflow test follows the stage, so a list that filled up fails the step even if the
        // stage itself succeeded.
        if (!(cw_decode_state == REGION ? cw_region_stage() : cw_extend_stage()) || list_.overflowed())
            cw_decode_state = FAILED;
        break;
    case CHARACTERS:
        list_.decoded_cwspeed();
        cw_make_characters(list_);
        cw_decode_state = CHARACTERS_MADE;
        break;
    case CHECKED: cw_decode_state = FINISHING; break;
    case FINISHING:
        display_.finished();
        cw_decode_state = FINISHED;
        break;
    default: break;
    }
}

void CwDecoder::forget_before(SamplePos oldest) {
    list_.origin = std::max(list_.origin, static_cast<double>(oldest));
    runs_.cw_region_start = std::max(runs_.cw_region_start, oldest);
    runs_.cw_runs_ptr = std::max(runs_.cw_runs_ptr, oldest);
    while (list_.size() > 0 && list_[0].mid < list_.origin)
        list_.cw_remove_element(0);
}

void CwDecoder::set_speed(float bin) {
    // With a transform of 1024 points, bin 32 means 32 samples a cycle and so a dot of 16; bin 0
    // leaves the last length in force.
    if (bin > 0)
        list_.cwbit_pts = signal_.transform_size / (2 * bin); // a dot and its space make one cycle
}

/// Each estimate is tried on its own; after four that have failed, their average gets one last try.
void CwDecoder::try_first_look(std::span<const float> keying_spectrum, float bin) {
    estimates_.add(bin, keying_spectrum[0]);
    bool succeeded = cw_first_look();
    if (!succeeded && !estimates_.enough())
        return;
    if (!succeeded) {
        const auto agreed = estimates_.agreed_bin(0.1F * keying_spectrum.size());
        // Without agreement the 0 leaves the dot length alone, and the second look is skipped.
        set_speed(agreed.value_or(0));
        succeeded = agreed && cw_first_look();
    }
    estimates_.clear();
    if (succeeded)
        cw_decode_state = CwState::REGION;
    else
        restart();
}

void CwDecoder::restart() {
    cw_decode_state = CwState::TRACKING;
    forget_before(written_ - static_cast<SamplePos>(LONGEST_BACKLOG_SECONDS * signal_.sampling_speed));
    list_.clear();
    steady_.clear();
    estimates_.clear();
    // Unlike in forget_before, the run positions may also go back here, to the origin just
    // settled.
    runs_.cw_region_start = runs_.cw_runs_ptr = cw_decode_start();
}

} // namespace nivora
