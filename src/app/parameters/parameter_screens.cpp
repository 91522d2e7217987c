/*
 * Leads the operator through the parameter pages and writes the answers straight into `genparm`.
 * Each page is drawn, waits for a key or click, lets one row be edited and is drawn again, with
 * sizes and dependent rows recalculated each time. The transform pages come first and repeat until
 * a trial allocation of the receive buffers succeeds; the AFC and baseband pages follow. Leaving
 * early keeps what has been entered, so the caller has to test the values afterwards.
 */
#include "app/parameters/parameter_screens.h"

#include "app/parameters/genparm_rules.h"
#include "app/sound_setup/sound_setup.h"
#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/mouse.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/setup/fft_versions.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/setup/rx_sizes.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_PARAMETER_SCREENS = 200;
// Help numbers follow the order of `GenparmRow`: row 0 has 201 and row 5 has 206. A row inserted
// in the enum shifts the numbers of those after it.
constexpr int HELP_FIRST_PARAMETER = 201; ///< and one more for each row

// Text line of a page's first row. Drawing and the translation of clicks both use it and must
// agree.
constexpr int LIST_TOP = 3;

/// The rows of one screen, both ends included.
struct Page {
    GenparmRow first;
    GenparmRow last;

    // Takes a plain int, so that a number worked out from the mouse position can be tested before
    // it is cast to a row.
    bool has(int row) const { return row >= first && row <= last; }
    int continue_line() const { return LIST_TOP + last - first + 1; }
};

constexpr Page FIRST_FFT_PAGE{GP_FIRST_FFT_BANDWIDTH, GP_ENABLE_SECOND_FFT};
constexpr Page SECOND_FFT_PAGE{GP_FIRST_BACKWARD_FFT_VERSION, GP_SECOND_FFT_STORAGE_TIME};
// On a page of its own because its answer decides whether `AFC_PAGE` is shown at all.
constexpr Page AFC_SWITCH_PAGE{GP_ENABLE_AFC_SPUR_DECODE, GP_ENABLE_AFC_SPUR_DECODE};
constexpr Page AFC_PAGE{GP_AFC_LOCK_RANGE, GP_SPUR_TIMECONSTANT};
constexpr Page BASEBAND_PAGE{GP_FIRST_MIXER_BANDWIDTH_REDUCTION, GP_METER_TXT_AVERAGES};

/// Gives the column behind the title.
int start_screen() {
    const std::string title = format("%s: Rx channels=%d", rx_mode_names[rx_mode].title, ui.rx_rf_channels);
    nvr_clear_screen();
    text_at_cell(5, 1, title, YELLOW);
    // The title starts in column 5, so adding 8 to its length leaves three blank cells before the
    // text that follows.
    return static_cast<int>(title.size()) + 8;
}

/// Brings the rows that depend on other choices into line with them.
void correct_rows(Page page) {
    // Touches only rows of the page being drawn, so nothing changes out of the operator's sight.
    // The minimum is applied last and wins if the maximum is below it.
    const auto limit = [page](GenparmRow row, int min, int max) {
        if (page.has(row))
            genparm[row] = std::max(std::min(genparm[row], max), min);
    };
    limit(GP_OUTPUT_SAMPLING_SPEED, ui.rx_min_da_speed, ui.rx_max_da_speed);
    limit(GP_ENABLE_MORSE_DECODING, 0, mode_decodes_morse() ? 1 : 0);
    limit(GP_FIRST_BACKWARD_FFT_ATT_N, genparm_table[GP_FIRST_BACKWARD_FFT_ATT_N].min,
          max_backward_fft_att());
    limit(GP_SECOND_FORWARD_FFT_ATT_N, genparm_table[GP_SECOND_FORWARD_FFT_ATT_N].min, max_second_fft_att());
}

void show_morse_warning() {
    int row = 14;
    for (const char* line : {"NOTE: Morse decoding shows no decoded text. It finds",
                             "the keying speed and, once that holds, lists the dots",
                             "and dashes of the keying so far (their count is shown",
                             "at the top). Use it to evaluate chirp and other keying",
                             "defects with the coherent graph oscilloscope."})
        text_at_cell(1, row++, line, LIGHT_RED);
}

