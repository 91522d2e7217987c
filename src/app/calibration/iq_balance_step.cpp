/*
 * Feeds transforms of sufficient level into an IqBalance, segment by segment, while keys compute,
 * clear or save the correction that results. The collecting loop and the key handler share one
 * `collection`, so the handler holds the collecting thread for as long as it runs. Every restart
 * first replaces the collection and then shows the screen, because the screen gives the new
 * collection the curves that the plot indexes. A computed change is added to what fft1_iqcorr
 * already holds, so further rounds refine the earlier result.
 */
#include "app/calibration/calibration.h"

#include "app/calibration/live_input.h"
#include "app/calibration/plot.h"
#include "app/calibration/steps.h"
#include "app/runs/input_session.h"
#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "streams/input_block.h"
#include "wideband/calibration/iq_balance.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"

#include <algorithm>
#include <bit>

namespace nivora {
namespace {

constexpr int HELP_IQ_COLLECTION = 311;
constexpr int HELP_IQ_CORRECTION = 306;

constexpr int DEFAULT_SEGMENTS = 32;
constexpr int FEWEST_SEGMENTS = 8;
constexpr double OVERLOAD_PERCENT = 90;
constexpr double WEAK_PERCENT = 5;
constexpr double LEVEL_WAIT = 0.2; // s for the peak meters to fill after their reset

// The rows start at 8 because the list of keys above ends at row 7.
enum Row { WARNING_ROW = 8, LEVEL_ROW, VERDICT_ROW, READING_ROW };

/// The collecting thread's, and the command thread's while that one is paused.
struct Collection {
    // Takes its size from iqcal_segments when a Collection is made, so that count has to be set
    // beforehand.
    IqBalance balance{fft1_size, ui.rx_rf_channels, iqcal_segments};
    std::vector<DotTrace> spectra;
};
std::optional<Collection> collection;

int iqcal_plot_points() {
    // Both sizes being powers of two, each pixel stands for a whole number of bins. A screen 1920
    // wide gives 1024 points, which is 16 bins per pixel with an FFT of 16384.
    return std::min(static_cast<int>(std::bit_floor(static_cast<unsigned>(screen_width))), fft1_size);
}

void start_collection(int segments) {
    // The lower limit is applied last and so wins over the others. From 32, '+' gives 64 if the
    // upper limits allow; from 8, '-' asks for 4 and gets 8 again.
    iqcal_segments = std::max(std::min({segments, MAX_IQCAL_SEGMENTS, fft1_size / 4}), FEWEST_SEGMENTS);
    collection = Collection{};
}

void show_collection_screen() {
    begin_calibration_screen(CALIB_STEP_IQ_COLLECT);
    write_lines(0, 1,
                {"Connect signal generator to antenna input(s).",
                 format("The frequency range is split in %d segments.", iqcal_segments.load()),
                 "Tune and wait for each segment to become green."});
    const TextColour colour(YELLOW);
    text_at_cell(5, 4, "+/- => Change no of segments");
    text_at_cell(40, 4, "X => Back to the main menu");
    write_lines(7, 5,
                {"S => Save current RAM contents to disk", "C => Clear RAM",
                 "U => Compute new calibration and store in RAM"});
    // A new Collection has no curves, and old ones would no longer match the cleared screen, so
    // they are made here each time.
    collection->spectra.assign(ui.rx_rf_channels, make_live_curve());
    nvr_refresh_screen();
}

double level_percent(int ad_channel) {
    // Full scale is that of 16 bits: a peak of 16384 reads as 50%.
    return ad_peak[ad_channel] * 100.0 / 32768;
}

bool any_input_weak() {
    for (int channel = 0; channel < ui.rx_ad_channels; ++channel)
        if (level_percent(channel) < WEAK_PERCENT)
            return true;
    return false;
}

/// Tells whether all of them are fit to measure with.
bool show_levels() {
    clear_rows(WARNING_ROW, LEVEL_ROW);
    bool all_fit = true;
    for (int channel = 0; channel < ui.rx_ad_channels; ++channel) {
        const double level = level_percent(channel);
        const bool fit = level >= WEAK_PERCENT && level <= OVERLOAD_PERCENT;
        const TextColour colour(fit ? GREY : LIGHT_RED);
        // Both warnings are 15 characters long and share one place, so with several unfit channels
        // the last one's replaces the others.
        if (!fit)
            text_at_cell(10, WARNING_ROW, level > OVERLOAD_PERCENT ? "O V E R L O A D" : "Signal too weak");
        text_at_cell(20 * channel, LEVEL_ROW, format("A/D(%d) %.1f%%", channel, level));
        all_fit &= fit;
    }
    return all_fit;
}

void show_reading(const IqBalance::Reading& reading) {
    using enum IqBalance::Verdict;
    // Cleared first, so a verdict without a text of its own leaves the row blank.
    clear_rows(VERDICT_ROW, VERDICT_ROW);
    if (reading.verdict == UNSTABLE)
        text_at_cell(0, VERDICT_ROW, "Signal too unstable");
    else if (reading.verdict == CHANNELS_DIFFER)
        text_at_cell(0, VERDICT_ROW, "Channels differ");
    else if (reading.verdict == SEGMENT_COMPLETE)
        text_at_cell(0, VERDICT_ROW, format("Segment %d ok", reading.segment));
    for (int channel = 0; const ImageMeasurement& image : reading.channels) {
        text_at_cell(30 * channel, READING_ROW,
                     format("Ch(%d) A=%f ph=%f ", channel, image.ratio, image.phase));
        ++channel;
    }
}

Colour segment_colour(int bin) {
    const int measurements = collection->balance.measurements(collection->balance.segment_of(bin));
    // White means not measured yet, magenta begun, and green that the segment has its full number
    // of measurements.
    return measurements == 0 ? WHITE : measurements == IqBalance::MEASUREMENTS ? LIGHT_GREEN : LIGHT_MAGENTA;
}

void plot_spectrum(const PerChannel<Complex>& spectrum) {
    constexpr PlotBand BAND{0.5, 0.28, 0.2};
    constexpr double HEIGHT_OF_10_DB = 0.03;
    constexpr double HEIGHT_OF_0_DB = -0.05;
    const int step = fft1_size / iqcal_plot_points();
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        // Each point is the mean power of `step` bins around its own. With a step of 16, pixel 2
        // covers bins 24 to 39; pixel 0 has nothing to its left and takes bins 0 to 15.
        for (int x = 0; x < iqcal_plot_points(); ++x) {
            double power = 0;
            for (const Complex bin :
                 std::span(spectrum[channel]).subspan(std::max(x * step - step / 2, 0), step))
                power += std::norm(bin);
            // A mean power of 1e5 gives -0.05 + 0.03 * 5 = 0.10 of the screen's height. Zero power
            // gives minus infinity, which PlotBand::row clips to the bottom of the band.
            const double height = HEIGHT_OF_0_DB + HEIGHT_OF_10_DB * std::log10(power / step);
            collection->spectra[channel].plot(x, BAND.row(channel, height), segment_colour(x * step));
        }
    }
}

void show_correction(double scale) {
    constexpr Colour PANEL = 37;
    constexpr Colour ZERO_LINE = 20;
    const PlotBand band = PlotBand::standard(0.32);
    const int width = iqcal_plot_points();

    begin_calibration_screen(CALIB_STEP_IQ_IN_RAM);
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        // A height of 1 is beyond the band's half range, so row() clips it to the top edge, and -1
        // to the bottom edge.
        const int top = band.row(channel, 1);
        nvr_fill_box(0, top, width, band.row(channel, -1) - top, PANEL);
        nvr_hline(0, band.row(channel, 0), width - 1, ZERO_LINE);
        for (int x = 0; x < width; ++x) {
            // The correction is stored bin by bin with the RF channels interleaved, hence the
            // factor and the offset.
            const Complex value = fft1_iqcorr[fft1_size / width * x * ui.rx_rf_channels + channel];
            nvr_set_pixel(x, band.row(channel, scale * value.real()), LIGHT_MAGENTA);
            // With one RF channel the imaginary part gets a zero line of its own at 0.5, above the
            // real part's at 0.65. With two, both parts of a channel share one line.
            nvr_set_pixel(x, band.centred_at(0.5).row(channel, scale * value.imag()), LIGHT_GREEN);
        }
    }
    write_lines(0, 3,
                {"Complex amplitude of spur frequency to add to signal.",
                 "If amplitudes are large, run the routine once more",
                 "to make sure second order effects are eliminated."});
    write_lines(7, 7, {"Press + or - to change scale, any other key to exit.)", format("Scale=%f ", scale)});
}

