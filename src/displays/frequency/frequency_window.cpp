/*
 * Runs the window for the centre frequency and the hardware gain, both of which can be stepped by
 * arrows or typed in. init_fg() fills the record from its file or from defaults that suit the
 * receiver, and has to come before open_fg(), which shows the window and tunes the hardware.
 * Whoever sets a new frequency names the work that has to follow, and follow_center_freq() does
 * such work in a fixed order. The record is written by save_fg() alone, which other threads may
 * call too.
 */
#include "displays/frequency/frequency_window.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/converter.h"
#include "core/params/device_codes.h"
#include "core/params/graph_file.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/params/tg.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/dispatch.h"
#include "hardware/qmk/qmk.h"
#include "streams/recording/playback_state.h"
#include "wideband/freq_scale.h"
#include "wideband/listening.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_FG_FREQUENCY_DOWN = 82;
constexpr int HELP_FG_FREQUENCY_UP = 83;
constexpr int HELP_FG_FREQUENCY = 84;
constexpr int HELP_FG_GAIN_UP = 85;
constexpr int HELP_FG_GAIN_DOWN = 86;
constexpr int HELP_FG_GAIN = 87;
constexpr int HELP_FG_EDGE = 101;

// Both the longest entry that can be typed and the width in which the frequency is shown.
constexpr int FREQUENCY_CHARACTERS = 8;
constexpr int GAIN_CHARACTERS = 4;

using Record = FrequencyRecord;

constexpr Field<Record> fg_fields[] = {
    {"yborder", &Record::yborder},     {"direction", &Record::direction},
    {"gain", &Record::gain},           {"gain_inc", &Record::gain_inc},
    {"fq inc", &Record::fq_inc},       {"Center freq", &Record::center_freq},
    {"Tune freq", &Record::tune_freq},
};

struct DeviceDefaults {
    int gain = 0;
    int gain_inc = 0;
    double fq_inc = 0.05;
    double center_freq = 7;
};

// What a case leaves out keeps the value given in the struct: a Perseus gets gain 0 and 7 MHz, but
// steps of 5 dB and 0.1 MHz.
DeviceDefaults defaults_for(int device) {
    switch (device) {
    case DEV_RTL2832:
    case DEV_MIRICS: return {.gain = 15, .gain_inc = 5, .fq_inc = 0.5, .center_freq = 97};
    case DEV_SDR14:
    case DEV_SDRIQ:
    case DEV_PERSEUS:
    case DEV_SDRIP:
    case DEV_EXCALIBUR:
    case DEV_BLADERF:
    case DEV_OPENHPSDR:
    case DEV_AFEDRI_NET: return {.gain_inc = 5, .fq_inc = 0.1};
    case DEV_ELAD_FDMS1: return {.gain_inc = 20, .fq_inc = 0.1};
    default: return {};
    }
}

WindowRect fg_default_rect() {
    const int top = 3 * screen_height / 4;
    return {top, top + 3 * text_height, 0, 13 * text_width};
}

// Depends on the receiver, so the device number must be known by now. `yborder` is not set here,
// since place() derives it from the edges.
void fg_defaults() {
    static_cast<WindowRect&>(fg) = fg_default_rect();
    const DeviceDefaults defaults = defaults_for(ui.rx_ad_device_no);
    fg.direction = 1;
    fg.gain = defaults.gain;
    fg.gain_inc = defaults.gain_inc;
    fg.fq_inc = defaults.fq_inc;
    set_center_freq(defaults.center_freq);
}

// Asked by the arrows for each step and by press_inside() before it opens an entry, so the
// functions that accept typed values do not ask again.
bool controls_locked() {
    return ui.network_flag == NET_SEND_RAW18 || qmk_state != 0;
}

int text_x() {
    return fg.xleft + 5 * text_width / 2;
}

int frequency_y() {
    return fg.yborder - text_height - 1;
}

int gain_y() {
    return fg.ybottom - text_height;
}