void draw_page(Page page) {
    const int column = start_screen();
    // Must come before `correct_rows` and the headings: both use transform sizes, and an edit
    // since the last drawing may have changed them.
    set_rx_sizes();
    correct_rows(page);
    if (page.has(GP_FIRST_FFT_WINDOW))
        text_at_cell(
            column, 1,
            format("fft1 size=%d (Bw=%fHz) %s", fft1_size, fft1_transform_rate, fft1_version().name));
    if (page.has(GP_SECOND_FFT_WINDOW))
        text_at_cell(column, 1, format("fft2 size=%d (Bw=%fHz)", fft2_size, fft2_transform_rate));
    if (page.has(GP_ENABLE_MORSE_DECODING) && genparm[GP_ENABLE_MORSE_DECODING] != 0)
        show_morse_warning();

    for (int row = page.first; page.has(row); ++row) {
        const GenparmInfo& info = genparm_table[row];
        text_at_cell(1, LIST_TOP + row - page.first, format("%s [%d] ", info.name, genparm[row]),
                     is_newcomer() && !info.for_newcomers ? DARK_GREY : GREY);
    }
    text_at_cell(1, page.continue_line(), "CONTINUE");
    text_at_cell(1, page.continue_line() + 2, "Use left mouse button to select line");
    text_at_cell(1, page.continue_line() + 3,
                 "Enter = CONTINUE   X = skip the screens that follow   F1 = help");
    if (is_newcomer())
        text_at_cell(1, page.continue_line() + 4, "Lines in dark grey can be changed, but seldom need to be",
                     DARK_GREY);
    nvr_refresh_screen();
}

int ask_value(GenparmRow row) {
    start_screen();
    const TextColour colour(WHITE);
    // Taken afresh for each question, since the limits of one row can depend on the value of
    // another, as the spur time constant does on the storage time.
    const GenparmLimits limits = genparm_limits(row);
    text_at_cell(1, 3, format("Old value = %d", genparm[row]));
    text_at_cell(1, 4, "Enter new value for:");
    text_at_cell(1, 5, format(" %s (%d to %d)", genparm_table[row].name, limits.min, limits.max));
    int line = 9;
    show_help_entry(line, HELP_FIRST_PARAMETER + row);

    // With PortAudio output the rate is chosen for the device instead of being typed in freely.
    if (row == GP_OUTPUT_SAMPLING_SPEED && ui.rx_da_device_no != DEV_DISABLED && uses_portaudio(RXDA))
        return pa_select_rate(ui.rx_da_device_no, RXDA, line);
    text_at_cell(7, 6, "=>");
    text_at_cell(1, 7, "X, or Enter alone, keeps the old value", GREY);
    const std::optional<int> value = enter_int_or_keep(10, 6, 8, limits.min, limits.max);
    return value && !is_help_key(nvr_inkey) ? *value : genparm[row]; // the help is on the screen already
}

void edit_row(GenparmRow row) {
    // Asks again as long as the chosen first FFT version needs a GPU, since `genparm_problem`
    // would refuse it. The other rows are asked for once.
    do
        genparm[row] = ask_value(row);
    while (row == GP_FIRST_FORWARD_FFT_VERSION && fft1_version().gpu != FftGpu::NONE && !kill_all_flag);
    // The typed mode may ask for mono or stereo where the device offers no such choice, so it is
    // corrected before the page shows it.
    if (row == GP_DEFAULT_OUTPUT_MODE)
        fit_output_channels();
}

// Shares the return value of `await_key_or_click` with the key codes, so it must differ from them
// all.
constexpr int CLICK = -1;

