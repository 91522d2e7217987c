// The decoder's analysis: from the run record to a list of dashes, and from that to the keying between them.

#include "narrowband/morse/decoder.h"
#include "narrowband/morse/gap_guesses.h"

#include <algorithm>

namespace nivora {

namespace {

constexpr int LEAST_DASHES = 5;
// Asked of the dashes behind the longest gap before the earlier ones are set apart, and of the
// confirmed dashes before the state becomes CHECKED.
constexpr int DASHES_FOR_STATISTICS = 9;
constexpr float QUALITY_TO_FIND = 0.82F;
// Lower than QUALITY_TO_FIND, so a dash already listed survives a new template that fits it
// slightly worse.
constexpr float QUALITY_TO_KEEP = 0.7F;
constexpr float LEAST_SIGNAL_TO_NOISE = 8;

} // namespace

/// Lists the key-down runs between the two positions that are of a dash's length and shape.
void CwDecoder::cw_find_elements(SamplePos from, SamplePos to) {
    // The limits follow the present template: one of 100 samples admits runs of 40 to 150.
    const int shortest = static_cast<int>(0.4 * finder_.keying_template_len());
    const int longest = static_cast<int>(1.5 * finder_.keying_template_len());
    for (SamplePos end = runs_.previous_run(to); end > std::max(from, runs_.cw_region_start);
         end = runs_.previous_run(end)) {
        const int length = runs_[end];
        if (length < shortest || length > longest)
            continue;
        // The middle of the run is just a starting point; the position that is listed comes from
        // the correlation.
        const auto match = finder_.cw_correlate(static_cast<double>(end - length / 2));
        if (match && match->corr_quality > QUALITY_TO_FIND) {
            const Complex carrier = ring_at(signal_.carrier, sample_before(match->element_pos + 0.5));
            list_.cw_insert_element(
                {DASH, match->element_pos, match->element_coh * carrier, match->element_coh});
        }
    }
    display_.element_count(list_.size(), cw_decode_state == CwState::FIRST_LOOK);
}

// Starts over with an empty list, so whatever was guessed or corrected before is lost. A list that
// overflowed counts as a failure, as does one of fewer than LEAST_DASHES.
bool CwDecoder::find_all_dashes() {
    list_.clear();
    cw_find_elements(runs_.cw_region_start, runs_.cw_runs_ptr);
    return list_.size() >= LEAST_DASHES && !list_.overflowed();
}

// Looks for dashes newer than the last one listed, which must exist. Skipping the rest of its run
// and the pause behind it keeps that dash from being listed twice.
void CwDecoder::cw_extend_back() {
    const SamplePos last_mid = sample_before(list_[list_.size() - 1].mid);
    const SamplePos next_key_down = runs_.skip_run(runs_.skip_run(last_mid, true), false);
    cw_find_elements(next_key_down - 1, runs_.cw_runs_ptr);
}

// The counterpart for the time before the first listed dash, which must exist too.
void CwDecoder::cw_extend_front() {
    // The very first key-down run may have been cut by the start of the data.
    const SamplePos second_key_down =
        runs_.skip_run(runs_.skip_run(runs_.skip_run(cw_decode_start(), false), true), false);
    SamplePos before_first = runs_.previous_run(sample_before(list_[0].mid));
    if (runs_[before_first] > 0)
        before_first = runs_.previous_run(before_first);
    cw_find_elements(second_key_down - 1, before_first);
}

/// Two dashes closer than a dash is long cannot both be true, and neither is trusted.
void CwDecoder::remove_overlaps() {
    for (int i = 1; i < list_.size(); ++i)
        if (list_.sep(i) < 3 * list_.cwbit_pts) {
            // Removing two elements brings new neighbours together, so their gap is measured and
            // the index goes back to compare them. At i = 5, elements 4 and 5 go, i becomes 3, and
            // the loop continues with the new pair at 4.
            list_.cw_remove_element(i - 1, 2);
            list_.measure_gap(i - 1);
            i = std::max(i - 2, 0);
        }
}

/// Moves a dash to where the present template finds it. False, and it stays, when the match is poor.
bool CwDecoder::correlate_again(int index) {
    const auto match = finder_.cw_correlate(list_[index].mid);
    if (!match || match->corr_quality < QUALITY_TO_KEEP)
        return false;
    list_[index].mid = match->element_pos;
    list_[index].coh = match->element_coh;
    // A moved dash changes the gap on either side of it.
    list_.measure_gap(index);
    list_.measure_gap(index + 1);
    return true;
}

/// Sparse dashes before the longest gap, followed by many dense ones, belong to some other keying.
int CwDecoder::start_of_latest_keying() const {
    // Returns the index of the first dash behind the gap, or 1 when the list is not split. With 3
    // dashes 200 apart, a gap of 1000 and 10 dashes 100 apart, the mean spacings are 2300 / 13 =
    // 177 and 900 / 10 = 90; 177 exceeds 1.5 x 90, so the result is 3.
    const int count = list_.size();
    int after_gap = 1;
    for (int i = 2; i < count; ++i)
        if (list_.sep(i) > list_.sep(after_gap))
            after_gap = i;
    if (count - after_gap < DASHES_FOR_STATISTICS)
        return 1;
    const auto mean_spacing = [&](int first) {
        return (list_[count - 1].mid - list_[first].mid) / (count - first);
    };
    return mean_spacing(0) <= 1.5 * mean_spacing(after_gap) ? 1 : after_gap;
}

// On failure the list keeps its dot length, but the finder may already have taken the new
// template. The negated comparison also turns down a NaN.
bool CwDecoder::refine_speed(int first) {
    const auto cwbit_pts = finder_.cw_refine_speed(list_, first);
    if (!cwbit_pts || !(*cwbit_pts >= 1))
        return false;
    list_.cwbit_pts = *cwbit_pts;
    display_.chirp(finder_.chirp_angle());
    return true;
}

/// Searches with the template made of the dashes found so far, guesses at more, and improves the template.
bool CwDecoder::learn_from_own_dashes(bool last_pass) {
    if (!find_all_dashes())
        return false;
    remove_overlaps();
    if (!waveforms_.make_dash_template(list_))
        return false;
    display_.waveform_learnt();
    // On the last pass, a list to which no guess was added needs no further correlation, and the
    // template just made from it stands.
    if (cw_short_region_guesses(list_, waveforms_, Neighbours::DASHES) == 0 && last_pass)
        return true;

    const int first = start_of_latest_keying();
    // A dash with a zero coh has not been correlated yet. The result is ignored on purpose of the
    // loop: a poor match leaves the element where it was guessed.
    for (int i = first; i < list_.size(); ++i)
        if (list_[i].type == DASH && list_[i].coh == Complex())
            correlate_again(i);
    if (!refine_speed(first))
        return false;
    // Going downwards, a removal shifts just those elements that the loop has already passed.
    for (int i = first - 2; i >= 0; --i)
        if (list_[i].type == DASH && !correlate_again(i)) {
            list_.cw_remove_element(i);
            list_.measure_gap(i);
        }
    // The first pass needs no new waveform here, since the next one searches afresh with the speed
    // and template just refined.
    return !last_pass || (list_.size() >= LEAST_DASHES && waveforms_.make_dash_template(list_));
}

// Goes from the ideal dash to a template averaged from received ones, then learns twice, each time
// searching with the better template. Any failed step empties the list, which the later stages
// take as nothing to work on.
bool CwDecoder::cw_first_look() {
    if (const auto cwbit_pts = finder_.make_cw_dot_filter(list_.cwbit_pts)) {
        list_.cwbit_pts = *cwbit_pts;
        if (find_all_dashes() && refine_speed(start_of_latest_keying()) && learn_from_own_dashes(false) &&
            learn_from_own_dashes(true) && waveforms_.collect_wb_ston(list_) >= LEAST_SIGNAL_TO_NOISE &&
            refine_speed(0))
            return true;
    }
    list_.clear();
    return false;
}

// Tests each listed dash against a freshly refined template and drops those that fit poorly; other
// elements stay. Too few confirmed dashes are no failure, but they leave the state and the
// waveform as they were.
bool CwDecoder::cw_long_run_check() {
    if (!refine_speed(0))
        return false;
    int dashes = 0;
    for (int i = list_.size() - 1; i >= 0; --i) {
        if (list_[i].type != DASH)
            continue;
        if (correlate_again(i)) {
            ++dashes;
        } else {
            list_.cw_remove_element(i);
            list_.measure_gap(i);
        }
    }
    if (dashes < DASHES_FOR_STATISTICS)
        return true;
    cw_decode_state = CwState::CHECKED;
    return waveforms_.make_dash_template(list_) && refine_speed(0);
}

// Needs the dashes of an earlier look. It first widens and checks the list, then fills the gaps
// between dashes, and brings in dots once both waveforms can be made.
bool CwDecoder::cw_region_stage() {
    if (list_.size() == 0)
        return false;
    cw_extend_back();
    cw_extend_front();
    if (!cw_long_run_check())
        return false;

    const auto guess_short = [&] { return cw_short_region_guesses(list_, waveforms_, Neighbours::DASHES); };
    // Each new guess can make others possible: the dash waveform is remade after every successful
    // round of short guesses, and a character guess sends the loop back to them. It ends when
    // neither adds anything.
    do {
        while (guess_short() > 0)
            if (!waveforms_.make_dash_template(list_))
                return false;
    } while (cw_character_guesses(list_, waveforms_) > 0);

    list_.decoded_cwspeed();
    if (!waveforms_.make_dash_template(list_) || !waveforms_.make_dot_template(list_))
        return false;
    guess_short();
    // Set for the last round alone, so the display gets the correlations of that round and not
    // those of the repeated guesses above.
    waveforms_.trace = [this](SamplePos position, Complex weight, Complex sample) {
        display_.correlated(position, weight, sample);
    };
    cw_short_region_guesses(list_, waveforms_, Neighbours::DASHES_AND_DOTS);
    waveforms_.trace = nullptr;
    cw_decode_state = CwState::FINISHING;
    return true;
}

// Takes in newly arrived runs and looks for dashes behind the last known one.
bool CwDecoder::cw_extend_stage() {
    const int known = list_.size();
    if (known == 0)
        return false;
    runs_.update_cw_runs_to_key(signal_, settled_);
    cw_extend_back();
    cw_decode_state = CwState::FINISHING;
    if (list_.size() > known)
        return cw_long_run_check();
    // With no new dash, the region now begins at the newest run, so a later search over the region
    // does not go through the old runs again.
    runs_.cw_region_start = runs_.cw_runs_ptr;
    return true;
}

} // namespace nivora
