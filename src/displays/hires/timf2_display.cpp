/*
 * Samples timf2 around `blanker_trigger`, one point to a screen column, and draws five traces for
 * each channel. `draw_timf2_display` removes the previous traces, then samples new ones and keeps
 * them in `drawn_traces`, from which `erase_timf2_display` repeats them in black. The overflow
 * count it raises is shown in the input level strip.
 */
#include "displays/hires/hires_graph.h"

#include "core/screen/frame_buffer.h"
#include "displays/hires/hires_layout.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/timf2/timf2_ring.h"

// An oscilloscope on the left quarter of the screen: timf2 around the strongest pulse, after the blanker.
namespace nivora {
namespace {

constexpr float OVERFLOW_SWING = 65530; // peak to peak

/// For each RF channel, from the bottom of the screen up.
enum TraceKind { WEAK_I, WEAK_Q, STRONG_I, STRONG_Q, WEAK_MAGNITUDE, TRACE_KINDS };
constexpr std::array<Colour, TRACE_KINDS> TRACE_COLOURS{YELLOW, LIGHT_MAGENTA, LIGHT_RED, LIGHT_CYAN, WHITE};

// Keeps the rows and the drawing style, since `hg` may change before the trace is erased, and only
// an identical drawing in black removes it.
struct Trace {
    std::vector<int> rows; ///< of each column
    bool as_lines;

    void draw(Colour colour) const {
        for (int x = 0; x < std::ssize(rows); ++x) {
            if (as_lines && x > 0)
                nvr_line(x - 1, rows[x - 1], x, rows[x], colour);
            else
                nvr_set_pixel(x, rows[x], colour);
        }
    }
};

std::vector<Trace> drawn_traces;

float deflection(const Timf2Ring& ring, int point, int channel, int kind) {
    switch (kind) {
    case WEAK_I: return hg.timf2_display_gain_wk * ring.weak(point, channel).real();
    case WEAK_Q: return hg.timf2_display_gain_wk * ring.weak(point, channel).imag();
    case STRONG_I: return hg.timf2_display_gain_st * ring.strong(point, channel).real();
    case STRONG_Q: return hg.timf2_display_gain_st * ring.strong(point, channel).imag();
    default: return hg.timf2_display_gain_wk * std::sqrt(ring.power(point));
    }
}

Trace sample_trace(const Timf2Ring& ring, int first_point, int channel, int kind) {
    // With two channels on a screen 1080 high the spacing is 1080 / 18 = 60; the first zero line
    // is at row 1020, the tenth at 480. A trace is cut off one spacing above or below its line.
    const int spacing = screen_height / (8 * ring.channels() + 2);
    const int zero_row = screen_height - spacing * (channel * TRACE_KINDS + kind + 1);
    const int lowest_row = std::min(zero_row + spacing, screen_height - 1);

    Trace trace{.as_lines = (hg.timf2_display_lines & 1) != 0};
    for (int x = 0; x < screen_width / 4; ++x) {
        // Rows count downward, so a positive deflection is subtracted.
        const double row = zero_row - static_cast<double>(deflection(ring, first_point + x, channel, kind));
        trace.rows.push_back(clamp_to_int(row, zero_row - spacing, lowest_row));
    }
    return trace;
}

} // namespace

void erase_timf2_display() {
    for (const Trace& trace : drawn_traces)
        trace.draw(BLACK);
    drawn_traces.clear();
}

// Forgets the traces without painting them black.
void reset_timf2_display() {
    drawn_traces.clear();
    timf2_overflow_count = 0;
}

void draw_timf2_display() {
    const int trigger = blanker_trigger;
    if (trigger < 0 || hg.timf2_display == 0)
        return;
    // With hold on, the list is emptied first, so the erasing below finds nothing and the old
    // traces stay on the screen.
    if (hg.timf2_display_hold & 1)
        drawn_traces.clear();
    erase_timf2_display();

    const Timf2Ring ring = Timf2Ring::current();
    for (int channel = 0; channel < ring.channels(); ++channel) {
        for (int kind = 0; kind < TRACE_KINDS; ++kind) {
            // The trigger lands a quarter of the way along the trace: column 120 of 480 on a
            // screen 1920 wide.
            drawn_traces.push_back(sample_trace(ring, trigger - screen_width / 16, channel, kind));
            drawn_traces.back().draw(TRACE_COLOURS[kind]);
        }
    }
    // A maximum of 32765 makes a swing of 65530 and counts as an overflow.
    if (!ring.is_float() && 2 * timf2_blanker_max >= OVERFLOW_SWING)
        ++timf2_overflow_count;
}

} // namespace nivora
