/*
 * Shows where the moon stands for the own station and, once a DX locator is known, for that
 * station too, along with the polarization to transmit. An entry in either box ends in choose(),
 * which replaces the DX choice and rebuilds the window; lay_out() then places the boxes and writes
 * what follows from the choice. The moon's figures change with time, so draw_moon() writes them
 * separately, at the places lay_out() has stored. It needs the boxes, which exist only in the
 * unfolded window, and show_moon_position() checks for that first.
 */
#include "displays/eme/eme_window.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/graph_file.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/eme/eme_files.h"
#include "displays/eme/eme_setup.h"
#include "displays/eme/moon.h"
#include "displays/polarization/polarization_window.h"

namespace nivora {
namespace {

constexpr int HELP_EG_FOLD = 70;
constexpr int HELP_EG_LOCATOR = 71;
constexpr int HELP_EG_CALL = 72;
constexpr int HELP_EG_EDGE = 101;

constexpr int LINE_WIDTH = 17; // characters
constexpr Colour DX_COLOUR = LIGHT_GREEN;

constexpr Field<EmeRecord> eg_fields[] = {{"minim", &EmeRecord::minim}};

/// What the operator has chosen: a station, a mere place, several calls to choose from, or nothing.
struct DxChoice {
    std::string call;
    std::string locator; ///< empty without a position
    // Filled when a search finds several calls; `call` and `locator` are then empty, so no DX is
    // shown until the operator narrows it down.
    std::vector<std::string> candidates;
};

DxChoice dx_call_search(const CallDatabase& calls, std::string_view typed) {
    constexpr std::size_t SHORTEST_PATTERN = 3;
    constexpr std::size_t MOST_MATCHES = 6;
    const std::string pattern = normalise_call_pattern(typed);
    // The length is tested after normalising. Too short a pattern gives an empty choice, which
    // also clears the DX chosen before.
    if (pattern.size() < SHORTEST_PATTERN)
        return {};
    const CallDatabase found = find_calls(calls, pattern, MOST_MATCHES);
    // A single match is taken at once. Without a known position its call is still shown, but the
    // empty locator keeps distance, bearing and the DX moon off the screen.
    if (found.size() == 1)
        return {.call = found[0].call,
                .locator = found[0].position ? locator_from_lonlat(*found[0].position) : ""};
    DxChoice choice;
    for (const CallRecord& record : found)
        choice.candidates.push_back(record.call);
    return choice;
}

// Fills each line as far as it goes; the 1 counts the joining space. Three calls of 5 characters
// make 5 + 1 + 5 + 1 + 5 = 17 and just fit, and a fourth starts a new line. A word longer than the
// line is not cut but gets a line of its own.
std::vector<std::string> wrap_words(const std::vector<std::string>& words) {
    std::vector<std::string> lines;
    for (const std::string& word : words) {
        if (!lines.empty() && lines.back().size() + 1 + word.size() <= LINE_WIDTH)
            lines.back() += ' ' + word;
        else
            lines.push_back(word);
    }
    return lines;
}

std::string moon_text(MoonView view) {
    return fit_text(format("az=%.1f el=%.1f", view.azimuth, view.elevation), LINE_WIDTH);
}

class EmeWindow : public GraphWindow {
public:
    EmeWindow() : GraphWindow(eg, {.type = WINTYPE_EG, .fixed_size = true, .edge_help = HELP_EG_EDGE}) {}

    void start(CallDatabase calls) {
        const auto defaults = [] {
            eg.ybottom = saturate(0.7 * screen_height);
            eg.ytop = saturate(eg.ybottom - 1.5 * text_height);
            eg.xleft = 15 * text_width;
            eg.xright = 17 * text_width;
            eg.minim = 1;
        };
        // Should the read fail, the defaults supply the edges and a folded window, so open() has a
        // valid rectangle either way.
        if (!read_graph_file(GRAPH_EG, eg, eg_fields, defaults))
            defaults();
        call_db_ = std::move(calls);
        dx_ = {};
        open();
    }

    void draw_moon() const {
        // While the window is dragged only its frame moves, and the texts stay where they were laid out.
        const GeoPosition own = own_station.position();
        const GeoPosition moon = sublunar_point(own_station.utc_now());
        // Both views use this one sublunar point, so the two lines and the polarization belong to
        // the same moment.
        const MoonView own_view = moon_view(moon, own);
        text_at_pixel(text_x_, top_ + 2, moon_text(own_view), GREY);
        if (dx_.locator.empty())
            return;

        const GeoPosition dx = lonlat_from_locator(dx_.locator);
        const MoonView dx_view = with_refraction(moon_view(moon, dx));
        const int angle = tx_polarization(polarization_offset(own_view, own),
                                          polarization_offset(dx_view, dx), rx_pol_angle);
        text_at_pixel(text_x_, top_ + text_height + 1, moon_text(dx_view), DX_COLOUR);
        text_at_pixel(text_x_ + text_width, call_box_.y2 + text_height / 2, format("Tx pol %d   ", angle),
                      GREY);
        draw_outline(locator_box_, GREY);
    }

private:
    // Without usable own-station data the window stays folded whatever `minim` says, because each
    // figure in it starts from the own position.
    static bool unfolded() { return eg.minim == 0 && eme_state == EME_READY; }

