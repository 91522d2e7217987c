/*
 * Averages the pulses found in the running transforms and, on a key, turns the average into a new
 * filter correction. The collecting loop passes transforms to a PulseCollector and draws its
 * results, while the key handler changes scales, clears, saves or updates; it pauses the loop
 * because both use `collection`. Whenever the installed correction changes, the collector is
 * replaced and input is ignored for a settling time, so that pulses from before and after never
 * mix in one average. Too much noise halts collecting until a key is pressed.
 */
#include "app/calibration/calibration.h"

#include "app/calibration/desired_shape_screen.h"
#include "app/calibration/live_input.h"
#include "app/calibration/plot.h"
#include "app/calibration/steps.h"
#include "app/runs/input_session.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "streams/timf1.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"

namespace nivora {
namespace {

constexpr int HELP_PULSE_COLLECTION = 305;

constexpr double SETTLING_TIME = 1; // s after a restart in which transforms may still hold the old correction
constexpr double REDRAW_INTERVAL = 0.1; // s
constexpr double TIME_CURVE_UNIT = 1e-5;

enum Row { SEARCH_ROW = 1, COUNT_ROW, QUALITY_ROW, KEYS_ROW };

struct View {
    PlotZoom calib_y_gain;
    PlotZoom calib_x_gain; ///< points per pixel
    int calib_x_pos = 0;
    bool time_domain = false;
    std::vector<DotTrace> curves; ///< two for each RF channel
};

/// The collecting thread's, and the command thread's while that one is paused.
struct Collection {
    float pulse_period;
    FilterCorrection calib_ram; ///< the installed correction, at the calibration's resolution
    // Optional because it is built by restart_collection(), which has to run before the session
    // starts.
    std::optional<PulseCollector> collector;
    View view;
    double start_time = 0;
    bool halted = false; ///< by too noisy pulses, until the next key
};
std::optional<Collection> collection;

void filtercal_load_ram() {
    // Reads back what is installed, so it has to follow any change to the installed correction
    // that calib_ram should reflect.
    collection->calib_ram = FilterCorrection::installed(calibration_size(collection->pulse_period));
}

void restart_collection() {
    collection->collector.emplace(fft1_size, ui.rx_rf_channels, collection->pulse_period,
                                  (ui.rx_input_mode & IQ_DATA) != 0);
    // Lies in the future: the collecting loop drops transforms until then.
    collection->start_time = nvr_current_time() + SETTLING_TIME;
}

void show_collection_screen() {
    begin_calibration_screen(CALIB_STEP_COLLECT_PULSES);
    write_lines(0, KEYS_ROW,
                {"Wait until curves are stable.  +,-,E,C => Change scale",
                 "U => Compute new corrections in RAM. Do not save on disk.", "S => Save to disk from RAM",
                 "T => Toggle time/frequency domain", "A => Clear RAM",
                 "X => Back to the main menu. What S has not saved is lost."});
    // The two curves of a channel are neighbours: 2 * channel and 2 * channel + 1.
    collection->view.curves.assign(2 * ui.rx_rf_channels, make_live_curve());
    // Every key that keeps the step running ends here, so this is how 'I' and any other key resume
    // after a noise complaint, without a case of their own.
    collection->halted = false;
    nvr_refresh_screen();
}

void show_noise_complaint(float signal_to_noise) {
    // Removes the list of keys as well; the next key brings it back through
    // show_collection_screen().
    clear_rows(QUALITY_ROW, 13);
    write_lines(
        0, 9,
        {format("Pulse S/N not good enough (%.1f) Limit %ddB", signal_to_noise, PulseCollector::LOWEST_SN_DB),
         "Amplify pulses, reduce noise or increase PRF", "Reason may also be old bad correction function"});
    write_lines(5, 13,
                {"I => Ignore (=try anyway)", "S => Save (bad?) correction on hard disk.",
                 "A => Clear old correction function."});
    nvr_refresh_screen();
}

void show_figures(const PulseCollector& collector, PulseFinder::Range searched, const View& view) {
    const int channels = ui.rx_rf_channels;
    const std::string search = searched.empty()
                                   ? "Noise level too high"
                                   : format("Search range %d to %d", searched.start, searched.end);
    // Fitted to a fixed width so that a shorter text covers a longer one before it.
    text_at_cell(1, SEARCH_ROW, fit_text(search, 30));
    if (channels == 2)
        text_at_cell(38, SEARCH_ROW,
                     format("Time difference between channels %7.4f samples.", collector.time_difference()));

    const PulseCollector::Counts& count = collector.counts();
    text_at_cell(0, COUNT_ROW,
                 format("Accepted %4d Wide %4d Weak %4d S/N %4d Spur %4d  Gain y=%.2f x=%.2f xpos %d",
                        count.accepted, count.wide, count.weak, count.signal_to_noise, count.spur,
                        double{view.calib_y_gain}, 1 / view.calib_x_gain, view.calib_x_pos));
    for (int channel = 0; channel < channels; ++channel) {
        const auto& [reference, latest] = collector.quality()[channel];
        if (reference)
            text_at_cell(20 * channel, QUALITY_ROW, format("S/N  %.1fdB", *reference));
        if (latest)
            text_at_cell(8 + 20 * (channels + channel), QUALITY_ROW, format("(%.1f) ", *latest));
    }
}

/// The pulse stands a third of the way across.
void draw_pulse(const PerChannel<Complex>& pulse, View& view) {
    const PlotBand band = PlotBand::standard(0.32);
    const int size = points_of(pulse);
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        for (int x = 0; x < screen_width; ++x) {
            // The zoom goes up to 2^20 points per pixel and the position may be as large as an
            // int, so the sum needs 64 bits.
            const auto sample =
                saturate<std::int64_t>((x - screen_width / 3) * view.calib_x_gain) + view.calib_x_pos;
            // Points outside the stored pulse are drawn as zero; without this test the mask below
            // would repeat the pulse across the screen.
            const bool kept = sample >= -size / 2 && sample < size / 2;
            // The pulse lies around index 0 with its earlier half at the end of the array. The
            // mask does the wrapping: in 1024 points, sample -1 is read from index 1023.
            const ComplexDouble height = ComplexDouble(kept ? pulse[channel][sample & (size - 1)] : 0) *
                                         (TIME_CURVE_UNIT * view.calib_y_gain);
            view.curves[2 * channel].plot(x, band.row(channel, height.real()), LIGHT_MAGENTA);
            view.curves[2 * channel + 1].plot(x, band.row(channel, height.imag()), LIGHT_GREEN);
        }
    }
}

void draw_response(const PerChannel<PowerAndPhase>& response, View& view) {
    const PlotBand band = PlotBand::standard(0.32);
    const int size = points_of(response);
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        for (int x = 0; x < screen_width; ++x) {
            // At gain 1 the whole response fills the width: with 1024 points on 1280 pixels, x =
            // 640 shows point 512.
            const auto point =
                saturate<std::int64_t>(size * x / screen_width * view.calib_x_gain) + view.calib_x_pos;
            // The response is treated as cyclic, so a shifted or squeezed picture continues from
            // the other end.
            const auto [power, phase] = response[channel][point & (size - 1)];
            view.curves[2 * channel].plot(x, band.row(channel, view.calib_y_gain * AMPLITUDE_HEIGHT * power),
                                          LIGHT_MAGENTA);
            view.curves[2 * channel + 1].plot(
                x, band.centred_at(0.5).row(channel, view.calib_y_gain * PHASE_HEIGHT * phase), LIGHT_GREEN);
        }
    }
}

