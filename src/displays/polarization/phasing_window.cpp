/*
 * Shows the polarization as a level ratio and a phase between two channels, and lets the operator
 * change it in those terms. The coefficients in `pol` are the state that counts: a setting button
 * converts them to a Phasing, changes that, and converts it back before the polarization window is
 * made again. The pair in `xg` is a copy, renewed at each conversion, from which the memories are
 * filled. A typed pair waits in the window until its own button applies it.
 */
#include "displays/polarization/phasing_window.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/graph_file.h"
#include "core/screen/graph_window.h"
#include "core/screen/text.h"
#include "displays/common/shown_windows.h"
#include "displays/polarization/pg_record.h"
#include "displays/polarization/polarization_window.h"

#include <algorithm>

namespace nivora {
namespace {

using Record = PhasingRecord;

constexpr Field<Record> xg_fields[] = {
    {"Ampl ratio", &Record::ampl_ratio}, {"Phase shift", &Record::phase_shift},
    {"M1 ampl", &Record::m1_ampl},       {"M1 phase", &Record::m1_phase},
    {"M2 ampl", &Record::m2_ampl},       {"M2 phase", &Record::m2_phase},
    {"M3 ampl", &Record::m3_ampl},       {"M3 phase", &Record::m3_phase},
};

constexpr Colour SETTING_COLOUR = LIGHT_BLUE;
constexpr Colour MEMORY_COLOUR = LIGHT_CYAN;
constexpr Colour TYPED_COLOUR = LIGHT_RED;

// The references lead into `xg`, so a store through a const Memory still changes the record that
// save() writes.
struct Memory {
    Shared<float>& db;
    Shared<float>& degrees;
};

const Memory memories[] = {{xg.m1_ampl, xg.m1_phase}, {xg.m2_ampl, xg.m2_phase}, {xg.m3_ampl, xg.m3_phase}};

/// Follows `pol`, and keeps the record in step with it.
Phasing current_phasing() {
    // The values are rounded to tenths, so the buttons step from what the window shows.
    const Phasing phasing = weights_of(pol).normalised().phasing();
    xg.ampl_ratio = static_cast<float>(phasing.db);
    xg.phase_shift = static_cast<float>(phasing.degrees);
    return phasing;
}

void set_pol_from_phasing(Phasing phasing) {
    // from_phasing() limits the level to 50 dB either way, so a button may step beyond that.
    set_weights(pol, PolWeights::from_phasing(phasing));
    make_pg();
}

/// The x of a place given in text columns from the window's left edge.
int column_x(double columns) {
    return saturate(xg.xleft + columns * text_width);
}

class PhasingWindow : public GraphWindow {
public:
    PhasingWindow() : GraphWindow(xg, {.type = WINTYPE_XG, .fixed_size = true, .edge_depth = 0}) {}

    void open_xg() {
        const auto defaults = [this] {
            const auto [width, height] = min_size();
            xg = {};
            // The default place is one text column to the right of the polarization window, so the
            // edges in `pol` must be set first.
            xg.ytop = pol.ytop;
            xg.ybottom = xg.ytop + height;
            xg.xleft = pol.xright + text_width;
            xg.xright = xg.xleft + width;
        };
        if (!read_graph_file(GRAPH_XG, xg, xg_fields, defaults))
            defaults();
        typed_ = current_phasing();
        open();
    }

    void show_xg_values() const {
        const Phasing phasing = current_phasing();
        text_at_pixel(values_x_, text_y(db_y_), format(" [dB]  %+.1f  ", phasing.db), SETTING_COLOUR);
        text_at_pixel(values_x_, text_y(phase_y_), format("[deg] %+.1f  ", phasing.degrees), SETTING_COLOUR);
    }

private:
    using Change = std::function<Phasing(Phasing)>;

    /// Neighbouring buttons are a text column and this many pixels apart.
    static constexpr int GAP = 6;

    static int text_y(int centre_y) { return centre_y - text_height / 2; }

    WindowSize min_size() const override { return {41 * text_width, saturate(8.6 * text_height)}; }
    void save() override { write_graph_file(GRAPH_XG, xg, xg_fields); }

    void lay_out() override {
        const int top_y = xg.ytop + text_height / 2 + 4;
        db_y_ = top_y + text_height + 5;
        phase_y_ = db_y_ + 3 * text_height / 2;
        values_x_ = column_x(4) + GAP;
        add_flip_buttons(top_y);
        add_step_buttons(db_y_, &Phasing::db, 0.2, 1);
        add_step_buttons(phase_y_, &Phasing::degrees, 1, 5);
        add_memories();
        add_setting(column_x(33), top_y, '<', TYPED_COLOUR, [this](Phasing) { return typed_; });
        text_at_pixel(column_x(26), text_y(db_y_), format(" [dB] %+.1f", typed_.db), TYPED_COLOUR);
        text_at_pixel(column_x(26), text_y(phase_y_), format("[deg] %+.1f", typed_.degrees), TYPED_COLOUR);
        show_xg_values();
    }

