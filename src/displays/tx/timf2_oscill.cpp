/*
 * Draws the amplitude and the phase steps of the received signal against time, as an oscilloscope
 * with a trigger. The thread creates the Oscilloscope, feeds it with transforms and destroys it at
 * the end; keys come in on another thread, and one mutex guards the object between them.
 * Transforms pass through `record` into the recorder, a search over the newly added stretch looks
 * for a trigger, and the picture is drawn around it. During a pause nothing is recorded, and keys
 * redraw from the stored points.
 */
#include "displays/tx/timf2_oscill.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/readout_flags.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "transmitter/txtest/envelope_recorder.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf2.h"

#include <algorithm>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>

namespace nivora {
namespace {

constexpr int PICTURES_PER_SECOND = 25;
constexpr float SCALE_DOWN = 1 / 1.8f; ///< not a half, so that the keys also reach the steps in between

class Oscilloscope {
public:
    void take_transforms() {
        const Fft1Ring::Reader reader = fft1.reader(FFT1_READ);
        const Fft1Ring::Reader post = fft1.reader(FFT1_POST);
        reader.skip_lost();
        // The reader advances during a pause too, so the transforms of that time are dropped
        // instead of piling up for the resume.
        for (; reader.position() != post.position(); reader.advance(1))
            if (!paused_)
                record(fft1_transform(reader));
        // A search waits for more than 1/25 second of new points, which is 3840 at a speed of
        // 96000. After a resume scan_pos_ lies ahead of the end, the difference is negative and
        // the wait lasts longer.
        if (paused_ || recorder_.end() - scan_pos_ <= ui.rx_ad_speed / PICTURES_PER_SECOND)
            return;
        // The searched stretch lags one sweep behind the newest point, because three quarters of
        // the picture lie after the trigger and must already be recorded.
        trigger_ = recorder_.timf2_oscill_trigger(scan_pos_ - sweep(), recorder_.end() - sweep(), sweep(),
                                                  trigmode_);
        // The next search begins where this one ended, as long as the time scale stays the same.
        scan_pos_ = recorder_.end();
        draw_timf2_oscill();
    }

    void obey(int key) {
        switch (key) {
        case '+': ampscale_ *= 2; break;
        case '-': ampscale_ *= SCALE_DOWN; break;
        // Single steps up to 5, then doubling: 4, 5, 10, 20. The way down from 20 is 13, 8, 5, 3,
        // 2, 1. The upper limit never falls below one point per pixel.
        case 'I': ppp_ = std::min(ppp_ > 4 ? 2 * ppp_ : ppp_ + 1, std::max(1, timf2_point_mask / 16)); break;
        case 'D': ppp_ = std::max(ppp_ > 4 ? 2 * ppp_ / 3 : ppp_ - 1, 1); break;
        case 'L': logarithmic_ = !logarithmic_; break;
        case 'W': lines_ = !lines_; break;
        case 'M': trigmode_ = static_cast<TriggerMode>((trigmode_ + 1) % TRIGGER_MODES); break;
        case 'P': paused_ = true; break;
        case 'R':
            // R counts only during a pause; otherwise it would throw away a running recording.
            if (std::exchange(paused_, false))
                resume();
            break;
        case KEY_UP: fscale_ *= 2; break;
        case KEY_DOWN: fscale_ *= SCALE_DOWN; break;
        // The view moves by shifting the trigger. With a sweep of 1000 points, this key goes 249
        // points back in time and the left key 200 forward.
        case KEY_RIGHT: move_view(1 - sweep() / 4); break;
        case KEY_LEFT: move_view(sweep() / 5); break;
        }
        timf2_oscill_texts();
        // While sampling runs, the next trigger draws with the new settings anyway.
        if (paused_)
            draw_timf2_oscill();
    }

    void show_empty() const {
        nvr_hline(0, base_, screen_last_xpixel, WHITE);
        timf2_oscill_texts();
    }

private:
    using Index = EnvelopeRecorder::Index;