void draw_curves(const PulseCollector& collector, View& view) {
    if (view.time_domain) {
        // Until there is a pulse or an average, nothing is drawn.
        if (!collector.latest_pulse().empty())
            draw_pulse(collector.latest_pulse(), view);
    } else if (const auto response = collector.average()) {
        draw_response(*response, view);
    }
}

/// By a tenth of the picture.
void shift_calib_curves(int direction) {
    View& view = collection->view;
    const int points = view.time_domain ? screen_width : collection->calib_ram.points();
    // Moves by at least one point, since at high magnification a tenth of the picture is less:
    // 1280 pixels at 1/1024 point each make 0.125. The sum is formed in floating point and
    // saturated, so repeated shifts cannot overflow the position.
    view.calib_x_pos =
        saturate(view.calib_x_pos + direction * std::max(0.1 * points * view.calib_x_gain, 1.0));
}

void clear_correction() {
    // Covers the restart too, so the settling time begins before the held threads go on.
    const CorrectionPause pause;
    filters_not_calibrated();
    filtercal_load_ram();
    restart_collection();
}

/// False when the operator skips the new correction, which ends the calibration.
bool update_correction() {
    const auto calib_pulse_avg = collection->collector->average();
    // Nothing has been averaged yet, so the key changes nothing and the calibration goes on.
    if (!calib_pulse_avg)
        return true;
    // The average came through the installed correction, so that one is the base for the
    // improvement.
    filtercal_load_ram();
    const auto improved = filtercal_desired_shape(collection->calib_ram, *calib_pulse_avg);
    if (!improved)
        return false;
    // Taken only after the operator has chosen the shape, so the threads are not held during that
    // dialogue.
    const CorrectionPause pause;
    improved->install();
    // Kept for S, which saves calib_ram. The restart then drops the pulses that came through the
    // old correction.
    collection->calib_ram = *improved;
    restart_collection();
    return true;
}

} // namespace

