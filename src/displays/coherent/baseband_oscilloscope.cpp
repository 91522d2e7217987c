/*
 * Draws ring samples of the baseband as traces in horizontal slots on the right of the screen. A
 * Picture turns the samples into rows of pixels when it is built, and the one on the screen is
 * kept in shown_picture, so that exactly its pixels can be erased after the rings have moved on.
 * Each redraw sets the sizes, builds the next picture, erases the old traces and draws.
 * show_cg_oscill also moves the oscilloscope's reader on, while step_cg_oscill changes just the
 * delay.
 */
#include "displays/coherent/baseband_oscilloscope.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/cg.h"
#include "core/params/genparm.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/coherent/scope_trace.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/coherent_display.h"
#include "narrowband/morse/morse.h"
#include "narrowband/output/output.h"

#include <algorithm>
#include <numbers>
#include <optional>
#include <string>

namespace nivora {
namespace {

constexpr int MAX_WIDTH = 768;

/// The screen's height is divided into slots, and the traces of a slot share its zero line.
enum Slot {
    SLOT_RAW_POLAR,
    SLOT_RAW,
    SLOT_COHERENT_POLAR,
    SLOT_COHERENT,
    SLOT_THRESHOLD,
    SLOT_AGC,
    SLOT_TWIN_AGC,
    SLOT_SECOND_SHAPE,
    SLOT_CARRIER,
    // Used only while Morse is decoded. It has to stay last, after SLOT_CARRIER, because spacing_
    // takes the number of slots from whichever of the two is the last in use.
    SLOT_WIDE,
};

bool morse_decoding() {
    return genparm[GP_ENABLE_MORSE_DECODING] != 0;
}

/// The mixer is writing these rings meanwhile, but ahead of what is shown.
template <class Sample>
Sample oscilloscope_sample(std::span<Sample> ring, int index) {
    // An index past the end, as in an empty ring, reads as zero and gives a flat trace. Negative
    // indices are not caught here; the callers mask theirs.
    return index < static_cast<int>(ring.size()) ? ring[index] : Sample{};
}

struct Label {
    int y;
    std::string text;
    Colour colour;
};

/// The newest cg_oscill_width samples of every ring, as of its construction.
class Picture {
public:
    Picture() {
        constexpr float PIXELS_AT_FULL_OUTPUT = 25;
        const float gain = PIXELS_AT_FULL_OUTPUT * da_output_gain / da_max_amplitude;
        add_polar("Raw", baseband.baseb_raw, SLOT_RAW_POLAR, gain);
        add_cartesian("Raw", baseband.baseb_raw, SLOT_RAW, gain);
        add_polar("Coh1", baseband.baseb_coherent, SLOT_COHERENT_POLAR, gain);
        add_cartesian("Coh1", baseband.baseb_coherent, SLOT_COHERENT, gain);
        add_agc(gain);
        if (morse_decoding())
            add_decoder(gain);
        add_label(SLOT_CARRIER, 0, "Carr", GREY);
        add_phase(baseband.baseb_carrier, SLOT_CARRIER);
        add_trace(SLOT_CARRIER, WHITE,
                  [&](int i) { return 2 * gain * oscilloscope_sample(baseband.baseb_carrier_amp, i); });
    }

    void draw() const {
        paint_grid(DARK_GREY);
        for (const Label& label : labels_)
            text_at_pixel(left_, label.y, label.text, label.colour);
        text_at_cell(position_column(), screen_last_row, position_);
        for (const ScopeTrace& trace : traces_)
            trace.draw();
    }

    // Leaves the grid and the labels standing; the next draw() paints the grid again where the
    // traces crossed it.
    void erase_traces() const {
        for (const ScopeTrace& trace : traces_)
            trace.erase();
    }

    int left() const { return left_; }

