/*
 * Saves the installed or newly made corrections under the file names of the current receive mode.
 * The three filter variants differ in how they build the block and share save_filter_block. The
 * I/Q variant first looks at iq_ram_state and may ask the operator, then compacts, checks and
 * writes.
 */
#include "wideband/corrections/correction_files.h"

#include "core/params/ui.h"
#include "core/platform/files.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "dsp/response_resizing.h"
#include "wideband/calibration/iq_segments.h"
#include "wideband/corrections/calibration_title.h"
#include "wideband/corrections/correction_blocks.h"
#include "wideband/corrections/corrections.h"

namespace nivora {
namespace {

constexpr int ERR_IQ_FILE_NOT_WRITTEN = 1116;
constexpr int ERR_FILTER_FILE_NOT_WRITTEN = 1145;
constexpr int ERR_IQ_RESULT_NOT_FINITE = 1225;

void save_filter_block(const Bytes& block) {
    if (!replace_file(make_filtercorr_filename(), block))
        nvrerr(ERR_FILTER_FILE_NOT_WRITTEN);
}

void show_nothing_to_write() {
    text_at_cell(0, 5, "Nothing to write to disk.");
    text_at_cell(0, 6, "Update RAM first");
    text_at_cell(0, 8, PRESS_ANY_KEY);
    await_key();
}

bool confirm_writing_cleared_data() {
    text_at_cell(0, 5, "RAM cleared.");
    text_at_cell(0, 6, "Do you really want to write cleared data to file to");
    text_at_cell(0, 7, "use as I/Q balancing (Y/N)");
    // Other keys are ignored. When the program is being ended the loop stops too, and without a Y
    // nothing is written.
    for (;;)
        if (const int key = await_cmd_key(); key == 'Y' || key == 'N' || kill_all_flag)
            return key == 'Y';
}

bool iq_ram_worth_writing() {
    if (iq_ram_state == IQ_RAM_UPDATED)
        return true;
    // The title clears the screen, so it must come before the question or the notice.
    calib_step = CALIB_STEP_IQ;
    calib_title_line();
    if (iq_ram_state == IQ_RAM_CLEARED)
        return confirm_writing_cleared_data();
    show_nothing_to_write();
    return false;
}

} // namespace

void write_filtercorr_file() {
    save_filter_block(encode_installed_filter_block());
}

void write_filtercorr_file(std::span<const Complex> response, std::span<const float> desired) {
    save_filter_block(encode_filter_block(response, desired, false));
}

void write_filtercorr_file(std::span<const Complex> impulse_response) {
    // One desired value per point, not per channel: 256 values of 2 channels need 128.
    std::vector<float> desired(impulse_response.size() / ui.rx_rf_channels);
    resample_floats(fft1_desired, desired);
    save_filter_block(encode_filter_block(impulse_response, desired, true));
}

void write_iqcorr_file() {
    // The flag is tested again because the program may have been ended while a key was awaited.
    if (!iq_ram_worth_writing() || kill_all_flag)
        return;
    iqcal_segment_data = iqcal_compact_segments(fft1_iqcorr, iqcal_segments, ui.rx_rf_channels);
    // Checked before the file is touched, so a result that is not finite cannot replace a good
    // one.
    if (!values_storable(as_floats(std::span(iqcal_segment_data))))
        return nvrerr(ERR_IQ_RESULT_NOT_FINITE);
    if (!replace_file(make_iqcorr_filename(), encode_iq_block(iqcal_segments, iqcal_segment_data)))
        return nvrerr(ERR_IQ_FILE_NOT_WRITTEN);
    // Reached only after a successful write; after a failure the state still allows another try.
    iq_ram_state = IQ_RAM_UNCHANGED;
}

} // namespace nivora
