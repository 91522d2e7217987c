// Everything here is touched only with the screen thread paused, which also keeps the callers apart.
#include "hardware/funcube/funcube.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/par_file.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/control_window.h"
#include "hardware/funcube/funcube_tuner.h"

#include <algorithm>
#include <cstdio>

namespace nivora {
namespace {

constexpr int MAX_IF_GAIN_DB = 59;
constexpr int MAX_PPB = 255000;
constexpr int PPB_STEP = 100;

struct FcdRecord : WindowRect {
    int center_freq = 1000000; ///< Hz
    int freq_increment = 100;  ///< kHz
    int lna = 1;
    int mixer_gain = 1;
    int rf_filter = 0; ///< only kept in the file, like the next
    int if_filter = 0;
    int ppb_correction = 0;
    int if_gain = 0; ///< dB
    int bias_t = 0;
    int was_opened = 0;
};

constexpr Field<FcdRecord> fcdgr_fields[] = {
    {"fcdgr_xleft          ", &FcdRecord::xleft},
    {"fcdgr_ytop           ", &FcdRecord::ytop},
    {"center_freq          ", &FcdRecord::center_freq},
    {"freq_increment       ", &FcdRecord::freq_increment},
    {"lna_on_off           ", &FcdRecord::lna},
    {"mixer_gain_on_off    ", &FcdRecord::mixer_gain},
    {"rf_filter_val        ", &FcdRecord::rf_filter},
    {"if_filter_val        ", &FcdRecord::if_filter},
    {"ppb_correction       ", &FcdRecord::ppb_correction},
    {"if_gain              ", &FcdRecord::if_gain},
    {"bias_t_on_off        ", &FcdRecord::bias_t},
    {"dummy_entry_to_end   ", &FcdRecord::was_opened},
};

struct Switch {
    FcdTuner::Setting setting;
    int FcdRecord::*state;
    const char* label;
    const char* failure;
};

constexpr Switch SWITCHES[] = {
    {FcdTuner::LNA, &FcdRecord::lna, "Low Noise Amp: %3s",
     "new_fcd_lna_on_off: Failed to change LNA setting\n"},
    {FcdTuner::MIXER_GAIN, &FcdRecord::mixer_gain, "Mixer Gain   : %3s",
     "new_fcd_mixer_gain: Failed to change MixerGain setting\n"},
    {FcdTuner::BIAS_T, &FcdRecord::bias_t, "Bias T       : %3s",
     "new_fcd_biasT: Failed to change BIAS T setting\n"},
};

FcdRecord fcdgr;
std::optional<FcdTuner> tuner; ///< from open_fcd to the end of the run
Colour fcd_freq_colour = LIGHT_GREEN;

std::string file_name() {
    return std::string(rx_mode_names[rx_mode].par_file) + "_hwd_fcdgr";
}

const char* status_text() {
    return std::array{"Not Found", "BootLoad", "Running"}[tuner->fcd_status()];
}

void toggle(const Switch& which) {
    const int wanted = fcdgr.*which.state == 0;
    if (tuner->write_value_to_fcd(which.setting, wanted))
        fcdgr.*which.state = wanted;
    else
        std::fputs(which.failure, stderr);
}

class FcdWindow final : public ControlWindow {
public:
    FcdWindow() : ControlWindow(fcdgr, WINTYPE_FCDPP) {}

    void show_fcdgr() const {
        if (!shown())
            return;
        text_at(
            1.5, 0.35,
            fit_text(format("FunCubeDongle Pro+  %4s         NIVORA  %s mode", status_text(), mode_name()),
                     56),
            YELLOW);
        double row = 1.5;
        for (const Switch& which : SWITCHES)
            text_at(1.5, row++, format(which.label, fcdgr.*which.state ? "On" : "Off"), LIGHT_CYAN);
        text_at(31, 1.5, format_freq_29("FCDPP Freq: ", fcdgr.center_freq), fcd_freq_colour);
        text_at(31, 2.5, fit_text(format("VFO incr (Khz) : %d", fcdgr.freq_increment), 25), GREY);
        text_at(31, 3.5, fit_text(format("PPB correction : %d", fcdgr.ppb_correction), 25), GREY);
    }