void iqcal_update_ram() {
    constexpr double SCALE_STEP = 3.13;
    const std::optional<std::vector<Complex>> change = collection->balance.correction();
    // Without a usable result the installed correction and its flags stay as they are, and no
    // picture is shown.
    if (!change)
        return;
    {
        // Held only while the correction changes. The block ends before the picture, so the
        // transforms run on while the operator looks at it.
        const CorrectionPause pause;
        // The measurements were made with the present correction in force, so the change is added
        // to it and does not replace it.
        std::ranges::transform(fft1_iqcorr, *change, fft1_iqcorr.begin(), std::plus());
        calib_flags = calib_flags | CALIB_IQ;
        iq_ram_state = IQ_RAM_UPDATED;
    }
    // Two presses of '+' go from 5 to 15.65 and 48.98, nearly a factor of ten. Every pass redraws
    // the screen, which also restores it after help.
    for (double scale = 5;;) {
        show_correction(scale);
        const int key = await_cmd_key();
        if (is_help_key(key))
            help_message(HELP_IQ_CORRECTION);
        else if (key == '+' || key == '-')
            scale = key == '+' ? scale * SCALE_STEP : scale / SCALE_STEP;
        else
            return;
    }
}

void clear_iq_correction() {
    const CorrectionPause pause;
    iq_not_calibrated();
}

} // namespace