    void add_setting(int x, int y, char letter, Colour colour, const Change& change) {
        const TextColour text_colour(colour);
        // The capture by value copies `change`, which refers to an object local to the caller that
        // is gone when the button is pressed. The phasing is read at the press, not when the
        // button is made.
        add_letter_button(x, y, letter, NO_HELP, [=] { set_pol_from_phasing(change(current_phasing())); });
    }

    void add_step_buttons(int y, double Phasing::*value, double fine, double coarse) {
        const auto add = [&](int x, double step) {
            add_setting(x, y, step > 0 ? GLYPH_UP : GLYPH_DOWN, SETTING_COLOUR, [=](Phasing phasing) {
                // Goes to a multiple of the step rather than adding it: from 3.3 dB the fine
                // buttons lead to 3.4 and 3.2, the coarse ones to 4 and 3.
                phasing.*value = next_multiple(phasing.*value, step);
                return phasing;
            });
        };
        add(column_x(1), -coarse);
        add(column_x(2) + GAP, -fine);
        add(column_x(21), fine);
        add(column_x(22) + GAP, coarse);
    }

    void add_flip_buttons(int y) {
        const std::pair<char, Change> flips[] = {
            {'O',
             [](Phasing now) {
                 // Inverts the ratio and adds half a turn, which gives the orthogonal
                 // polarization: +6 dB at 30 degrees becomes -6 dB at 210, shown as -150.
                 return Phasing{-now.db, now.degrees + 180};
             }},
            {'-',
             [](Phasing now) {
                 return Phasing{now.db, -now.degrees};
             }},
            {'I',
             [](Phasing now) {
                 return Phasing{now.db, now.degrees + 180};
             }},
            {'T',
             [this](Phasing) {
                 // The sign changes before use, so the first press gives -50 dB, nearly all in
                 // channel 1, and the next +50.
                 return Phasing{toggle_db_ = -toggle_db_, 0};
             }},
        };
        int x = column_x(9.5);
        for (const auto& [letter, change] : flips) {
            add_setting(x, y, letter, SETTING_COLOUR, change);
            x += text_width + GAP;
        }
    }

    void add_memories() {
        const TextColour colour(MEMORY_COLOUR);
        const int db_y = xg.ytop + 5 * text_height;
        const int phase_y = db_y + text_height;
        const int button_y = xg.ybottom - text_height / 2 - 2;
        text_at_pixel(column_x(1), db_y, " [dB]");
        text_at_pixel(column_x(1), phase_y, "[deg]");
        int column = 10;
        for (const Memory& memory : memories) {
            text_at_pixel(column_x(column - 1), db_y, fit_text(format("%+.1f", memory.db.load()), 9));
            text_at_pixel(column_x(column - 1), phase_y, fit_text(format("%+.1f", memory.degrees.load()), 9));
            // The captured reference leads to an element of the namespace-level array, so it stays
            // valid after this loop ends.
            add_setting(column_x(column), button_y, '<', MEMORY_COLOUR, [&](Phasing) {
                return Phasing{memory.db, memory.degrees};
            });
            add_letter_button(column_x(column + 1) + GAP, button_y, 'M', NO_HELP, [&] {
                // Stores the pair that current_phasing() wrote last and leaves `pol` alone, so
                // this is no add_setting() button.
                memory.db = xg.ampl_ratio;
                memory.degrees = xg.phase_shift;
            });
            column += 10;
        }
    }

    MouseAction press_inside(MousePress press) override {
        constexpr int ENTRY_WIDTH = 7;
        const Button typed_area{column_x(26) + 1, column_x(38) - 1, db_y_ - text_height + 1,
                                text_y(phase_y_) + text_height - 1};
        if (!typed_area.contains(press.x, press.y))
            return {};
        const bool phase = press.y > text_y(db_y_) + text_height;
        const auto done = [this, phase](const EntryValue& entry) {
            const double value = entry.as_double();
            // Keeps the phase above -180 and up to 180, since both ends are the same angle. A
            // value outside stops at the limit and does not wrap: 270 becomes 180, and -200
            // becomes -179.9.
            if (phase)
                typed_.degrees = value <= -180 ? -179.9 : std::min(value, 180.0);
            else
                typed_.db = std::clamp(value, -Phasing::MAX_DB, Phasing::MAX_DB);
            // lay_out() prints the typed pair, so the window is made again. `pol` stays as it is
            // until '<' is pressed.
            make();
        };
        open_num_entry({NUM_ENTRY_FLOAT, ENTRY_WIDTH, done}, column_x(32), text_y(phase ? phase_y_ : db_y_));
        return {};
    }

    int db_y_ = 0; ///< the middle of the row
    int phase_y_ = 0;
    int values_x_ = 0;
    Phasing typed_;
    double toggle_db_ = Phasing::MAX_DB; ///< what 'T' chose last; it begins with channel 1
};

PhasingWindow phasing_window;

} // namespace

Fields<PhasingRecord> xg_file_fields() {
    return xg_fields;
}

void init_xg() {
    // The polarization window must be open and `pol` filled by now, so init_pg() comes first.
    if (window_shown(WINTYPE_PG) && pol.enable_phasing != 0)
        phasing_window.open_xg();
}

void refresh_xg() {
    if (phasing_window.shown())
        phasing_window.show_xg_values();
}

} // namespace nivora
