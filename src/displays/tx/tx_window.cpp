/*
 * Runs the TX window: shows the transmitter's settings and turns clicks and typed numbers into new
 * ones. init_tg reads the window's and the processor's parameters, switches the output off and
 * opens the window. lay_out places the fields and attaches their actions, and show_fields later
 * writes the current values into the same boxes. Typed numbers pass through the tg_new_ functions,
 * which clamp most of them, apply them and in some cases save them; the window is then made anew.
 */
#include "displays/tx/tx_window.h"

#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/network_flags.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "hardware/qmk/qmk.h"
#include "hardware/tx_control.h"
#include "streams/tx_keying.h"
#include "transmitter/transmitter.h"
#include "transmitter/tx_chain.h"
#include "transmitter/tx_window_file.h"
#include "transmitter/txproc_file.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_NO_TXPROC_FILE = 1428;

constexpr int HELP_MOVE_WINDOW = 101;
constexpr int HELP_TX_FREQUENCY_DOWN = 103;
constexpr int HELP_TX_FREQUENCY_UP = 104;
constexpr int HELP_TX_FREQUENCY = 105;
constexpr int HELP_TXPROC_NUMBER = 106;
constexpr int HELP_TX_ATTENUATION = 107;

void tune_transmitter(double mhz) {
    tg.freq = mhz;
    set_tx_frequency();
}

void step_frequency(int direction) {
    // The arrows leave the frequency alone unless qmk_state is 0.
    if (qmk_state == 0)
        tune_transmitter(tg.freq + direction * tg.fq_inc);
}

void tg_new_spproc_no(const EntryValue& value) {
    // The new number is in place before the file is read, and the old one is kept so that a failed
    // read can put it back. Negative input becomes 0 and too large a number MAX_TXPROC_NUMBER.
    const int before = tg.spproc_no.exchange(std::clamp(value.as_int(), 0, MAX_TXPROC_NUMBER));
    if (!read_txproc_par())
        tg.spproc_no = before;
    else if (txproc_kind() == TXPROC_CW)
        place_tx_carrier(cwproc.carrier_freq);
}

void tg_new_freq(const EntryValue& value) {
    tune_transmitter(value.as_double());
}

void tg_new_level(const EntryValue& value) {
    tg.level_db = std::clamp(value.as_double(), 0.0, MAX_TX_ATTENUATION_DB);
}

void tg_new_mute_on(const EntryValue& value) {
    // Both times are set in one call, so the one that was not typed is passed on unchanged.
    // Negative input counts as 0. The result goes to the processor file, not to the window's own.
    set_tx_mute_times(std::max(0, value.as_int()), tx_mute_off_time);
    save_txproc_par(false);
}

void tg_new_mute_off(const EntryValue& value) {
    set_tx_mute_times(tx_mute_on_time, std::max(0, value.as_int()));
    save_txproc_par(false);
}

/// Four digits before the point and six after it.
std::string frequency_text() {
    const std::string text = format("%11.6f", tg.freq.load());
    // The format gives at least 11 characters, so the subtraction cannot go below zero. Longer
    // numbers lose their leading digits: 10368.1 shows as "0368.100000", while 144.3 is padded to
    // " 144.300000".
    return text.substr(text.size() - 11);
}

class TxWindow final : public GraphWindow {
public:
    TxWindow()
        : GraphWindow(
              tg, {.type = WINTYPE_TG, .fixed_size = true, .edge_help = HELP_MOVE_WINDOW, .edge_depth = 0}) {}

    void show_fields() const {
        if (!shown())
            return;
        const TextColour plain(GREY);
        show_button(frequency_, frequency_text());
        show_button(file_number_, format("Proc %02d", tg.spproc_no.load()));
        // Cut or filled to 7 characters, as the box is seven and a half wide.
        show_button(mute_on_, fit_text(format("dwn %d", tx_mute_on_time.load()), 7));
        show_button(mute_off_, fit_text(format("up %d", tx_mute_off_time.load()), 7));
        show_button(attenuation_, fit_text(format("Att %.1f dB", tg.level_db.load()), 12));
        if (rx_mode == RX_MODE_RADAR)
            show_button(radar_interval_, format("%d", cwproc.radar_interval.load()));
        // Declared after the other fields are written, so this colour applies to the output switch
        // alone. Both of its texts have three characters and cover each other fully.
        const TextColour state(tx_output_on ? YELLOW : CYAN);
        show_button(output_switch_, tx_output_on ? "On " : "Off");
    }

private:
    WindowSize min_size() const override {
        // Radar mode needs two more characters of width for the interval at the end of the bottom
        // row.
        return {(rx_mode == RX_MODE_RADAR ? 23 : 21) * text_width, 3 * text_height + 12};
    }
    void save() override { write_tg_par(); }
    void request_redraws() override { request_redraw(redraw_tg); }