    WindowSize min_size() const override {
        return unfolded() ? WindowSize{18 * text_width, 6 * text_height + 3}
                          : WindowSize{2 * text_width - 1, 3 * text_height / 2 - 1};
    }

    void save() override { write_graph_file(GRAPH_EG, eg, eg_fields); }
    void request_redraws() override { request_redraw(redraw_eme); }

    void lay_out() override {
        // Stored globally because show_moon_position() has to know the state of the latest layout,
        // not what `minim` may have become since. The boxes come next, as the two show functions
        // take their coordinates from them.
        eg_full = unfolded();
        text_x_ = eg.xleft + text_width / 2;
        top_ = eg.ytop;
        if (eg_full) {
            add_boxes();
            show_dx_fields();
            show_call_matches();
        }
        // Unfolded, the button stands level with the call box. Folded, no boxes are made in this
        // layout, so the place is taken from the bottom edge instead.
        const int y = eg_full ? call_box_.y1 + text_height / 2 : eg.ybottom - text_height / 2 - 1;
        add_letter_button(eg.xleft + text_width - 1, y, 'X', HELP_EG_FOLD, [] { eg.minim = eg.minim == 0; });
    }

    void add_boxes() {
        // The correction turns whatever was typed into a full locator, so this choice has a
        // position. Call and candidates are left empty, since they belonged to the DX before.
        const auto accept_dx_locator = [this](const EntryValue& typed) {
            choose({.locator = correct_locator(typed.text)});
        };
        const auto accept_call = [this](const EntryValue& typed) {
            choose(dx_call_search(call_db_, typed.text));
        };
        const int locator_x = eg.xleft + 9 * text_width / 2 - 1;
        // Leaves two text rows above the boxes, which draw_moon() fills with the own and the DX
        // view.
        const int locator_y = eg.ytop + 2 * text_height;
        locator_box_ = add_control(
            {.area = {locator_x, locator_x + 13 * text_width / 2, locator_y, locator_y + text_height},
             .help = HELP_EG_LOCATOR,
             .entry = {NUM_ENTRY_TEXT, LOCATOR_LENGTH, accept_dx_locator}});
        const int call_x = locator_x - 2 * text_width;
        const int call_y = locator_box_.y2 + 2;
        call_box_ = add_control({.area = {call_x, call_x + 25 * text_width / 2, call_y, call_y + text_height},
                                 .help = HELP_EG_CALL,
                                 .entry = {NUM_ENTRY_TEXT, CALL_WIDTH, accept_call}});
    }

    // The pause keeps the screen thread out while `dx_` is replaced, since draw_moon() reads its
    // strings there. It has to last until the window is rebuilt, or the new moon figures could
    // land among the old fields.
    void choose(DxChoice choice) {
        const ScreenPause pause;
        dx_ = std::move(choice);
        make();
    }

    void show_dx_fields() const {
        const TextColour colour(DX_COLOUR);
        show_button(locator_box_, dx_.locator);
        show_button(call_box_, dx_.call);
        if (dx_.locator.empty())
            return;
        // For a DX less than 5 km away both numbers are 0; due north shows as 360.
        const Path path = great_circle(own_station.position(), lonlat_from_locator(dx_.locator));
        text_at_pixel(text_x_, locator_box_.y1 + 2, format("%d", saturate(path.bearing)));
        text_at_pixel(locator_box_.x2 + text_width / 2, locator_box_.y1 + 2, format("%d", saturate(path.km)));
    }

    /// Two lines; their colour tells when there was no room for all.
    void show_call_matches() const {
        // The space under the call box is shared with the "Tx pol" text of draw_moon(). They
        // cannot collide: candidates come without a locator, and that text needs one.
        const std::vector<std::string> lines = wrap_words(dx_.candidates);
        const TextColour colour(lines.size() > 2 ? LIGHT_MAGENTA : GREY);
        if (!lines.empty())
            text_at_pixel(text_x_, call_box_.y2 + 2, lines[0]);
        if (lines.size() > 1)
            text_at_pixel(text_x_, eg.ybottom - text_height + 1, lines[1]);
    }

    CallDatabase call_db_;
    DxChoice dx_;
    int text_x_ = 0;
    int top_ = 0;
    // Both boxes are set by add_boxes() and hold good only while `eg_full` is set.
    Button locator_box_;
    Button call_box_;
};

EmeWindow eme_window;

} // namespace

Fields<EmeRecord> eg_file_fields() {
    return eg_fields;
}

void init_eg() {
    if (!recording_par_file.empty())
        return;
    // In the other states the window opens with an empty database; unfolded() keeps it folded, so
    // there is no box in which to search.
    eme_window.start(eme_state == EME_READY ? load_call_database() : CallDatabase());
}

void show_moon_position() {
    // Both tests are needed: `eg_full` keeps its value from the last layout and does not tell
    // whether the window is still shown.
    if (eme_window.shown() && eg_full)
        eme_window.draw_moon();
}

} // namespace nivora