    /// Points across the screen.
    int sweep() const { return saturate(long{ppp_} * screen_width); }

    /// Sampling starts afresh: the first search, the edge it may walk back to and the picture around it all
    /// lie in new points, so that no picture joins what came before a pause to what comes after it. A
    /// picture wider than the stored points waits only until they are all new.
    void resume() {
        // The restart comes first, since the new search position is counted from the recorder's
        // end after it.
        recorder_.restart();
        scan_pos_ = recorder_.end() + first_picture_points();
    }

    Index first_picture_points() const {
        // For a sweep of 1000 this is 2250 points. The search starts one sweep before that, at
        // 1250, may walk back 1000 to 250, and the picture begins a quarter sweep earlier, at 0.
        return std::min<Index>(2 * Index{sweep()} + sweep() / 4, recorder_.ring_points());
    }

    void move_view(int points) {
        if (trigger_)
            trigger_ =
                std::clamp(*trigger_ + points, recorder_.end() - recorder_.ring_points(), recorder_.end());
    }

    void record(std::span<const Complex> transform) {
        const int first = fft1_first_bin;
        // The work buffer still holds the previous transform, so bins outside the passband must be
        // cleared. fft1_last_bin itself is included in the copy.
        std::ranges::fill(work_, 0);
        std::ranges::copy(transform.subspan(first, fft1_last_bin + 1 - first), work_.begin() + first);
        if (ui.rx_input_mode & IQ_DATA)
            fft_swap_halves(work_);
        recorder_.timf2_oscill_transform(work_);
    }

    void draw_timf2_oscill() const {
        if (!trigger_)
            return;
        draw_grid();
        // The red curve shows the change against the step at the trigger, so it crosses row fzero_
        // there. At a scale of 500, a step 0.1 radian larger lies 50 rows higher.
        const float reference_step = recorder_.at(*trigger_).phase_step;
        // The trigger stands a quarter of the way across the screen.
        const Index start = *trigger_ - sweep() / 4;
        draw_trace(start, LIGHT_RED,
                   [&](auto point) { return fzero_ - (point.phase_step - reference_step) * fscale_; });
        draw_trace(start, WHITE, [&](auto point) { return base_ - amplitude_pixels(point.amplitude); });
        read_out(4, format("%f kHz   ", -reference_step * khz_per_radian()), LIGHT_RED);
        // Positions count on without wrapping; the mask turns the start into a place within the
        // ring.
        read_out(5, format("%d          ", static_cast<int>(start & timf2_point_mask)));
        show_settings(); // they reach into the picture on a low screen
        nvr_refresh_screen();
    }

    void draw_grid() const {
        nvr_fill_box(0, top_, screen_width, base_ - top_, BLACK);
        for (int y = base_ - grid_; y > top_; y -= grid_)
            nvr_hline(0, y, screen_last_xpixel, CYAN);
        nvr_hline(0, base_, screen_last_xpixel, GREY);
        for (int x = 0; x < screen_width; x += grid_)
            nvr_line(x, base_, x, base_ + text_height / 2 - 1, WHITE);
    }

    /// On the logarithmic scale a division is 10 dB.
    float amplitude_pixels(float amplitude) const {
        const float pixels = ampscale_ * norm_ * amplitude;
        // A factor of ten in amplitude is 20 dB, hence two divisions: 0.1 pixels lie on the base
        // line, 1 pixel two divisions up, 10 pixels four. The lower bound keeps the logarithm of
        // zero out.
        return logarithmic_ ? (std::log10(std::max(pixels, 1e-10f)) + 1) * 2 * static_cast<float>(grid_)
                            : pixels;
    }

    void draw_trace(Index position, Colour colour, auto row_of) const {
        // A view moved close to the newest point ends early and leaves the right side of the
        // picture empty.
        for (int x = 0, previous_y = 0; x < screen_width && position < recorder_.end();
             ++x, position += ppp_) {
            // Clamping keeps the trace between the top and the base line, the area that draw_grid
            // clears for the next picture.
            const int y = clamp_to_int(row_of(recorder_.at(position)), top_, base_);
            if (lines_ && x > 0)
                nvr_line(x - 1, previous_y, x, y, colour);
            else
                nvr_set_pixel(x, y, colour);
            previous_y = y;
        }
    }