/// Gives a key, CLICK, or KEY_NONE when the program is ending.
int await_key_or_click(RequestWatch& clicks) {
    while (!kill_all_flag) {
        if (clicks.take())
            return CLICK;
        if (poll_key() != KEY_NONE)
            return normalize_key();
        // Rests between polls so that waiting does not keep a processor busy.
        nvr_sleep(10'000);
    }
    return KEY_NONE;
}

/// False when the operator leaves the parameter screens altogether.
bool genparm_screen(Page page) {
    while (!kill_all_flag) {
        RequestWatch clicks(left_click_count);
        draw_page(page);
        const int event = await_key_or_click(clicks);
        const int line = mouse_y / text_height;
        const int row = page.first + line - LIST_TOP;
        // Rows edited before this keep their new values; false only makes the callers skip the
        // pages that follow.
        if (event == 'X')
            return false;
        if (event == KEY_ENTER || (event == CLICK && line == page.continue_line()))
            return true;
        if (event == CLICK && page.has(row))
            edit_row(static_cast<GenparmRow>(row));
        else if (is_help_key(event))
            help_message(page.has(row) ? HELP_FIRST_PARAMETER + row : HELP_PARAMETER_SCREENS);
    }
    return false;
}

/// Says why the parameters were no good, and changes those that were to blame.
void explain_mode_result() {
    // The exchange clears the result as it is read, so that a failure is explained once and not at
    // each pass of `edit_transforms`.
    const ModeResult result = mode_result.exchange(RESULT_NONE);
    if (result == RESULT_PARAMETERS || (result >= RESULT_NONE && result != RESULT_OUT_OF_MEMORY))
        return;
    nvr_clear_screen();
    if (result == RESULT_SPUR_STORAGE_SHORT) {
        text_at_cell(7, 7,
                     format("fft%d storage time too short for spur removal", second_fft_enabled() ? 2 : 1),
                     WHITE);
        text_at_cell(7, 8, "Spur removal disabled", WHITE);
        // Without this the same complaint could return on the next run, as the storage time is
        // left as it was.
        genparm[GP_MAX_NO_OF_SPURS] = 0;
    }
    if (result == RESULT_OUT_OF_MEMORY) {
        text_at_cell(5, 5, "Out of memory !!!", WHITE);
        text_at_cell(10, 10, "Storage times are set to minimum.", WHITE);
        text_at_cell(10, 13, "Check memory allocations in waterfall window", YELLOW);
        text_at_cell(10, 14, "to decide how much you may increase storage times.", YELLOW);
        // The minimum is 0 s for the two FFTs and 2 s for the baseband.
        for (const GenparmRow row :
             {GP_FIRST_FFT_STORAGE_TIME, GP_SECOND_FFT_STORAGE_TIME, GP_BASEBAND_STORAGE_TIME})
            genparm[row] = genparm_table[row].min;
    }
    text_at_cell(10, 17, "Press ESC to quit, any other key to continue");
    // The page drawn next would wipe the explanation out at once without this wait.
    await_cmd_key();
}

// Tries the allocation with the present values and gives the memory back whatever the outcome; the
// buffers are not kept for the run. Also false when the program is ending.
bool chain_fits_in_memory() {
    set_rx_sizes();
    const bool fits = !kill_all_flag && init_rx_buffers(false);
    free_rx_buffers();
    return fits;
}

/// The pages that decide the size of the buffers, until those can be had.
bool edit_transforms() {
    // A failed trial starts again from the first page, after any result left in `mode_result` has
    // been explained. When the program is ending, `genparm_screen` returns false and so ends the
    // loop.
    for (;;) {
        explain_mode_result();
        if (!genparm_screen(FIRST_FFT_PAGE))
            return false;
        if (!chain_fits_in_memory())
            continue;
        // Without a second FFT the trial just made already covers the whole chain, and its page is
        // skipped.
        if (!second_fft_enabled())
            return true;
        if (!genparm_screen(SECOND_FFT_PAGE))
            return false;
        if (chain_fits_in_memory())
            return true;
    }
}

// Switching AFC off counts as finished, not as leaving: the baseband page still follows.
bool edit_afc() {
    return genparm_screen(AFC_SWITCH_PAGE) &&
           (genparm[GP_ENABLE_AFC_SPUR_DECODE] == 0 || genparm_screen(AFC_PAGE));
}

} // namespace

// Each step runs only if the one before was completed, so X on one page skips the rest. A newcomer
// goes from the transforms straight to the baseband page, and the AFC rows keep their values.
void par_screens() {
    if (edit_transforms() && (is_newcomer() || edit_afc()) && genparm_screen(BASEBAND_PAGE))
        nvr_clear_screen();
}

void gpu_par_screen() {
    nvr_clear_screen();
}

} // namespace nivora
