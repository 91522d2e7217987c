/*
 * Plots the newest raw samples of the receiver's A/D input about once a second and prints their
 * extremes about four times a second. The keyboard side changes the shared settings through
 * adtest_key and then raises a counter, which adtest_thread looks at on each pass to redraw. The
 * sweep and the running extremes live in an AdTestScreen local to that thread, so just the
 * settings cross between threads. Unless paused, a pass runs all new input through the extremes,
 * while the plot takes one frame for each column.
 */
#include "displays/ad_test.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "core/threads/slots.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace nivora {
namespace {

constexpr int ERR_SCREEN_TOO_LOW_FOR_TEST = 1046;

constexpr double TEXT_ROWS = 11.5;
// A 16-bit peak of 32767 reaches 0.82 of the half height at scale 1, which leaves some room above
// it.
constexpr float FULL_HEIGHT_SAMPLE = 40000; // in 16-bit units, at scale 1
// Doubling stops here so that the float stays finite: from 1, the last step goes from 2^126
// (8.5e37) to 2^127 (1.7e38).
constexpr float LARGEST_SCALE = 1.5e38F;
constexpr double SWEEP_INTERVAL = 1;       // s
constexpr double FIRST_SWEEP_DELAY = 0.25; // s
constexpr double KEY_POLL_INTERVAL = 0.05; // s

// Set by the keyboard command thread.
Shared<float> adtest_scale = 1;
// Has an effect with I/Q input only; see adtest_draw.
Shared<bool> adtest_line_mode;
Shared<bool> adtest_paused;
// 0 or 1, and 1 only by a 'C' with two RF channels. It selects the words within a frame.
Shared<int> adtest_channel;
Shared<int> adtest_key_count;

bool iq_input() {
    return (ui.rx_input_mode & IQ_DATA) != 0;
}

bool wide_input() {
    return (ui.rx_input_mode & DWORD_INPUT) != 0;
}

/// The I (or only) and the Q component of the channel on show.
struct Component {
    std::vector<float> values; ///< one for each column, in 16-bit units
    AdExtremes extremes;       ///< of every frame since the last report
};

class AdTestScreen {
public:
    // The plot fills the screen below the text. With 768 rows and a text height of 16,
    // half_height_ is (768 - 184) / 2 = 292 and centre_ is 475, so the box covers rows 183 to 767.
    AdTestScreen()
        : half_height_(static_cast<int>(screen_height - TEXT_ROWS * text_height) / 2),
          centre_(screen_height - half_height_ - 1), components_(iq_input() ? 2 : 1) {
        for (Component& component : components_)
            component.values.resize(screen_width);
    }

    bool fits() const { return half_height_ >= 2 * text_height; }

    void show_settings() const {
        // Example: 16-bit I/Q input with two channels, the second on show, gives 1 + 2 + 4 + 8 =
        // 15.
        const int pixel_mode = (wide_input() ? 0 : 1) + (iq_input() ? 2 : 0) +
                               (ui.rx_rf_channels == 2 ? 4 : 0) + 8 * adtest_channel;
        // Blanks the old line, which may have been longer, but stops short of column 60, where
        // take_sweep writes its own text.
        text_at_cell(0, 8, std::string(60, ' '));
        if (ui.rx_rf_channels == 2)
            text_at_cell(3, 3, format("Channel = %d   'C' to toggle channel.", adtest_channel.load()));
        // Both texts are 14 characters long, so that each wholly covers the other.
        text_at_cell(3, 4, adtest_paused ? "'R' to resume." : "'P' to pause. ");
        text_at_cell(3, 5, "'W' to toggle line/pixels.");
        text_at_cell(3, 6, "+/- to change scale.");
        const double scale = adtest_scale;
        text_at_cell(1, 8,
                     format("pixmode=%d      scale=%3.3fdB (%f) ", pixel_mode, 20 * std::log10(scale), scale),
                     WHITE);
    }

    /// Takes the newest frames of the input, as many as there are columns.
    void take_sweep() {
        const int framesize = snd[RXAD].framesize;
        // On a small ring there may be fewer frames than columns; the columns to the right then
        // keep their earlier values, zero at first.
        const int frames = std::min(screen_width, timf1.size() / framesize / 2);
        const int first_word = adtest_channel * static_cast<int>(components_.size());
        const auto start = timf1.written() - frames * framesize;
        for (int x = 0; x < frames; ++x) {
            const auto frame = timf1.storage().subspan(timf1.index(start + x * framesize), framesize);
            for (int n = 0; Component & component : components_)
                store(component, x, frame, first_word + n++);
        }
        text_at_cell(60, 8, format("N=%d inc=%d ", frames, ui.rx_ad_channels));
    }

