/*
 * Answers the two recording keys, each a toggle that stops a running recorder or else asks for a
 * file name and starts one. The raw path first gathers a header from the input's present state, so
 * that playback can later stand in for the live signal. An empty path means that nothing starts,
 * and a nonzero result from a start call goes to the file error notice.
 */
#include "app/recording/record_keys.h"

#include "app/recording/file_name_prompt.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/platform/clock.h"
#include "core/screen/notices.h"
#include "core/screen/saved_screen.h"
#include "streams/daout.h"
#include "streams/recording/audio_recorder.h"
#include "streams/recording/playback.h"
#include "streams/recording/raw_recorder.h"
#include "wideband/corrections/correction_blocks.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"

#include <cmath>

namespace nivora {
namespace {

/// Enough to play the input back as if it came live, the corrections included.
RecordingHeader describe_input() {
    // A recording made from a playback keeps the playback's own time of day, cut to a whole
    // second, instead of the time now.
    RecordingHeader header{
        .provenance = input_provenance(),
        .start_time =
            input_is_file() ? std::floor(playback_time_of_day()) : static_cast<double>(nvr_utc_seconds()),
        .center_freq_mhz = fg.center_freq,
        .direction = fg.direction,
        .format = InputFormat::in_use(),
    };
    // Without a file name for the installed filter, the block is encoded from the filter itself.
    if ((calib_flags & CALIB_FILTER) != 0)
        header.filtercorr_block =
            installed_filtercorr_file.empty() ? encode_installed_filter_block() : installed_filtercorr_file;
    // The I/Q block goes in only for a format with IQ_DATA, and has no encoded substitute as the
    // filter has.
    if ((calib_flags & CALIB_IQ) != 0 && header.format.has(IQ_DATA))
        header.iqcorr_block = installed_iqcorr_file;
    return header;
}

void raw_record_start() {
    const SavedScreen saved;
    const RecordingChoice choice = ask_recording_path(0, "Enter file name for raw data.", ".raw");
    if (choice.path.empty())
        return;
    if (const int error = start_raw_recording(choice.path, describe_input(), choice.existing))
        file_create_error(choice.path, 3, error);
}

} // namespace

void raw_record_toggle() {
    // Stopping is tested first, so it works whatever the direction; a start needs a direction of 1
    // or -1, and with another value the key does nothing.
    if (raw_record_flag)
        raw_record_stop();
    else if (fg.direction == 1 || fg.direction == -1)
        raw_record_start();
}

void wav_record_toggle(bool squelch_only) {
    if (wav_record_flag)
        return stop_wav_recording();
    const SavedScreen saved;
    // Set before the prompt, so the new choice stands even when no file name is given.
    wav_squelch_only = squelch_only;
    const RecordingChoice choice = ask_wav_path(0, squelch_only);
    if (choice.path.empty())
        return;
    if (const int error = start_wav_recording(
            choice.path, {genparm[GP_OUTPUT_SAMPLING_SPEED], rx_da_channels, rx_da_bytes}, choice.existing))
        file_create_error(choice.path, 2, error);
}

} // namespace nivora
