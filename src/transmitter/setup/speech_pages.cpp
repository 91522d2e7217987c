/*
 * Describes the pages of the speech set-up as data: the key and name of each, its help text, the
 * graphs in its menu and the keys that change a parameter. The texts are formatted with the values
 * of the moment, so speech_pages has to be called again after a change. SpeechSetup looks entries,
 * pages and graphs up by their key characters, and an entry's letter wins over a page's.
 */
#include "transmitter/setup/speech_pages.h"

#include "core/base/format.h"
#include "core/params/ui.h"

namespace nivora {
namespace {

using Graph = SpeechPage::Graph;
using enum SpeechCurve::Kind;

// These shared graphs carry their digit with them, so a page can list one only where that digit is
// still free.
constexpr Graph MIC_FILTERED{'3', "Mic filtered spectrum.", nullptr, {NARROW, Tap::MIC_SPECTRUM}};
constexpr Graph MIC_FILTERED_WIDE{'4', "Mic filtered wide.", nullptr, {WIDE, Tap::MIC_SPECTRUM}};
constexpr Graph AFTER_AGC{'5', "F muted", "time funct AGC.", {TIME, Tap::AGC_TIME}};
constexpr Graph AFTER_CLIPPER{'6', "T,F muted", "AGC clipped.", {TIME, Tap::CLIPPED_TIME}};

// low_hz and high_hz describe the passband in use and may differ from lowest_freq and
// highest_freq, which 'L' and 'H' change, because a running chain works in whole bins.
SpeechPage soundcard_page(double low_hz, double high_hz) {
    return {'M',
            "Soundcard",
            {"Verify AF clip level. (Some device drivers give too few bits)",
             "Use mixer program to set volume for the AF to never reach",
             "its maximum during normal operation.",
             "Press 'L' or 'H' to change cut-off frequencies,'F','B' or 'T'",
             "for slope, bass or treble to change frequency response.",
             format("Low %.0fHz  High %.0fHz  Slope %ddB/kHz  Bass %ddB  Treble %ddB", low_hz, high_hz,
                    ssbproc.slope, ssbproc.bass, ssbproc.treble)},
            {{'1', "Mic raw time funct.", nullptr, {MIC_RAW_TIME}},
             {'2', "Mic raw spectrum.", nullptr, {MIC_RAW_SPECTRUM}},
             MIC_FILTERED,
             MIC_FILTERED_WIDE,
             {'5', "Filter.", nullptr, {FILTER}}},
            {{'B', "Bass:", 6, 4, &SsbParameters::bass, -50, 50},
             {'F', "Slope:", 7, 4, &SsbParameters::slope, -50, 50},
             {'H', "High:", 6, 5, &SsbParameters::highest_freq, 1000, ui.tx_ad_speed / 2},
             {'L', "Low:", 5, 4, &SsbParameters::lowest_freq, 1, 3000},
             {'T', "Treble:", 8, 4, &SsbParameters::treble, -50, 50}}};
}

// SpeechSetup::mute_threshold tests for this 'Q' and colours the curves red on this page alone, so
// the letter must be changed in both places. It also adds the two thresholds together.
SpeechPage mute_page() {
    return {'Q',
            "Mute",
            {"Press 'F' to set frequency domain threshold or",
             "Press 'T' to set time domain threshold for signal",
             "to become muted when only background noise is present.",
             format("Thresholds:  F=%d dB   T=%d dB", ssbproc.mic_f_threshold, ssbproc.mic_t_threshold)},
            {{'1', "F muted", "time func.", {TIME, Tap::MUTED_TIME}},
             {'2', "F muted spectrum.", nullptr, {NARROW, Tap::MUTED_SPECTRUM}},
             MIC_FILTERED,
             MIC_FILTERED_WIDE,
             {'5', "F muted", "time func AGC.", {TIME, Tap::AGC_TIME}},
             AFTER_CLIPPER},
            {{'F', "Freq domain:", 13, 3, &SsbParameters::mic_f_threshold, 0, 120},
             {'T', "Time domain:", 13, 3, &SsbParameters::mic_t_threshold, 0, 120}}};
}

// Has only the digits '5' and '6', so a '1' still selected from another page shows the last graph,
// the clipped signal. The time constant is kept in hundredths of a second: 0.5 typed is stored as
// 50 and shown as 0.50, and its limits apply to the number as typed.
SpeechPage agc_page() {
    return {'A',
            "AGC",
            {"Press 'V' to set mic volume for suitable AGC action", "or 'T' to set decay time constant",
             format("Vol=%d dB   T=%.2f sek", ssbproc.mic_gain, 0.01 * ssbproc.mic_agc_time)},
            {AFTER_AGC, AFTER_CLIPPER},
            {{'V', "Volume:", 8, 3, &SsbParameters::mic_gain, 0, 120},
             {'T', "Time constant:", 15, 6, &SsbParameters::mic_agc_time, 0, 1000, 100}}};
}

// SpeechMeters adds this gain to the peak after the AGC to get the clip bar, whose length of 30 dB
// must agree with the text here.
SpeechPage clip_page() {
    return {'C',
            "RF clip",
            {"Press 'B' to set RF1 gain for desired clip level.", "Bar range is 0 to 30 dB",
             format("RF1 gain=%d dB", ssbproc.rf1_gain)},
            {{'1', "Clipped spectrum wide.", nullptr, {WIDE, Tap::CLIPPED_SPECTRUM}},
             {'2', "Clipped spectrum narrow.", nullptr, {NARROW, Tap::CLIPPED_SPECTRUM}},
             {'3', "Filtered clipped spectrum wide.", nullptr, {WIDE, Tap::FILTERED_SPECTRUM}},
             {'4', "Filtered clipped spectrum narrow.", nullptr, {NARROW, Tap::FILTERED_SPECTRUM}},
             AFTER_AGC,
             AFTER_CLIPPER},
            {{'B', "Clipper gain:", 15, 3, &SsbParameters::rf1_gain, -50, 120}}};
}

// alc_time is kept in tenths of a millisecond, hence the factor 10 in its entry: 2.5 typed is
// stored as 25. The seven graphs fill menu rows 0 to 6, just above the file keys on row 7.
SpeechPage alc_page() {
    return {'P',
            "ALC",
            {format("Press 'T' to change ALC time constant. Current: %.1f ms.", 0.1 * ssbproc.alc_time),
             format("Press 'U' to change FFT time span. Current: %d ms.", ssbproc.block_time),
             format("Press 'D' to change output delay margin. Current: %d ms.", ssbproc.delay_margin),
             format("Press 'E' to change frequency shift. Current: %d Hz.", ssbproc.freq_shift)},
            {{'1', "Filtered time funct", "before ALC.", {TIME, Tap::FILTERED_TIME}},
             {'2', "Filtered time funct", "with ALC.", {TIME, Tap::ALC_TIME}},
             {'3', "ALC factor", nullptr, {TIME, Tap::ALC_FACTOR}},
             {'4', "Spectrum after ALC.", nullptr, {ALC_SPECTRUM}},
             {'5', "Re-sampled", "time funct.", {TIME, Tap::RESAMPLED_TIME}},
             {'6', "Tx out. Resampled spectrum.", nullptr, {WIDE, Tap::OUTPUT_SPECTRUM}},
             {'7', "Tx out", "time funct.", {TIME, Tap::OUTPUT_TIME}}},
            {{'T', "ALC time constant:", 18, 6, &SsbParameters::alc_time, 0, 1000, 10},
             {'U', "FFT time span:", 14, 6, &SsbParameters::block_time, 5, 100},
             {'D', "Output delay margin:", 20, 6, &SsbParameters::delay_margin, 1, 50},
             {'E', "Frequency shift:", 16, 6, &SsbParameters::freq_shift, -ui.tx_da_speed / 2,
              ui.tx_da_speed / 2}}};
}

} // namespace

// SpeechSetup keeps the current page as an index from one call to the next, so the order must not
// depend on the parameters. It also matches the order of the bars, beside which the pages are
// listed.
std::vector<SpeechPage> speech_pages(double low_hz, double high_hz) {
    return {soundcard_page(low_hz, high_hz), mute_page(), agc_page(), clip_page(), alc_page()};
}

} // namespace nivora