    void lay_out() override {
        const int tw = text_width;
        const int th = text_height;
        const int arrow_y = tg.ybottom - th / 2 - 2;
        // The layout grows from this arrow button: the bottom row runs to the right of it, and the
        // two rows above are measured from its top edge. Each field takes its x from the one
        // before, so the order of these assignments matters.
        const Button down = add_letter_button(tg.xleft + tw, arrow_y, GLYPH_DOWN, HELP_TX_FREQUENCY_DOWN,
                                              unless_locked([] { step_frequency(-1); }));
        frequency_ = {down.x2 + tw / 2 - 2, down.x2 + tw / 2 - 2 + 13 * tw, down.y1, down.y2};
        const Button up = add_letter_button(frequency_.x2 + tw, arrow_y, GLYPH_UP, HELP_TX_FREQUENCY_UP,
                                            unless_locked([] { step_frequency(+1); }));
        // The interval gets a place in every mode but is written only in radar mode. It has no
        // control and cannot be clicked.
        radar_interval_ = {up.x2 + 2, up.x2 + 2 + 11 * tw / 2, down.y1, down.y2};

        const auto middle_row = [&](int x, int width) {
            return Button{x, x + width, down.y1 - th - 3, down.y1 - 2};
        };
        file_number_ = middle_row(tg.xleft + 2, 15 * tw / 2);
        attenuation_ = middle_row(file_number_.x2 + tw / 2, 25 * tw / 2);

        const auto top_row = [&](int x, int width) {
            return Button{x, x + width, down.y1 - 2 * th - 7, down.y1 - th - 5};
        };
        output_switch_ = top_row(tg.xleft + 2, 7 * tw / 2);
        mute_on_ = top_row(output_switch_.x2 + 2, 15 * tw / 2);
        mute_off_ = top_row(mute_on_.x2 + 2, 15 * tw / 2);

        add_control({.area = output_switch_, .action = unless_locked([] { tx_output_on = !tx_output_on; })});
        add_entry(frequency_, HELP_TX_FREQUENCY, 0, {NUM_ENTRY_DOUBLE, 11, tg_new_freq});
        // The label width matches the text in show_fields: "Proc " has 5 characters, "Att " and
        // "dwn " have 4, "up " has 3. A changed label needs a changed number here, or the field
        // opens over the wrong characters.
        add_entry(file_number_, HELP_TXPROC_NUMBER, 5, {NUM_ENTRY_INT, 2, tg_new_spproc_no});
        add_entry(attenuation_, HELP_TX_ATTENUATION, 4, {NUM_ENTRY_FLOAT, 5, tg_new_level});
        add_entry(mute_on_, NO_HELP, 4, {NUM_ENTRY_INT, 3, tg_new_mute_on});
        add_entry(mute_off_, NO_HELP, 3, {NUM_ENTRY_INT, 4, tg_new_mute_off});
    }

    /// The controls are dead while the station sends its 18-bit stream and nothing else.
    static std::function<void()> unless_locked(std::function<void()> action) {
        // The flag is tested at the click, not at layout, so a change of network mode takes effect
        // without a new layout.
        return [action = std::move(action)] {
            if (ui.network_flag != NET_SEND_RAW18)
                action();
        };
    }

    /// The field opens behind a label of `label_width` characters.
    void add_entry(const Button& area, int help, int label_width, NumEntry entry) {
        // The original callback is copied into `take` before entry.done is replaced. After it has
        // run, make() rebuilds the window with the value that was really accepted.
        entry.done = [this, take = entry.done](const EntryValue& value) {
            take(value);
            make();
        };
        const auto open_field = [=] {
            // The lambda holds its own copies of the entry and the area, because both parameters
            // are gone when the click comes.
            open_num_entry(entry, area.x1 + label_width * text_width + 3, area.y1 + 2);
        };
        add_control({.area = area, .help = help, .action = unless_locked(open_field)});
    }

    Button frequency_, radar_interval_, file_number_, attenuation_, output_switch_, mute_on_, mute_off_;
};

TxWindow window;

} // namespace

void init_tg() {
    read_tg_par();
    // The output starts switched off at each call and is turned on only by hand.
    tx_output_on = false;
    // Without a processor file the error is reported and the window stays unopened, so the calls
    // that test shown() have nothing to do.
    if (!read_txproc_par())
        return nvrerr(ERR_NO_TXPROC_FILE);
    set_tx_frequency();
    window.open();
}

void show_tx_status() {
    window.show_fields();
}

void tg_freq_from_rx() {
    if (!window.shown())
        return;
    // From kHz to MHz: 14074 becomes 14.074.
    tune_transmitter(0.001 * listening_freq_khz);
    window.make();
}

} // namespace nivora