    // One radian per point is the sampling speed over two pi. At 96000 points per second that is
    // about 15.28 kHz.
    static double khz_per_radian() { return timf2_sampling_speed / (2000 * std::numbers::pi); }

    void read_out(int row, const std::string& text, Colour colour = GREY) const {
        text_at_pixel(5 * text_width, base_ + row * text_height, text, colour);
    }

    void show_settings() const {
        // Indexed by trigmode_, so the order must follow TriggerMode.
        constexpr std::array mode_names{"Low rise", "Low fall", "High rise", "High fall"};
        text_at_cell(20, 2, format("Trig mode: %s  (M to change)  ", mode_names[trigmode_]));
        text_at_cell(20, 3, format("Display mode: %s  (L to change)  ", logarithmic_ ? "Log" : "Lin"));
        text_at_cell(20, 4, "W to toggle between line or pixels");
    }

    void timf2_oscill_texts() const {
        clear_rows(0, 0);
        if (paused_)
            text_at_cell(10, 0, "Press R to restart sampling.", YELLOW);
        else
            text_at_cell(10, 0, "Press P for PAUSE to view data in memory.");
        show_settings();
        read_out(1, format("+/-: Amplitude scale %f     ", ampscale_));
        read_out(2, format("I/D: Time scale %f ms ", 1000.0 * grid_ * ppp_ / timf2_sampling_speed));
        read_out(3, format("%c/%c: Frequency scale %f kHz ", GLYPH_UP, GLYPH_DOWN,
                           grid_ * khz_per_radian() / fscale_));
        nvr_refresh_screen();
    }

    // Screen rows.
    const int base_ = saturate(0.8 * screen_height);
    const int top_ = saturate(0.1 * screen_height);
    const int fzero_ = screen_height / 2;
    // At least one pixel, or the loops in draw_grid would never end on a tiny screen.
    const int grid_ = std::max(1, (base_ - top_) / 10);

    // At scale 1, an amplitude of 65536 times the root of the transform size reaches a fifth of
    // the screen height.
    const float norm_ = static_cast<float>(0.2 * screen_height / (std::sqrt(fft1_size) * 65536));
    float ampscale_ = 1;
    float fscale_ = 500; ///< pixels for a phase step of one radian
    int ppp_ = 1;        ///< points for each pixel
    TriggerMode trigmode_ = TRIGGER_LOW_RISE;
    bool logarithmic_ = false;
    bool lines_ = false;
    bool paused_ = false;

    std::vector<Complex> work_ = std::vector<Complex>(fft1_size);
    EnvelopeRecorder recorder_{fft1_size, timf2_points};
    // Calls a method that reads ppp_ and recorder_, so it has to be declared after both.
    Index scan_pos_ = first_picture_points(); ///< the first search as after a resume
    std::optional<Index> trigger_;
};

std::mutex oscilloscope_mutex; ///< the keys come on the command thread
// Empty except while the thread runs; a key that comes earlier or later finds nothing and is
// ignored.
std::optional<Oscilloscope> oscilloscope;

} // namespace

void timf2_oscill_thread() {
    amplitude_margin_display = true;
    std::unique_lock lock(oscilloscope_mutex);
    oscilloscope.emplace().show_empty();
    // The lock is released during the wait for new transforms, so that keys are served meanwhile.
    // The loop is left with the lock open, and it is taken again before the object goes away.
    for (lock.unlock(); await_rings_for_fft1(THREAD_POWT); lock.unlock()) {
        lock.lock();
        oscilloscope->take_transforms();
    }
    lock.lock();
    oscilloscope.reset();
}

void timf2_oscill_key(int key) {
    const std::scoped_lock lock(oscilloscope_mutex);
    if (oscilloscope)
        oscilloscope->obey(key);
}

} // namespace nivora
