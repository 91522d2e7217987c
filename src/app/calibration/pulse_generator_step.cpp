/*
 * Shows the levels and the latest pulses of the raw input while the operator adjusts the pulse
 * generator, and hands the measured period and peak level to the next step. The measuring loop
 * waits for a frame, reads the newest one from the input ring, measures it and draws it; the key
 * handler pauses that loop before it touches the shared `adjustment`. ENTER is accepted only once
 * a period has been measured, and run_kind then tells the caller that the session ended that way.
 */
#include "app/calibration/calibration.h"

#include "app/calibration/plot.h"
#include "app/calibration/steps.h"
#include "app/runs/input_session.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/calibration/pulse_meter.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_INPUT_RING_TOO_SMALL = 1241;
constexpr int HELP_PULSE_GENERATOR = 304;

enum Row { OFFSET_ROW = 3, MINIMUM_ROW, MAXIMUM_ROW, LEVEL_ROW, SCALE_ROW };

/// The measuring thread's, and the command thread's while that one is paused.
struct Adjustment {
    int frame_samples = 0; ///< looked at together
    PulseMeter meter;
    // Keeps the last measured period when later frames show no pulse train.
    std::optional<float> pulse_period;
    float pulse_peak_fraction = 0;
    PlotZoom calib_y_gain;
    PlotZoom calib_x_gain;
    std::vector<Polyline> curves; ///< on the screen: the power, then each A/D channel
};
Adjustment adjustment;

bool input_has(int bit) {
    return (ui.rx_input_mode & bit) != 0;
}

/// What brings a sample to 32 bits.
double sample_scale() {
    return input_has(DWORD_INPUT) ? 1 : 0x1p16;
}

/// Half a second or so, or less if the first FFT is small; 0 when the input ring cannot spare that.
int choose_frame_samples() {
    constexpr int LARGE_FFT = 32768;
    // Three blocks are left out as a margin, so that a frame does not claim the whole ring.
    const int ring_samples = (timf1.size() - 3 * timf1_blockbytes) / snd[RXAD].framesize;
    // With less than a quarter of a second to spare and a small FFT, the step cannot run.
    if (ring_samples < ui.rx_ad_speed / 4 && fft1_size < LARGE_FFT)
        return 0;
    // Rounding up and then halving never gives more than there was: at 96000 samples a second and
    // a ring with room to spare, 96000 becomes 131072 and then 65536, about 0.7 s.
    return std::min(round_up_to_power_of_2(std::min(ring_samples, ui.rx_ad_speed)) / 2,
                    fft1_bytes / 2 / snd[RXAD].framesize);
}

/// The newest frame, once it is wholly new.
std::optional<PerChannel<double>> take_frame() {
    const auto end = timf1.written();
    const int frame_bytes = adjustment.frame_samples * snd[RXAD].framesize;
    // The reader stands where the last frame ended, so successive frames share no samples.
    if (end - timf1_wideband().position() < frame_bytes)
        return std::nullopt;

    const int sample_bytes = input_has(DWORD_INPUT) ? 4 : 2;
    std::vector<double> samples;
    for (auto pos = end - frame_bytes; pos < end; pos += sample_bytes) {
        // Positions keep counting up, and only index() brings them into the ring, so a frame may
        // run across the ring's end.
        const int index = timf1.index(pos) / sample_bytes;
        samples.push_back(input_has(DWORD_INPUT) ? timf1_int()[index] : timf1_short()[index]);
    }
    // Goes to the end of the input read, which also skips whatever lay before this frame.
    timf1_wideband().move_to(end);
    return separate_channels<double>(samples, ui.rx_ad_channels);
}

void show_adjustment_screen() {
    begin_calibration_screen(CALIB_STEP_ADJUST_GENERATOR);
    write_lines(3, 1,
                {"Connect pulse generator to all antenna inputs",
                 "Press ENTER when OK.    (+),(-) for y-scale     E,C for x-scale"});
    text_at_cell(0, OFFSET_ROW, "DC offset");
    write_lines(5, MINIMUM_ROW, {"Min", "Max"});
    text_at_cell(3, LEVEL_ROW, "Level");
    text_at_cell(56, 1, "X => Back to the main menu");
    // The curves went with the old screen, so there is nothing left for draw_pulse() to erase.
    adjustment.curves.clear();
    nvr_refresh_screen();
}