    void erase() const {
        erase_traces();
        paint_grid(BLACK);
        for (const Label& label : labels_)
            text_at_pixel(left_, label.y, label.text, BLACK);
        text_at_cell(position_column(), screen_last_row, position_, BLACK);
    }

private:
    int zero_y(Slot slot) const { return slot * spacing_ + spacing_ / 2; }
    // Keeps a trace 4 pixels clear of its slot's edges. It must not go below zero, or the limits
    // of the clamp in add_trace would be the wrong way round.
    int reach() const { return std::max(spacing_ / 2 - 4, 0); }
    int position_column() const { return left_ / text_width + 33; }

    void paint_grid(Colour colour) const {
        for (int y = spacing_ / 2; y < screen_height; y += spacing_)
            nvr_hline(left_, y, left_ + width_, colour);
    }

    void add_label(Slot slot, int text_row, const char* text, Colour colour) {
        // Row 0 stands just above the zero line and row 1 starts 2 pixels below it; negative rows
        // go higher.
        const int y = zero_y(slot) + (text_row - 1) * text_height + 2;
        labels_.push_back({std::clamp(y, 0, screen_height - text_height), text, colour});
    }

    /// height_of(ring index) is in pixels above the slot's zero line.
    template <class HeightOf>
    void add_trace(Slot slot, Colour colour, HeightOf height_of) {
        ScopeTrace& trace = traces_.emplace_back(ScopeTrace{.colour = colour, .first_x = left_});
        // The mask carries the index round the end of the ring to its start.
        for (int point = 0; point < width_; ++point) {
            const int height = saturate(static_cast<float>(height_of((first_ + point) & mask_)));
            trace.rows.push_back(zero_y(slot) - std::clamp(height, -reach(), reach()));
        }
    }

    void add_phase(ComplexRing ring, Slot slot) {
        // std::arg lies within -π to π, so the phase takes up half the reach: with a reach of 56
        // pixels, π is drawn 28 pixels above the line.
        const double pixels_per_radian = reach() / (2 * std::numbers::pi);
        add_trace(slot, LIGHT_RED,
                  [&](int i) { return pixels_per_radian * std::arg(oscilloscope_sample(ring, i)); });
    }

    void add_polar(const char* name, ComplexRing ring, Slot slot, float gain, int text_row = 0) {
        add_label(slot, text_row, name, GREY);
        add_label(slot, text_row + 1, "pha", RED);
        add_label(slot, text_row + 2, "amp", GREY);
        add_trace(slot, WHITE, [&](int i) { return gain * std::abs(oscilloscope_sample(ring, i)); });
        add_phase(ring, slot);
    }

    void add_cartesian(const char* name, ComplexRing ring, Slot slot, float gain) {
        add_label(slot, 0, name, GREY);
        add_label(slot, 1, "Re", LIGHT_GREEN);
        add_label(slot, 2, "Im", LIGHT_MAGENTA);
        add_trace(slot, LIGHT_GREEN, [&](int i) { return gain * oscilloscope_sample(ring, i).real(); });
        add_trace(slot, LIGHT_MAGENTA, [&](int i) { return gain * oscilloscope_sample(ring, i).imag(); });
    }

    void add_agc(float gain) {
        const auto level = [&](int i) { return 2 * gain * oscilloscope_sample(baseband.baseb_agc_level, i); };
        if (bg.agc_flag == AGC_ON) {
            add_label(SLOT_THRESHOLD, 0, "Thr", GREY);
            add_trace(SLOT_THRESHOLD, YELLOW, [&](int i) {
                return gain * std::sqrt(oscilloscope_sample(baseband.baseb_agc_input, i));
            });
            add_label(SLOT_AGC, 0, "AGC", GREY);
            add_trace(SLOT_AGC, YELLOW, level);
        } else if (bg.agc_flag == AGC_TWIN) {
            add_label(SLOT_TWIN_AGC, 0, "AGC", GREY);
            // This mode has two levels for each sample, interleaved in the ring: the even ones are
            // drawn above the zero line and the odd ones, negated, below it.
            add_trace(SLOT_TWIN_AGC, YELLOW, [&](int i) { return level(2 * i); });
            add_trace(SLOT_TWIN_AGC, YELLOW, [&](int i) { return -level(2 * i + 1); });
        }
    }