    void save() override { static_cast<void>(write_par_file(file_name(), bind_fields(fcdgr, fcdgr_fields))); }

private:
    void lay_out() override {
        draw_dividers();
        int line = 1;
        for (const Switch& which : SWITCHES)
            add_switch(16, 20, line++, [&which] { toggle(which); });
        add_arrow(58.7, 3, GLYPH_UP,
                  [] { fcdgr.ppb_correction += fcdgr.ppb_correction < MAX_PPB ? PPB_STEP : 0; });
        add_arrow(57.2, 3, GLYPH_DOWN,
                  [] { fcdgr.ppb_correction -= fcdgr.ppb_correction > -MAX_PPB ? PPB_STEP : 0; });
        add_entry(48, 6, 2, [](int khz) { fcdgr.freq_increment = std::clamp(khz, 1, 100000); });
        add_entry(48, 6, 3, [](int ppb) {
            if (std::abs(ppb) <= MAX_PPB)
                fcdgr.ppb_correction = ppb;
        });
        set_fcd_frequency();
    }
};

FcdWindow window;

} // namespace

void open_fcd() {
    const ScreenPause pause;
    if (!read_par_file(file_name(), bind_fields(fcdgr, fcdgr_fields))) {
        fcdgr = {};
        window.set_default_place();
    }
    fcdgr.was_opened = 1;
    tuner.emplace();
    for (const Switch& which : SWITCHES)
        fcdgr.*which.state = tuner->read_value_from_fcd(which.setting).value_or(fcdgr.*which.state);
    fcdgr.if_gain = tuner->read_value_from_fcd(FcdTuner::IF_GAIN).value_or(fcdgr.if_gain);
    fg.gain = fcdgr.if_gain;
    fg.gain_inc = 1;
    window.open_for_run();
    set_center_freq(fcdgr.center_freq / 1e6, {.tune = true, .redraw = true}); // the scale comes along
}

void close_fcd() {
    tuner.reset();
}

void set_fcd_frequency() {
    const ScreenPause pause;
    if (!tuner)
        return;
    fg.fq_inc = 0.001 * fcdgr.freq_increment;
    const double mhz = std::clamp<double>(fg.center_freq, FCD_MIN_MHZ, FCD_MAX_MHZ);
    const FcdFrequency wanted(mhz, fcdgr.ppb_correction);
    const auto confirmed = tuner->set_frequency(wanted.sent_hz);
    const bool as_asked = confirmed && saturate(*confirmed) == wanted.sent_hz;
    fcd_freq_colour = as_asked && mhz == fg.center_freq ? LIGHT_GREEN : LIGHT_RED;
    fcdgr.center_freq = wanted.nominal_hz;
    double tuned_mhz = mhz;
    if (confirmed && !as_asked) {
        fcdgr.center_freq = saturate(*confirmed);
        tuned_mhz = (static_cast<double>(*confirmed) - wanted.correction_hz) / 1e6;
    }
    set_center_freq(tuned_mhz);
    if (tuner->fcd_status() != FcdTuner::RUNNING)
        std::fprintf(stderr, "fcdpp: FAILED TO SET FCD FREQ! mode: %s, ask:%d, got:%d\n", status_text(),
                     wanted.sent_hz, 0);
    window.show_fcdgr();
    window.save();
}

void set_fcd_gain() {
    const ScreenPause pause;
    fg.gain_inc = 1;
    fg.gain = std::clamp<int>(fg.gain, 0, MAX_IF_GAIN_DB);
    if (!tuner)
        return;
    tuner->write_value_to_fcd(FcdTuner::IF_GAIN, fg.gain);
    fcdgr.if_gain = tuner->read_value_from_fcd(FcdTuner::IF_GAIN).value_or(fcdgr.if_gain);
    fg.gain = fcdgr.if_gain;
}

void fcd_setup() {
    nvr_clear_screen();
    text_at_cell(3, 3, "FCDProPlus selected. (Nothing to do)");
    text_at_cell(3, 6, PRESS_ANY_KEY);
    await_key();
}

} // namespace nivora