void calibrate_filters(float pulse_period) {
    // Sets only the first member. The two calls after it fill in the correction and the collector,
    // both of which depend on that period.
    collection = Collection{pulse_period};
    filtercal_load_ram();
    restart_collection();
    timf1_rewind();
    run_input_session({THREAD_SEND, THREAD_WDSP, THREAD_C_FI, THREAD_CMDS},
                      {THREAD_SEND, INPUT_SLOT, THREAD_C_FI, THREAD_WDSP});
    collection.reset();
}

void filtercal_collect_pulses() {
    show_collection_screen();
    double redraw_time = 0;
    while (await_rings_for_fft1(THREAD_C_FI)) {
        std::optional<PerChannel<Complex>> spectrum = take_newest_transform();
        const double now = nvr_current_time();
        // The transform has already been taken, so nothing old is waiting when collecting resumes
        // after a halt or a restart.
        if (!spectrum || collection->halted || now < collection->start_time)
            continue;

        PulseCollector& collector = *collection->collector;
        const PulseCollector::Outcome outcome = collector.add_transform(std::move(*spectrum));
        if (outcome.too_noisy) {
            collection->halted = true;
            show_noise_complaint(collector.worst_reference_db());
        } else if (outcome.searched && now > redraw_time) {
            redraw_time = now + REDRAW_INTERVAL;
            show_figures(collector, *outcome.searched, collection->view);
            draw_curves(collector, collection->view);
            nvr_refresh_screen();
        }
    }
}

bool pulse_collection_key(int key) {
    // Stays in force during help and the shape dialogue, so the loop does not draw over them or
    // use a collector that is being replaced.
    const ThreadPause pause(THREAD_C_FI);
    View& view = collection->view;
    view.calib_y_gain.serve(key, '+', '-');
    // 'E' doubles the points per pixel and so squeezes the curves; 'C' stretches them.
    view.calib_x_gain.serve(key, 'E', 'C');
    switch (key) {
    case KEY_F1:
    case '!':
        help_message(HELP_PULSE_COLLECTION);
        restart_collection();
        break;
    case 'T': view.time_domain = !view.time_domain; break;
    // A higher position puts later points at the same pixel, so the picture moves left.
    case KEY_LEFT: shift_calib_curves(+1); break;
    case KEY_RIGHT: shift_calib_curves(-1); break;
    case 'A': clear_correction(); break;
    case 'S': collection->calib_ram.save(); break;
    case 'U':
        if (!update_correction())
            return false;
    }
    show_collection_screen();
    return true;
}

} // namespace nivora
