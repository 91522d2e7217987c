/*
 * Converts a .raw recording to a .wav file in one pass through a few screens. raw_to_wav asks for
 * the input until one opens or the operator leaves, and refuses more than two channels. For 18-bit
 * input it then scans the samples to choose the width and gain, and write_wav asks for the output
 * name and copies. One `row` counter is handed along, so each step writes below the one before.
 */
#include "app/recording/raw_to_wav.h"

#include "app/menu/questions.h"
#include "app/recording/file_name_prompt.h"
#include "app/recording/open_recording.h"
#include "core/base/format.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/recording/raw_conversion.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace nivora {
namespace {

constexpr int PROGRESS_ROW = 7;
constexpr int STEPS_PER_REFRESH = 256;

// The defaults suit 16-bit input, which is copied at its own width and level without a scan.
struct Conversion {
    int sample_bytes = 2;
    int gain = 1;
};

/// A name as S records it, in the recordings folder and with .raw added; else, if that is not there, the
/// name as it stands.
std::string raw_input_path(const std::string& name) {
    // When neither name exists, the one in the recordings folder is returned, so that is the path
    // the error message shows.
    const std::string recorded = make_file_path(name, ".raw", user_folder(Folder::RECORDINGS));
    return file_exists(recorded) || !file_exists(name) ? recorded : name;
}

std::optional<OpenRecording> ask_for_recording() {
    for (;;) {
        nvr_clear_screen();
        text_at_cell(10, 1, "RAW to WAV file converter. (Enter to skip.)", YELLOW);
        text_at_cell(1, 2, "Input file name:");
        text_at_cell(1, 3, "X, or Enter alone, returns to the main menu", GREY);
        const std::string name = enter_file_name(17, 2);
        if (name.empty() || name == "X" || name == "x")
            return std::nullopt;
        // A failed opening has already been explained and a key awaited, so the loop just asks
        // again.
        if (auto recording = open_rawfile(raw_input_path(name)))
            return recording;
    }
}

/// False when the program is ending.
bool show_progress(int column, int row, std::int64_t steps, const std::string& text) {
    text_at_cell(column, row, text);
    // The text is set at each step but the screen refreshed only at every 256th, which keeps
    // drawing from slowing the work.
    if (steps % STEPS_PER_REFRESH == 0)
        nvr_refresh_screen();
    return !kill_all_flag;
}

/// An 18-bit recording that never came near full scale loses nothing in 16 bits.
Conversion choose_sample_width(OpenRecording& recording, int& row) {
    constexpr int LOSSLESS_GAIN = 8;
    text_at_cell(0, row++, "Scanning file for largest sample.");
    // The lambda holds a copy of `row`, so each report overwrites the last one; the row is counted
    // on after the scan.
    const std::int64_t largest = largest_sample(recording, [row](std::int64_t steps, std::int64_t so_far) {
        return show_progress(
            0, row, steps, format("Blk %.0f  (max ampl 0x%x)", double(steps), static_cast<unsigned>(so_far)));
    });
    ++row;

    // The largest gain that keeps the loudest sample within 32 bits. A largest sample of
    // 0x0FFFFFFF gives 8, while 0x10000000 gives 7. A silent file counts as 8, which also avoids a
    // division by zero.
    const std::int64_t room =
        largest == 0 ? LOSSLESS_GAIN : std::numeric_limits<std::int32_t>::max() / largest;
    // A largest sample of 2^31 would give 0; the gain must be at least 1.
    const int headroom = std::max(static_cast<int>(room), 1);
    text_at_cell(0, row++, format("Headroom to saturation is a factor %d", headroom));
    text_at_cell(0, row++,
                 headroom >= LOSSLESS_GAIN
                     ? "The .WAV file can be written in 16 bit format (left shifted by 2)"
                     : format("The input file uses %d significant bits", headroom == 1 ? 18 : 17));
    if (ask_yes_no(0, row++, "Do you wish to use 24 bit .WAV format (Y/N)?"))
        return {.sample_bytes = 3};
    // In 16 bits the samples are raised by at most 8, and by less when the headroom is smaller: a
    // headroom of 3 gives a gain of 3. With 24 bits the gain stays 1.
    return {.gain = std::min(headroom, LOSSLESS_GAIN)};
}

// 12345678 bytes read "12.35 megabytes written" and 250000 read "250.00 kilobytes written". The
// cast to int sees at most 99999.
std::string size_text(std::int64_t bytes) {
    if (bytes > 9'999'999)
        return format("%.2f megabytes written", double(bytes) * 1e-6);
    if (bytes > 99'999)
        return format("%.2f kilobytes written", double(bytes) * 1e-3);
    return format("%d bytes written", static_cast<int>(bytes));
}

void convert(OpenRecording& recording, WavWriter& wav, int gain) {
    const bool copied = copy_samples(recording, wav, gain, [](std::int64_t steps) {
        return show_progress(1, PROGRESS_ROW, steps, format("%.0f ", double(steps)));
    });
    // close() stands first so that it runs even when the copy failed; the other way round, &&
    // would skip it. Both must succeed.
    const bool stored = wav.close() && copied;
    text_at_cell(1, PROGRESS_ROW, stored ? "Conversion successful." : "ERROR on write. File too big?");
    text_at_cell(1, 9, size_text(wav.file_bytes()));
    text_at_cell(5, 11, PRESS_ANY_KEY);
    await_key();
}

void write_wav(OpenRecording& recording, Conversion conversion, int row) {
    const RecordingChoice choice = ask_wav_path(row, false);
    if (choice.path.empty())
        return;
    // This value stands when the chosen output is the input, for which no writer is made.
    // Otherwise the writer's own error replaces it.
    int error = EBUSY; // the input itself
    // Must come before the writer is made, as that would open for writing the very file being
    // read.
    if (!recording.file.is_same_as(choice.path)) {
        const RecordingHeader& header = recording.header;
        WavWriter wav(choice.path, {header.format.rate, header.format.ad_channels, conversion.sample_bytes},
                      header.provenance, choice.existing);
        if (wav.is_open()) {
            // Clears away the name prompt and anything left from the progress row down, since the
            // reports reuse those rows.
            clear_rows(std::min(row, PROGRESS_ROW), screen_last_row);
            return convert(recording, wav, conversion.gain);
        }
        error = wav.error();
    }
    file_create_error(choice.path, row + 2, error);
}

} // namespace

void raw_to_wav() {
    std::optional<OpenRecording> recording = ask_for_recording();
    if (!recording)
        return;
    nvr_clear_screen();
    const InputFormat& input = recording->header.format;
    if (input.ad_channels > 2) {
        text_at_cell(0, 0, "Can only write 1 or 2 audio channels.");
        text_at_cell(0, 2, format("This file has %d channels.", input.ad_channels));
        text_at_cell(5, 3, PRESS_ANY_KEY);
        await_key();
        return;
    }

    int row = 0;
    text_at_cell(0, row++,
                 format("Input file %s uses %d bits per sample", recording->name.c_str(),
                        input.has(DWORD_INPUT) ? 18 : 16));
    if (needs_iq_exchange(recording->header))
        text_at_cell(0, row++, "The passband direction flag is set, I and Q will be exchanged");
    // `row` is passed by reference and comes back below the scan's lines, where the name prompt
    // then goes.
    const Conversion conversion =
        input.has(DWORD_INPUT) ? choose_sample_width(*recording, row) : Conversion{};
    write_wav(*recording, conversion, row);
}

} // namespace nivora