/// Returns the highest level, as a fraction of full scale.
float show_levels(const PerChannel<double>& frame) {
    constexpr int COLUMN_WIDTH = 15;
    // For 16-bit input this is 32752, so a peak of 16376 shows as 50% and one of 32752 or more as
    // OVERFLOW.
    const double full_scale = 0x7ff00000 / sample_scale(); // some converters clip a little early
    double highest = 0;
    int column = 10;
    for (const auto& samples : frame) {
        const InputStatistics input = InputStatistics::of(samples);
        const double level = input.peak() / full_scale;
        const auto cell = [](const std::string& text) { return fit_text(text, COLUMN_WIDTH); };
        write_lines(column, OFFSET_ROW,
                    {cell(format(" %4.2f ", input.mean)), cell(format(" %d ", saturate(input.minimum))),
                     cell(format(" %d ", saturate(input.maximum))),
                     cell(level >= 1 ? "OVERFLOW" : format(" %1.6f%% ", 100 * level))});
        highest = std::max(highest, level);
        column += COLUMN_WIDTH;
    }
    return static_cast<float>(highest);
}

int power_row(double power) {
    // Power goes with the square of the sample, hence the scale twice. The floor of 1 keeps the
    // logarithm of silence at 0 instead of minus infinity.
    const double nepers = std::log(std::max(power * sample_scale() * sample_scale(), 1.0));
    return screen_row(0.4 - 0.008 * nepers + 7.0 * text_height / screen_height);
}

/// `sample` is relative to the pulse's amplitude. Two RF channels share the space below the power curve.
int sample_row(int ad_channel, double sample) {
    const double top = 0.3 + 7.0 * text_height / screen_height;
    const bool two = ui.rx_rf_channels == 2;
    // With two RF channels the first half of the A/D channels goes to the upper quarter line and
    // the rest to the lower: of four, 0 and 1 go up, 2 and 3 down. The limit of 0.22 keeps the two
    // groups from meeting.
    const double zero = !two ? 0.5 : 2 * ad_channel < ui.rx_ad_channels ? 0.25 : 0.75;
    const double limit = two ? 0.22 : 0.45;
    const double unit = two && !input_has(IQ_DATA) && !input_has(DWORD_INPUT) ? 0.2 : 0.4;
    return screen_row(top + (1 - top) *
                                (zero - std::clamp(unit * adjustment.calib_y_gain * sample, -limit, limit)));
}

Colour curve_colour(int curve) {
    if (curve == 0)
        return WHITE;
    // With I/Q data the curves alternate in colour; curve 1 is A/D channel 0, so the odd curves
    // are the even channels.
    return !input_has(IQ_DATA) ? YELLOW : curve % 2 == 1 ? LIGHT_GREEN : LIGHT_MAGENTA;
}