void step_frequency(int direction) {
    // The frequency stops at 0 instead of going negative. A step tunes but does not ask for a
    // save, unlike a typed frequency.
    if (!controls_locked())
        set_center_freq(std::max(fg.center_freq + direction * fg.fq_inc, 0.0), {.tune = true});
}

void step_gain(int direction) {
    if (controls_locked())
        return;
    // Added in 64 bits, so that a large step cannot overflow before the sum is brought back into
    // range.
    fg.gain = saturate(fg.gain + direction * std::int64_t{fg.gain_inc});
    set_hardware_gain();
}

void fg_set_center_freq(const EntryValue& typed) {
    constexpr double STEPS_PER_MHZ = 10000;
    constexpr double PERSEUS_LIMIT_MHZ = 39.9999995;
    // Rounds to 100 Hz: 14.12344 becomes 14.1234. The operator types the dial frequency, which the
    // converter turns into the one for the hardware; the limits below apply to the latter.
    const double mhz = hardware_mhz(std::round(typed.as_double() * STEPS_PER_MHZ) / STEPS_PER_MHZ);
    const bool out_of_reach = mhz < 0 || (ui.rx_ad_device_no == DEV_PERSEUS && mhz >= PERSEUS_LIMIT_MHZ);
    if (typed.as_double() >= 0 && !out_of_reach)
        set_center_freq(mhz, {.tune = true, .save = true});
    // Asked for after a refused entry as well, so that the valid frequency replaces what was
    // typed.
    request_redraw(redraw_center_freq);
}

void fg_set_fq_inc(const EntryValue& typed) {
    constexpr double FINEST_MHZ = 0.0001;
    constexpr double COARSEST_MHZ = 10.1;
    // Both limits are allowed. Anything outside is ignored, and the step stays as it was.
    if (FINEST_MHZ <= typed.as_double() && typed.as_double() <= COARSEST_MHZ) {
        fg.fq_inc = typed.as_double();
        save_fg();
    }
    request_redraw(redraw_center_freq);
}

void fg_set_gain(const EntryValue& typed) {
    fg.gain = typed.as_int();
    set_hardware_gain();
    save_fg();
    // The gain is drawn from here directly, not through a redraw request, so the screen thread has
    // to be held off meanwhile.
    const ScreenPause pause;
    show_fg_gain();
}

class FrequencyWindow : public GraphWindow {
public:
    FrequencyWindow()
        : GraphWindow(
              fg,
              {.type = WINTYPE_FG, .fixed_size = true, .edge_help = HELP_FG_EDGE, .yborder = &fg.yborder}) {}

private:
    WindowSize min_size() const override {
        // A newcomer's window is a row taller, to make room for the title that lay_out() writes.
        return {13 * text_width, is_newcomer() ? 4 * text_height + 4 : 3 * text_height};
    }

    void place() override {
        GraphWindow::place();
        // Needs the final edges, hence the base class goes first. With edges at 600 and 648 the
        // border is at 624; for a newcomer it lies lower, so that the title's row is added to the
        // upper half.
        fg.yborder = (fg.ytop + fg.ybottom) / 2 + (is_newcomer() ? text_height / 2 + 2 : 0);
    }

    /// The border follows from the edges.
    std::optional<WindowPlace> default_place() const override {
        return WindowPlace{fg_default_rect(), fg.yborder};
    }

    void lay_out() override {
        if (is_newcomer())
            text_at_pixel(fg.xleft + 2, fg.ytop + text_height / 2 - 2, "Center Freq");
        const int left = fg.xleft + text_width;
        const int right = fg.xright - text_width;
        const int upper = fg.yborder - text_height / 2 - 2;
        const int lower = fg.ybottom - text_height / 2 - 2;
        add_letter_button(right, upper, GLYPH_UP, HELP_FG_FREQUENCY_UP, [] { step_frequency(1); });
        add_letter_button(left, upper, GLYPH_DOWN, HELP_FG_FREQUENCY_DOWN, [] { step_frequency(-1); });
        add_letter_button(right, lower, GLYPH_UP, HELP_FG_GAIN_UP, [] { step_gain(1); });
        add_letter_button(left, lower, GLYPH_DOWN, HELP_FG_GAIN_DOWN, [] { step_gain(-1); });
        // The gain is written at once, while the frequency follows with the redraw that
        // request_redraws() asks for.
        show_fg_gain();
    }