    void add_decoder(float gain) {
        // Drawn without the gain, so the values of cw_runs count directly as pixels.
        add_trace(SLOT_COHERENT_POLAR, LIGHT_GREEN, [](int i) { return oscilloscope_sample(cw_runs, i); });
        add_polar("Det", cw_trace_detected, SLOT_THRESHOLD, gain, -1);
        add_polar("Env", cw_trace_envelope, SLOT_AGC, 2 * gain);
        add_polar("SH1", cw_trace_sh1, SLOT_TWIN_AGC, gain);
        add_cartesian("SH2", cw_trace_sh2, SLOT_SECOND_SHAPE, gain);
        add_cartesian("Wide", baseband.baseb_wideband, SLOT_WIDE, gain);
    }

    // The initialisers run in the order of declaration and build on one another: left_ needs
    // width_, first_ needs width_ and mask_, and position_ needs first_. The constructor's body
    // then uses them all.
    int width_ = cg_oscill_width;
    int left_ = screen_last_xpixel - width_;
    // Without Morse decoding there are 9 slots: a screen 1080 rows high gives 120 rows each, and
    // slot 3 has its zero line at 420.
    int spacing_ = screen_height / ((morse_decoding() ? SLOT_WIDE : SLOT_CARRIER) + 1);
    int mask_ = baseband.mask();
    // The picture ends with the last of the new points, less the delay. With index 100, no delay,
    // 256 points, a width of 640 and mask 1023, the sum is -284, which the mask turns into 740;
    // the last sample shown is then 355, which is 100 + 256 - 1.
    int first_ = (baseband.index(baseband.reader(BASEB_OSCILLOSCOPE).position()) - cg_oscill_delay +
                  cg_oscill_points - width_) &
                 mask_;
    std::string position_ =
        format("%6d to %6d  inc=%d  ", first_, (first_ + width_) & mask_, cg_oscill_inc.load());
    std::vector<ScopeTrace> traces_;
    std::vector<Label> labels_;
};

std::optional<Picture> shown_picture;

void take_sizes() {
    // A screen 1280 pixels wide gives 640, one of 1920 is held to 768.
    cg_oscill_width = std::min(screen_width / 2, MAX_WIDTH);
    cg_oscill_points = std::min<int>(cg_oscill_width, mix2_new_points);
}

void redraw() {
    if (cg.oscill_on == 0)
        return;
    // Must come before the Picture, whose members read both sizes as it is built.
    take_sizes();
    Picture next;
    // The old traces go only when the new picture is ready, which keeps the gap between the two
    // short.
    if (shown_picture)
        shown_picture->erase_traces();
    next.draw();
    shown_picture = std::move(next);
}

} // namespace

void show_cg_oscill() {
    // Pictures that were asked for while the screen was busy are shown one after the other; one that has
    // fallen a whole ring behind takes up at the newest step.
    const BasebandRing::Reader oscilloscope = baseband.reader(BASEB_OSCILLOSCOPE);
    if (oscilloscope.lapped())
        oscilloscope.move_to(baseband.written() - mix2_new_points);
    // The picture starts from the reader's position, so the reader advances only afterwards. It
    // does so even when the oscilloscope is off and redraw() returns at once.
    redraw();
    oscilloscope.advance(mix2_new_points);
}

void step_cg_oscill(int samples) {
    // A greater delay shows older samples. The mask keeps it within the ring: from 0, a step of
    // -10 with mask 1023 gives 1014.
    cg_oscill_delay = (cg_oscill_delay + samples) & baseband.mask();
    redraw();
}

void restart_cg_oscill() {
    const ScreenPause pause;
    // Erasing needs the rows held in the picture, so it comes before forget_cg_oscill() drops
    // them.
    if (shown_picture)
        shown_picture->erase();
    forget_cg_oscill();
}

std::optional<int> cg_oscill_left() {
    return shown_picture ? std::optional(shown_picture->left()) : std::nullopt;
}

// Paints nothing: what is on the screen stays there, and the next redraw has no old traces to
// erase.
void forget_cg_oscill() {
    shown_picture.reset();
    take_sizes();
}

} // namespace nivora
