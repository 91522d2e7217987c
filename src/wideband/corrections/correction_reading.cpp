/*
 * Reads stored corrections from a recording, a file or another station, and installs them.
 * try_filter_block and try_iq_block check header, length, values and trailer in that order and
 * answer with a Verdict. The install functions reduce the verdict to a bool, while the read
 * functions choose by it between keeping the block, falling back to the neutral correction with or
 * without a note, and ending the run. A block from this station's own file is kept after
 * installation, because installing clears the kept copy.
 */
#include "wideband/corrections/correction_files.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/params/par_file.h"
#include "core/params/run_state.h"
#include "core/platform/files.h"
#include "core/threads/kill.h"
#include "streams/recording/playback_state.h"
#include "wideband/corrections/correction_blocks.h"
#include "wideband/corrections/corrections.h"
#include "wideband/freq_scale.h"
#include "wideband/rings/fft1.h"

#include <algorithm>
#include <cerrno>

namespace nivora {
namespace {

constexpr int ERR_RECORDED_FILTER_UNFIT = 1059;
constexpr int ERR_IQ_HEADER = 1060;
constexpr int ERR_RESPONSE_TOO_NARROW = 1259;

constexpr std::size_t MAX_FILE_BYTES = 2 << 20; ///< more than the largest block
constexpr double RATE_TOLERANCE = 0.0005;       ///< of the mean of the two rates

/// A block is checked whole before any of it is installed.
enum class Verdict { INSTALLED, NO_HEADER, UNFIT, SHORT_BODY, BAD_VALUE, BAD_TRAILER, TOO_NARROW };

bool playing() {
    return file_input_state == FILE_INPUT_READING;
}

// Of the input mode only the IQ_DATA bit has to agree. The rates may differ a little: at 96000
// stored and 96040 in use the difference of 40 is within 0.0005 * 96020 = 48, but 96060 in use
// would be refused.
bool filter_header_fits(const CorrectionHeader& header) {
    const double stored_rate = header[FILTER_RATE];
    return header[FILTER_RX_MODE] >= 0 && header[FILTER_RX_MODE] < RX_MODE_COUNT &&
           (header[FILTER_INPUT_MODE] & IQ_DATA) == (ui.rx_input_mode & IQ_DATA) &&
           std::abs(stored_rate - ui.rx_ad_speed) <= RATE_TOLERANCE * (stored_rate + ui.rx_ad_speed) / 2 &&
           header[FILTER_RF_CHANNELS] == ui.rx_rf_channels && header[8] == 0 && header[9] == 0;
}

// Stricter than for the filter: the rate must be equal.
bool iq_header_fits(const CorrectionHeader& header) {
    return header[IQ_INPUT_MODE] == (ui.rx_input_mode & IQ_DATA) && header[IQ_RATE] == ui.rx_ad_speed &&
           header[IQ_RF_CHANNELS] == ui.rx_rf_channels && header[IQ_MAGIC] == IQCORR_MAGIC;
}

/// Checks the frame of a block of `length` bytes and takes out its body.
Verdict unpack(ByteView block, std::size_t length, std::vector<float>& body) {
    // A block is header, body, and the header once more. `length` counts all three, and `block`
    // may be longer.
    const std::size_t trailer = length - CORRECTION_HEADER_BYTES;
    if (block.size() < trailer)
        return Verdict::SHORT_BODY;
    body.resize((trailer - CORRECTION_HEADER_BYTES) / sizeof(float));
    if (!decode_floats(block.subspan(CORRECTION_HEADER_BYTES), body))
        return Verdict::BAD_VALUE;
    // Reached only with a complete body, so a block that breaks off after it is reported by its
    // trailer.
    return correction_header(block.subspan(trailer)) == correction_header(block) ? Verdict::INSTALLED
                                                                                 : Verdict::BAD_TRAILER;
}

/// A block that leaves too narrow a passband is refused with TOO_NARROW.
Verdict try_filter_block(ByteView block) {
    const auto header = correction_header(block);
    if (!header)
        return Verdict::NO_HEADER;
    const auto length = filter_block_bytes(*header);
    if (!length || !filter_header_fits(*header))
        return Verdict::UNFIT;
    std::vector<float> body;
    if (const Verdict verdict = unpack(block, *length, body); verdict != Verdict::INSTALLED)
        return verdict;

    // A point count in the header marks an impulse response; with 0 there the block holds one
    // point per bin of the stored FFT size.
    const bool reduced = (*header)[FILTER_POINTS] != 0;
    const int points = (*header)[reduced ? FILTER_POINTS : FILTER_SIZE];
    // The desired response takes the last `points` floats and the complex values the rest. With 2
    // channels and 1024 points that is 4096 floats of values and 1024 of desired response.
    const auto values = as_complex(std::span<const float>(body).first(body.size() - points));
    const auto desired = std::span<const float>(body).last(points);
    filtercorr_stored_points = points;
    filtercorr_file_n = make_power_of_2(filtercorr_stored_points);
    const bool installed = reduced ? install_filtercorr_points(values, desired, true)
                                   : install_filtercorr_full(values, desired, true);
    // The one refusal that comes after the installed factors have been overwritten. The earlier
    // ones leave them as they were.
    return installed ? Verdict::INSTALLED : Verdict::TOO_NARROW;
}

Verdict try_iq_block(ByteView block) {
    const auto header = correction_header(block);
    if (!header)
        return Verdict::NO_HEADER;
    const auto length = iq_block_bytes(*header);
    // An empty fft1_iqcorr has no room for a correction, so the block is refused before anything
    // is stored.
    if (!length || !iq_header_fits(*header) || fft1_iqcorr.empty())
        return Verdict::UNFIT;
    std::vector<float> body;
    if (const Verdict verdict = unpack(block, *length, body); verdict != Verdict::INSTALLED)
        return verdict;

    const auto values = as_complex(std::span<const float>(body));
    iqcal_segments = (*header)[IQ_SEGMENTS];
    // apply_iqcorr interpolates from this data, so it must be filled first.
    iqcal_segment_data.assign(values.begin(), values.end());
    apply_iqcorr();
    return Verdict::INSTALLED;
}

std::string correction_filename(const char* suffix) {
    // The first three characters of the parameter file's name give way to "dsp", and the rest
    // carries the mode. A name shorter than three characters would make substr throw.
    return "dsp" + std::string(rx_mode_names[rx_mode].par_file).substr(3) + suffix;
}

} // namespace

std::string make_filtercorr_filename() {
    return correction_filename("_corr");
}

std::string make_iqcorr_filename() {
    return correction_filename("_iqcorr");
}

bool install_filter_block(ByteView block) {
    return try_filter_block(block) == Verdict::INSTALLED;
}

bool install_iq_block(ByteView block) {
    return try_iq_block(block) == Verdict::INSTALLED;
}

void read_filtercorr_file() {
    // filters_not_calibrated leaves the direction alone, so the paths that install nothing depend
    // on this line.
    fft1_direction = 1;
    if (ui.rx_ad_device_no == DEV_NETWORK && net_receives(NET_RECEIVE_TIMF2)) // already corrected
        return filters_not_calibrated();

    // A recording without a correction of its own falls back to the station's file.
    const bool recorded = playing() && !playback_filtercorr_block.empty();
    const std::string name = make_filtercorr_filename();
    int error = 0;
    Bytes block = recorded ? playback_filtercorr_block
                           : read_binary_file(name, MAX_FILE_BYTES, &error).value_or(Bytes{});
    // What cannot be used is left out, and the run goes on with a flat response: the file stays as it is.
    const auto not_used = [&](const char* why) {
        filters_not_calibrated();
        note_file_fault(recorded ? format("The recording's filter correction %s; not used", why)
                                 : format("%s %s; not used", name.c_str(), why));
    };
    // `error` stays 0 for a recording. A missing file is no fault and goes on as an empty block.
    if (error != 0 && error != ENOENT)
        return not_used(format("could not be read: %s", error_text(error).c_str()).c_str());
    switch (try_filter_block(block)) {
    case Verdict::INSTALLED:
        // Drops whatever followed the block in the file, so the kept copy is exactly one block.
        block.resize(*filter_block_bytes(*correction_header(block)));
        // Stored only now, since the installation has just cleared it. A recording's block is not
        // kept, as it is not this station's own.
        if (!recorded)
            installed_filtercorr_file = std::move(block);
        return;
    case Verdict::BAD_TRAILER: return not_used("has an end that differs from its header");
    // The operator's own file is his to mend, with a smaller first FFT or a new calibration: the run ends.
    case Verdict::TOO_NARROW:
        if (recorded)
            return not_used("leaves too narrow a passband for this first FFT");
        filters_not_calibrated();
        return end_run_for(ERR_RESPONSE_TOO_NARROW);
    default: return recorded ? end_run_for(ERR_RECORDED_FILTER_UNFIT) : filters_not_calibrated();
    }
}

void read_iqcorr_file() {
    // Goes on only with IQ_DATA set and DIGITAL_IQ clear; for other inputs the I/Q state is left
    // untouched.
    if ((ui.rx_input_mode & (IQ_DATA | DIGITAL_IQ)) != IQ_DATA)
        return;

    const bool recorded = playing() && !playback_iqcorr_block.empty();
    const std::string name = make_iqcorr_filename();
    int error = 0;
    auto block = recorded ? playback_iqcorr_block : read_binary_file(name, MAX_FILE_BYTES, &error);
    const auto not_used = [&](const char* why) {
        iq_not_calibrated();
        note_file_fault(recorded ? format("The recording's I/Q correction %s; not used", why)
                                 : format("%s %s; not used", name.c_str(), why));
    };
    // A recorded block is present by now, so this concerns the file alone. Only a file that exists
    // but cannot be read is worth a note.
    if (!block) {
        if (error != ENOENT)
            return not_used(format("could not be read: %s", error_text(error).c_str()).c_str());
        return iq_not_calibrated();
    }
    switch (try_iq_block(*block)) {
    case Verdict::INSTALLED:
        block->resize(*iq_block_bytes(*correction_header(*block)));
        if (!recorded)
            installed_iqcorr_file = std::move(*block);
        return;
    // A file made for another input is an ordinary case and passes without a note; a recording has
    // to match the input it is played as.
    case Verdict::UNFIT: return recorded ? end_run_for(ERR_IQ_HEADER) : iq_not_calibrated();
    case Verdict::NO_HEADER:
        return recorded ? end_run_for(ERR_IQ_HEADER) : not_used("is cut short in its header");
    case Verdict::BAD_VALUE: return not_used("holds values that are not numbers");
    case Verdict::SHORT_BODY: return not_used("is cut short");
    case Verdict::BAD_TRAILER: return not_used("has an end that differs from its header");
    // try_iq_block does not give this verdict; the case makes the switch complete.
    case Verdict::TOO_NARROW: return iq_not_calibrated();
    }
}

} // namespace nivora