void calibrate_iq_balance() {
    filters_not_calibrated();
    iq_ram_state = IQ_RAM_UNCHANGED;
    // The collection has to exist before the session starts, since the collecting loop and the key
    // handler use it without testing for it.
    start_collection(DEFAULT_SEGMENTS);
    run_kind = RUN_IQ_CALIBRATION;
    run_input_session({THREAD_SEND, THREAD_CMDS, THREAD_C_IQ, THREAD_WDSP},
                      {THREAD_SEND, INPUT_SLOT, THREAD_C_IQ, THREAD_WDSP});
    collection.reset();
}

void iqcal_collect_segments() {
    show_collection_screen();
    double meters_reset_time = nvr_current_time();
    while (await_rings_for_fft1(THREAD_C_IQ)) {
        const std::optional<PerChannel<Complex>> spectrum = take_newest_transform();
        // The transform is taken even when it is then dropped, so the next one is fresh. A weak
        // reading may only mean that the meters have just been reset, so it gets LEVEL_WAIT to
        // rise before it is judged; levels that are already high enough are used at once.
        if (!spectrum || (any_input_weak() && nvr_current_time() < meters_reset_time + LEVEL_WAIT))
            continue;
        // An overloaded or weak input is still plotted below, but does not enter the measurements.
        if (show_levels())
            show_reading(collection->balance.measure(*spectrum));
        // The meters start over, so that the next levels belong to new input and an old overload
        // does not linger.
        ++timing_reset_count;
        meters_reset_time = nvr_current_time();
        plot_spectrum(*spectrum);
        nvr_refresh_screen();
    }
}

bool iq_balance_key(int key) {
    // Lasts until the return, so the collection can be replaced and the screen used for help or
    // the correction without the collecting loop touching either.
    const ThreadPause pause(THREAD_C_IQ);
    // Read before the commands run, so a restart after one of them uses the number of segments the
    // operator had chosen.
    const int segments = iqcal_segments;
    if (is_help_key(key))
        help_message(HELP_IQ_COLLECTION);
    else if (key == 'C')
        clear_iq_correction();
    else if (key == 'U')
        iqcal_update_ram();
    else if (key == 'S')
        write_iqcorr_file();

    // Measurements taken under the old correction say nothing about the new one, so they are
    // dropped. This also happens when U found nothing to compute.
    if (key == 'C' || key == 'U' || key == 'S')
        start_collection(segments);
    else if (key == '+' || key == '-')
        start_collection(key == '+' ? 2 * segments : segments / 2);
    flush_keys();
    show_collection_screen();
    return true;
}

} // namespace nivora
