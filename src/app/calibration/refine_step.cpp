/*
 * Lets the operator store the installed filter correction in fewer points. The correction is rid
 * of spikes and turned into an impulse response, and the advice built from that response proposes
 * a size. The operator accepts the size, enters another or skips. A smaller size makes a new file,
 * resized from the same impulse response; the other outcomes leave the file alone and say why, or
 * return at once after a skip.
 */
#include "app/calibration/steps.h"

#include "app/calibration/plot.h"
#include "app/calibration/stored_correction.h"
#include "core/base/format.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "dsp/response_resizing.h"
#include "wideband/calibration/shortening.h"
#include "wideband/corrections/correction_blocks.h"
#include "wideband/corrections/correction_files.h"

namespace nivora {
namespace {

constexpr int HELP_REFINE_CORRECTION = 310;
constexpr int COLUMN = 5;
constexpr int FEWEST_POINTS = 16;

/// Returns the row for the question.
int show_advice(const ShorteningAdvice& advice, int old_size) {
    begin_calibration_screen(CALIB_STEP_REFINE);
    text_at_cell(10, 1, "Part of pulse energy lost outside range.");
    int row = 2;
    for (std::size_t i = 0; i < advice.lost.size(); ++i, ++row) {
        // The ranges double from row to row: 4, 8, 16 and so on.
        text_at_cell(12, row, format("Range=%d", 4 << i));
        text_at_cell(25, row, format("Lost=%.25f%%", advice.lost[i]));
    }
    if (advice.noisy) {
        const TextColour colour(YELLOW);
        write_lines(COLUMN, row,
                    {"The calibration function seems noisy.", "It could also need all the points.",
                     "Make your own judgement!"});
        row += 3;
    }
    text_at_cell(COLUMN, row + 2,
                 format("Suggested new size for calibration function %d  (old = %d)", advice.size, old_size));
    return row + 4;
}

/// The size that the operator agrees to, or 0. `row` is left at the question.
int ask_size(const ShorteningAdvice& advice, int old_size, int& row) {
    row = show_advice(advice, old_size);
    // An entered size is not final: it goes round the loop and is put to the operator again. A
    // size of 0, from the advice or from the entry, ends the loop as a skip.
    for (int size = advice.size; size != 0 && !kill_all_flag;) {
        clear_rows(row, row + 3);
        text_at_cell(COLUMN, row, format("Save modified calibration function in %d points? (Y/N,F1)", size));
        const int key = await_cmd_key();
        if (key == 'Y')
            return size;
        if (key == 'N') {
            text_at_cell(COLUMN, row + 3, "Enter size to save calibration. 0 to skip.");
            size = enter_int(49, row + 3, 5, 0, old_size);
            // Rounded before the question returns, so that the operator confirms the size that is
            // really saved: 1000 is offered as 1024. The result can exceed `old_size` when that is
            // no power of 2; the caller deals with that.
            size = size > 0 ? round_up_to_power_of_2(size) : 0;
        } else if (is_help_key(key)) {
            help_message(HELP_REFINE_CORRECTION);
            // The advice is unchanged, so the row returned here is the one that `row` already
            // holds.
            show_advice(advice, old_size);
        }
    }
    return 0;
}

int file_bytes(int points, int channels) {
    // The two headers do not shrink with the points, so half the points give slightly more than
    // half the bytes.
    return 2 * CORRECTION_HEADER_BYTES +
           points * static_cast<int>(channels * sizeof(Complex) + sizeof(float));
}

} // namespace

void refine_filtercorr() {
    FilterCorrection correction = stored_correction();
    // Must come before the impulse response is taken, since both the advice and the saved file are
    // made from that response.
    remove_spikes(correction);
    const std::vector<Complex> response = impulse_response(correction);
    const int channels = correction.channels();
    const int old_size = correction.points();

    int row = 0;
    const int size = ask_size({response, channels}, old_size, row);
    if (size == 0)
        return;
    // Tested before the comparison with the old size. An entry of 5 arrives here as 8 and is
    // refused.
    if (size < FEWEST_POINTS) {
        write_lines(COLUMN, row + 2, {"Calibration data seems incorrect", "Nothing changed"});
    } else if (size >= old_size) {
        write_lines(
            COLUMN, row + 2,
            {"Filter response needs current number of data points", "Data will be used without change"});
    } else {
        write_filtercorr_file(resize_filtercorr(response, channels, size, Domain::TIME));
        // After a kill there is neither a report of success nor a wait for a key.
        if (kill_all_flag)
            return;
        write_lines(COLUMN, row + 2,
                    {format("Filter correction function saved in %d points", size),
                     format("File size reduced from %d to %d bytes", file_bytes(old_size, channels),
                            file_bytes(size, channels))});
    }
    text_at_cell(COLUMN, row + 5, PRESS_ANY_KEY);
    await_key();
}

} // namespace nivora