    void save() override { save_fg(); }
    void request_redraws() override { request_redraw(redraw_center_freq); }

    MouseAction press_inside(MousePress press) override {
        const bool left = press.button == MouseButton::LEFT;
        if (controls_locked())
            return {};
        // Above the border the left button opens the frequency and any other button its step, both
        // in the same place. Below it just the left button counts, and not while a file is played,
        // as there is no hardware gain to set then.
        if (press.y < fg.yborder)
            open_num_entry(
                {NUM_ENTRY_DOUBLE, FREQUENCY_CHARACTERS, left ? fg_set_center_freq : fg_set_fq_inc}, text_x(),
                frequency_y());
        else if (left && !input_is_file())
            open_num_entry({NUM_ENTRY_INT, GAIN_CHARACTERS, fg_set_gain}, text_x(), gain_y());
        return {};
    }

    int help_inside(int /*x*/, int y) const override {
        return y < fg.yborder ? HELP_FG_FREQUENCY : HELP_FG_GAIN;
    }
};

FrequencyWindow frequency_window;

} // namespace

Fields<FrequencyRecord> fg_file_fields() {
    return fg_fields;
}

void init_fg() {
    if (!read_graph_file(GRAPH_FG, fg, fg_fields, fg_defaults)) {
        fg_defaults();
        // A file that is there but damaged waits for the operator's first change, as every window's does;
        // the defaults are written at once only in place of a missing one.
        if (!file_exists(graph_file_name(GRAPH_FG)))
            save_fg();
    }
    // A recording brings its own direction, which replaces the one in the record. With live input
    // the record decides, reduced to -1 or 1; a 0 counts as 1.
    if (input_is_file())
        fg.direction = passband_direction;
    else
        passband_direction = fg.direction < 0 ? -1 : 1;
    update_freq_scale();
}

void open_fg() {
    init_qmk_units();
    frequency_window.open();
    set_hardware_frequency();
}

void save_fg() {
    // Keys and drivers save from their own threads; the pause lets them in one at a time and keeps the edges
    // still.
    const ScreenPause pause;
    // While the frequency comes from the input, nothing is written, so the file keeps the
    // operator's own settings.
    if (!freq_from_input_flag)
        write_graph_file(GRAPH_FG, fg, fg_fields);
}

void show_fg_gain() {
    if (frequency_window.shown())
        text_at_pixel(text_x(), gain_y(), format("%3d dB", fg.gain.load()));
}

void show_fg_frequency() {
    if (!frequency_window.shown())
        return;
    const std::string text = format("%*.3f", FREQUENCY_CHARACTERS, dial_mhz(fg.center_freq));
    // Keeps the last 8 characters, so the kHz part survives: 10368.100 shows as "0368.100". The
    // format pads to at least 8, so the start cannot fall before the text.
    text_at_pixel(text_x(), frequency_y(), text.substr(text.size() - FREQUENCY_CHARACTERS));
    // An entry may be open at the very place just written over, so it is drawn again on top.
    show_num_entry();
}

void fg_new_center_freq() {
    // The transmit frequency is taken over only while the transmitter is in use.
    if (!tx_active)
        return;
    set_center_freq(tg.freq, {.tune = true, .listen = true, .redraw = true, .save = true});
}

void follow_center_freq(double mhz, CenterFreqFollowUp then) {
    if (then.tune)
        set_hardware_frequency();
    if (then.place)
        update_freq_scale();
    // Comes after the scale update, because the listening position counts from the low edge of the
    // spectrum. With 7.05 MHz and an edge at 7000000 Hz it is 50000 Hz, before the limits are
    // applied.
    if (then.listen)
        set_mix1_freq(0, limit_listening_freq(1e6 * mhz - spectrum_low_edge_hz));
    if (then.redraw)
        request_redraw(redraw_center_freq);
    if (then.save)
        save_fg();
}

} // namespace nivora
