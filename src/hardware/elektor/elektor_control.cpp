/*
 * Turns the centre frequency, the listening frequency and the operator's record into an aerial
 * input, a preselector value and an oscillator setting, and hands them to the unit. The input that
 * the unit last accepted decides which curve is in use, so the input has to be settled before the
 * preselector. The curves are read on construction, may be changed by hand adjustments during the
 * run, and go back to their file on request.
 */
#include "hardware/elektor/elektor_control.h"

#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace nivora {
namespace {

constexpr const char* PAR_PRESELECTOR = "par_elektor_preselector";

// The two inputs without a preselector, and where one takes over from the other.
constexpr int LOW_PASS_INPUT = 1;
constexpr int HIGH_PASS_INPUT = 2;
constexpr double CROSSOVER_MHZ = 1.6;

PreselectorCurves read_elektor_preselector() {
    if (const auto text = read_text_file(PAR_PRESELECTOR))
        return parse_preselector_curves(*text);
    std::fprintf(stderr, file_exists(PAR_PRESELECTOR) ? "Cannot open %s\n" : "Cannot find %s\n",
                 PAR_PRESELECTOR);
    return {};
}

} // namespace

ElektorControl::ElektorControl(ElektorRecord& record)
    : record_(record), curves_(read_elektor_preselector()) {}

bool ElektorControl::elektor_send_frequency() {
    set_center_freq(std::clamp<double>(fg.center_freq, ELEKTOR_MIN_MHZ, ELEKTOR_MAX_MHZ));
    // The band found here, 0 to 5, picks the tuning step and the crystal trim from the record. A
    // step of 20 kHz becomes an fq_inc of 0.02.
    oscillator_ = ElektorOscillator(fg.center_freq);
    fg.fq_inc = 0.001 * record_.freq_incr_khz[oscillator_.band];
    // The input goes first because table_in_use() looks at what the unit has accepted. After a
    // failure no input counts as set, so there would be no curve to follow.
    if (!unit_.set_elektor_mux(elektor_auto_mux()))
        return false;
    elektor_update_preselector();
    return unit_.set_oscillator(oscillator_, record_.xtal_fine[oscillator_.band]);
}

bool ElektorControl::send_gain() {
    return unit_.set_elektor_att(fg.gain);
}

void ElektorControl::follow_listening_frequency(double khz) {
    listening_khz_ = std::max(0, saturate(khz));
    elektor_update_preselector();
}

/// Until a signal has been chosen, the whole megahertz of the centre frequency stand in.
int ElektorControl::tuned_khz() const {
    return listening_khz_ != 0 ? listening_khz_ : 1000 * saturate(fg.center_freq.load());
}

int ElektorControl::elektor_auto_mux() const {
    if (record_.egr_mux != ELEKTOR_AUTOMATIC_INPUT)
        return record_.egr_mux;
    // Where curves overlap, the lowest input wins. If table 1 is the first to cover the frequency,
    // the answer is input 4. With no curve covering it, 1.0 MHz goes to input 1, and 1.6 MHz
    // itself to input 2.
    for (int table = 0; table < std::ssize(curves_); ++table)
        if (curves_[table].covers(tuned_khz()))
            return FIRST_PRESELECTOR_INPUT + table;
    return fg.center_freq < CROSSOVER_MHZ ? LOW_PASS_INPUT : HIGH_PASS_INPUT;
}

int ElektorControl::table_in_use() const {
    // Input 5 gives table 2. Inputs 1 and 2, and the -1 of an input not yet set, come out negative
    // and mean no preselector.
    const int table = input_in_use() - FIRST_PRESELECTOR_INPUT;
    return table >= 0 && table < std::ssize(curves_) ? table : -1;
}

/// A value that the operator has set by hand stays until the input or the frequency changes.
void ElektorControl::elektor_update_preselector() {
    const std::pair now(table_in_use(), tuned_khz());
    if (now.first < 0 || now.second == 0 || now == preselected_for_)
        return;
    elektor_presel_value_ = curves_[now.first].value_at(now.second);
    // The pair is noted after a successful write, so a failed one is tried again at the next call
    // even if nothing has moved.
    if (unit_.elektor_send_preselector(elektor_presel_value_))
        preselected_for_ = now;
}

std::optional<int> ElektorControl::preselector() const {
    return table_in_use() < 0 ? std::nullopt : std::optional(elektor_presel_value_);
}

void ElektorControl::set_preselector(int value, bool learn) {
    const int table = table_in_use();
    if (table < 0)
        return;
    elektor_presel_value_ = std::clamp(value, 0, PreselectorCurve::MAX_VALUE);
    if (learn) {
        // The point is learned at the listening frequency itself, not at the centre frequency that
        // tuned_khz() may put in its place. While no signal is chosen this is 0, which learn()
        // ignores.
        curves_[table].learn({listening_khz_, elektor_presel_value_});
        curves_changed_ = true;
    }
    unit_.elektor_send_preselector(elektor_presel_value_);
}

void ElektorControl::write_elektor_preselector() {
    if (!curves_changed_ || record_.egr_mux == ELEKTOR_AUTOMATIC_INPUT)
        return;
    // The flag stays up when the file could not be replaced, so a later call writes again.
    curves_changed_ = !replace_file(PAR_PRESELECTOR, preselector_curves_text(curves_));
    if (curves_changed_)
        std::fprintf(stderr, "Writing to %s failed: errno=%d\n", PAR_PRESELECTOR, errno);
}

} // namespace nivora