/// Shows the last pulse that has a screenful of samples around it, an eighth of the way across.
void draw_pulse(const PerChannel<double>& frame, std::span<const double> power, const PulseTrain& train) {
    const int lead = screen_width / 8;
    double pulse = train.last_pulse;
    // Steps back a period at a time until seven leads fit after the pulse. With a lead of 160, a
    // frame of 65536 and a period of 960, a pulse at 65000 would need 66120 samples, so the one at
    // 64040 is taken.
    while (pulse + 7 * lead > adjustment.frame_samples)
        pulse -= train.period;
    // No pulse has enough samples on both sides, so the old picture stays. This test and the loop
    // above keep every sample index below inside the frame.
    if (pulse < lead)
        return;

    // Drawing the old lines again in black removes them, so this has to come before their points
    // are replaced.
    for (const Polyline& curve : adjustment.curves)
        curve.draw(BLACK);
    adjustment.curves.assign(1 + frame.size(), {});
    for (int offset = -lead; offset < 7 * lead; ++offset) {
        // calib_x_gain is pixels per sample here, so 'E' stretches the picture. Samples that fall
        // outside the screen are left out.
        const int x = saturate(lead + offset * adjustment.calib_x_gain);
        if (x < 0 || x > screen_last_xpixel)
            continue;
        const int sample = static_cast<int>(pulse) + offset;
        adjustment.curves[0].points.push_back({x, power_row(power[sample])});
        for (int channel = 0; channel < ui.rx_ad_channels; ++channel)
            adjustment.curves[1 + channel].points.push_back(
                {x, sample_row(channel, frame[channel][sample] / std::sqrt(train.peak_power))});
    }
    for (int curve = 0; curve < std::ssize(adjustment.curves); ++curve)
        adjustment.curves[curve].draw(curve_colour(curve));
}

void measure_frame(const PerChannel<double>& frame) {
    // Updated by each frame, even one without a pulse train, whereas the period changes only when
    // a train is found.
    adjustment.pulse_peak_fraction = show_levels(frame);
    const std::vector<double> power = sample_power(frame);
    const std::optional<PulseTrain> train = adjustment.meter.measure(power);
    if (!train)
        return;
    adjustment.pulse_period = static_cast<float>(train->period);
    draw_pulse(frame, power, *train);
    text_at_cell(1, SCALE_ROW,
                 format("Scale x=%f  y=%f      S/N=%f dB      PRF %.1f Hz    ",
                        double{adjustment.calib_x_gain}, double{adjustment.calib_y_gain},
                        train->signal_to_noise, ui.rx_ad_speed / train->period));
}

} // namespace

std::optional<PulseGenerator> adjust_pulse_generator() {
    // Starts from nothing, so a period from an earlier run cannot satisfy ENTER.
    adjustment = {.frame_samples = choose_frame_samples()};
    if (adjustment.frame_samples == 0) {
        nvrerr(ERR_INPUT_RING_TOO_SMALL);
        return std::nullopt;
    }
    run_kind = RUN_PULSE_ADJUSTMENT;
    if (!run_input_session({THREAD_SEND, THREAD_CMDS, THREAD_C_IN}, {THREAD_SEND, INPUT_SLOT, THREAD_C_IN}) ||
        run_kind != RUN_PULSE_COLLECTION)
        return std::nullopt;
    // The period is present here: pulse_generator_key() sets RUN_PULSE_COLLECTION only when there
    // is one.
    return PulseGenerator{*adjustment.pulse_period, adjustment.pulse_peak_fraction};
}

void filtercal_adjust_pulsegen() {
    show_adjustment_screen();
    const Timf1Ring::Reader input = timf1_wideband();
    // Skips input from before this step, so the first frame is entirely new.
    input.move_to(timf1.written());
    // Sleeps on the ring until a frame's input is there.
    const auto await_frame = [&](auto stop) {
        input.await_data(adjustment.frame_samples * snd[RXAD].framesize, stop);
    };
    while (await_rings(THREAD_C_IN, await_frame)) {
        if (const std::optional<PerChannel<double>> frame = take_frame()) {
            measure_frame(*frame);
            nvr_refresh_screen();
        }
    }
}

bool pulse_generator_key(int key) {
    // Also covers the test of pulse_period, which the measuring loop writes.
    const ThreadPause pause(THREAD_C_IN);
    // Without a measured period ENTER acts like any other key and just redraws the screen.
    if (key == KEY_ENTER && adjustment.pulse_period) {
        run_kind = RUN_PULSE_COLLECTION;
        return false;
    }
    if (is_help_key(key))
        help_message(HELP_PULSE_GENERATOR);
    adjustment.calib_y_gain.serve(key, '+', '-');
    adjustment.calib_x_gain.serve(key, 'E', 'C');
    flush_keys();
    show_adjustment_screen();
    return true;
}

} // namespace nivora