    /// Every new frame counts, not only those on show, or a short peak would mostly be missed.
    void measure(std::int64_t from, std::int64_t to) {
        const int framesize = snd[RXAD].framesize;
        const int first_word = adtest_channel * static_cast<int>(components_.size());
        // After a stall the ring holds only its newest half for certain.
        const int bytes = int(std::min<std::int64_t>(to - from, timf1.size() / 2)) / framesize * framesize;
        // The limit of half a ring matters here too: equal indices mean an empty range to
        // widen_ad_extremes, so a whole ring would count as nothing.
        for (int n = 0; Component & component : components_)
            widen_ad_extremes(component.extremes, timf1.storage(), timf1.index(to - bytes), timf1.index(to),
                              framesize, first_word + n++, wide_input());
        frames_measured_ += bytes / framesize;
    }

    /// Shows the extremes of about a quarter of a second and starts again.
    void report_extremes_when_due() {
        // At 48000 frames a second a report needs more than 12000 frames. It comes at the end of a
        // block, so it may cover somewhat more.
        if (frames_measured_ <= ui.rx_ad_speed / 4)
            return;
        const AdExtremes first = components_.front().extremes;
        text_at_cell(1, 9, format("AD max = %06d   ", first.max));
        text_at_cell(41, 9, format("AD min = %06d   ", first.min));
        if (iq_input()) {
            text_at_cell(22, 9, format("%06d   ", components_.back().extremes.max));
            text_at_cell(62, 9, format("%06d   ", components_.back().extremes.min));
        }
        for (Component& component : components_)
            component.extremes = {};
        frames_measured_ = 0;
        // Reports fall between sweeps, so they cannot rely on the refresh in adtest_draw.
        nvr_refresh_screen();
    }

    void forget_extremes() {
        for (Component& component : components_)
            component.extremes = {};
        frames_measured_ = 0;
    }

    void adtest_draw() const {
        nvr_fill_box(0, centre_ - half_height_, screen_width, 2 * half_height_ + 1, NIGHT_BLUE);
        const auto& in_phase = components_.front().values;
        // Without I/Q data this is the same component as in_phase, so both rows agree and the
        // trace comes out white.
        const auto& quadrature = components_.back().values;
        for (int x = 0; x < screen_width; ++x) {
            const int i_row = row_of(in_phase[x]);
            const int q_row = row_of(quadrature[x]);
            if (iq_input() && adtest_line_mode) {
                // Column 0 has no left neighbour and is joined to itself.
                const int before = std::max(x - 1, 0);
                nvr_line(before, row_of(in_phase[before]), x, i_row, YELLOW);
                nvr_line(before, row_of(quadrature[before]), x, q_row, LIGHT_RED);
            } else {
                nvr_set_pixel(x, i_row, YELLOW);
                nvr_set_pixel(x, q_row, i_row == q_row ? WHITE : LIGHT_RED);
            }
        }
        nvr_refresh_screen();
    }

private:
    static void store(Component& component, int x, std::span<std::uint8_t> frame, int word) {
        const int raw =
            wide_input() ? as_samples<std::int32_t>(frame)[word] : as_samples<std::int16_t>(frame)[word];
        // Brings 32-bit samples to 16-bit units but keeps the fraction: 98304 becomes 1.5.
        component.values[x] = static_cast<float>(raw) / (wide_input() ? 65536.0F : 1.0F);
    }

    int row_of(float value) const {
        // Computed in double, so a huge scale cannot overflow, and clamped so that the trace stays
        // inside the box. A value of 20000 at scale 1 gives 0.5, half way up from the centre.
        const double height = std::clamp(1.0 * value * adtest_scale / FULL_HEIGHT_SAMPLE, -1.0, 1.0);
        return centre_ - static_cast<int>(height * half_height_);
    }

    // Must stay declared before centre_, whose initializer reads it.
    int half_height_;
    int centre_;
    std::vector<Component> components_;
    int frames_measured_ = 0;
};

void show_heading() {
    nvr_clear_screen();
    text_at_cell(10, 0, "TEST OF A/D INPUT for RX", YELLOW);
    text_at_cell(38, 0, "Make sure frequency and gain are set.");
    text_at_cell(0, 1, "Press 'X' twice, on a normal receive mode before using this screen.");
}

} // namespace

// Steps through the ring from `from` up to, but not including, `to`, one frame at a time. The ring
// size must be a power of two for the mask to wrap the index, and the distance must be a whole
// number of frames, or the loop would step past `to`. With 16 bytes and frames of 4, from 12 to 4
// visits 12 and 0.
void widen_ad_extremes(AdExtremes& extremes, std::span<const std::uint8_t> ring, int from, int to,
                       int framesize, int word, bool wide) {
    const int mask = static_cast<int>(ring.size()) - 1;
    const int sample_bytes = wide ? 4 : 2;
    for (int at = from; ((to - at) & mask) != 0; at = (at + framesize) & mask) {
        // Only the start is wrapped, so a sample must not straddle the end of the ring.
        const std::uint8_t* sample = &ring[(at + word * sample_bytes) & mask];
        std::int32_t wide_value = 0;
        std::int16_t value_16 = 0;
        if (wide)
            std::memcpy(&wide_value, sample, sizeof wide_value);
        else
            std::memcpy(&value_16, sample, sizeof value_16);
        // Wide values are reported in 21-bit units, finer than those of the plot: a raw 65536000
        // reads 32000 here and is drawn as 1000.
        const int value = wide ? wide_value / 2048 : value_16;
        extremes = {std::max(extremes.max, value), std::min(extremes.min, value)};
    }
}

void adtest_key(int key) {
    switch (key) {
    case '+': adtest_scale = adtest_scale < LARGEST_SCALE ? 2 * adtest_scale : adtest_scale.load(); break;
    case '-': adtest_scale = adtest_scale > 1 / LARGEST_SCALE ? adtest_scale / 2 : adtest_scale.load(); break;
    case 'W': adtest_line_mode = !adtest_line_mode; break;
    case 'P': adtest_paused = true; break;
    case 'R': adtest_paused = false; break;
    case 'C': adtest_channel = ui.rx_rf_channels == 2 ? 1 - adtest_channel : 0; break;
    default: break;
    }
    // Raised after the setting has been stored, and for unknown keys too, which merely cause a
    // redraw.
    ++adtest_key_count;
}

void adtest_thread() {
    // The settings outlive the thread, so each start puts them back.
    adtest_scale = 1;
    adtest_line_mode = adtest_paused = false;
    adtest_channel = 0;
    show_heading();
    AdTestScreen screen;
    if (!screen.fits())
        return nvrerr(ERR_SCREEN_TOO_LOW_FOR_TEST);
    screen.show_settings();
    // No sweep has been taken yet, so this shows a flat trace at the centre.
    screen.adtest_draw();

    RequestWatch keys(adtest_key_count);
    RequestWatch timing_reset(timing_reset_count);
    int channel_measured = adtest_channel;
    double next_sweep = nvr_current_time() + FIRST_SWEEP_DELAY;
    // The input is taken off the ring at every wake-up, but shown only once a second. The thread sleeps on
    // the ring until new input is there or the keys are due to be looked at.
    const Timf1Ring::Reader input = timf1_wideband();
    const auto keys_due = [] {
        return RingClock::now() + std::chrono::duration_cast<RingClock::duration>(
                                      std::chrono::duration<double>(KEY_POLL_INTERVAL));
    };
    // The wait ends early for a stop but not for a pause request, which is met in keep_running
    // after the next input or, at the latest, when the key deadline of 0.05 s brings the loop
    // round.
    for (; keep_running(THREAD_ADTE); input.await_data(
             1, [] { return stop_requested(THREAD_ADTE); }, keys_due())) {
        const auto block_pos = timf1.written();
        const auto read_pos = input.position();
        // Moves on during a pause as well, so that measuring resumes with fresh input and not with
        // a backlog.
        input.move_to(block_pos);
        const bool new_input = read_pos != block_pos;
        const bool sweep_due = new_input && !adtest_paused && nvr_current_time() >= next_sweep;
        // Taken once and kept, because both the settings and the redraw below depend on it.
        const bool key_pressed = keys.take();
        if (key_pressed)
            screen.show_settings();
        // A report covers its quarter of a second whatever keys are pressed meanwhile, unless it would mix
        // two channels.
        const bool other_channel = std::exchange(channel_measured, adtest_channel.load()) != adtest_channel;
        // Comes before measure, so that the new block already counts towards the fresh report. The
        // request is taken first, so a channel change does not leave it pending.
        if (timing_reset.take() || other_channel)
            screen.forget_extremes();
        if (new_input && !adtest_paused) {
            screen.measure(read_pos, block_pos);
            screen.report_extremes_when_due();
        }
        if (sweep_due) {
            // Counted from now and not from the time that was due, so a late sweep is not followed
            // by a burst of them.
            next_sweep = nvr_current_time() + SWEEP_INTERVAL;
            screen.take_sweep();
        }
        // After a key the stored sweep is drawn again, so a new scale shows at once, even during a
        // pause.
        if (key_pressed || sweep_due)
            screen.adtest_draw();
    }
}

} // namespace nivora
