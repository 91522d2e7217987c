/*
 * Turns the way a recording is to be played into a RecordingSettings value and puts it into force.
 * The value comes either from the operator, through ask_recording_settings, or from the first line
 * of a parameter file, through parse_settings_line; settings_line writes that line back. Asking
 * and parsing change no receiver state. That happens in apply_recording_settings, which sets the
 * shared mode and repeat flag, has the header applied, and for a WAV file then adds what the
 * header step does not take from the settings: I/Q or two antennas, and the direction of the
 * frequency scale.
 */
#include "app/parameters/recording_settings.h"

#include "app/menu/menu_screens.h"
#include "app/menu/questions.h"
#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/threads/kill.h"
#include "streams/recording/playback.h"

#include <algorithm>
#include <charconv>

namespace nivora {
namespace {

constexpr int MAX_CORRECTION_PPB = 900'000;
constexpr int HELP_RECORDING_MODE = 360;

// Takes either case: 'c' and 'C' both give mode 2. The range is tested before the cast, so a
// digit, a newline or a letter past the last mode gives nothing.
std::optional<RxMode> mode_of_letter(int letter) {
    const int number = key_to_upper(letter) - 'A';
    return number >= 0 && number < RX_MODE_COUNT ? std::optional(static_cast<RxMode>(number)) : std::nullopt;
}

// Eats one digit from the front of `line`, so calls in a row read neighbouring digits. On anything
// but 0 or 1, an empty line included, both arguments stay as they were.
bool take_flag(std::string_view& line, bool& flag) {
    if (!line.starts_with('0') && !line.starts_with('1'))
        return false;
    flag = line.front() == '1';
    line.remove_prefix(1);
    return true;
}

// The list on the screen and the test of the pressed key both go through here, so a mode that is
// not listed cannot be picked.
bool offered_for_recording(RxMode mode) {
    return mode_suits_skill(mode) && !mode_needs_live_input(mode);
}

void show_modes() {
    nvr_clear_screen();
    int row = 2;
    for (int mode = 0; mode < RX_MODE_COUNT; ++mode)
        if (offered_for_recording(static_cast<RxMode>(mode)))
            text_at_cell(1, row++, format("%c=%s", 'A' + mode, rx_mode_names[mode].title));
    text_at_cell(5, 14, "Select Rx mode", WHITE);
    text_at_cell(5, 15, "F1 for info/help", GREY);
}

int ask_correction(int row, std::string_view question) {
    text_at_cell(5, row, question);
    for (;;) {
        // The question starts in column 5, so its size plus 6 leaves one blank cell before the
        // field. Seven places are just enough for "-900000".
        const int ppb =
            enter_int(static_cast<int>(question.size()) + 6, row, 7, -MAX_CORRECTION_PPB, MAX_CORRECTION_PPB);
        // A help key that ended the entry is no answer, so the number is asked for again. The kill
        // flag ends the loop even if the last key was such a key.
        if (!is_help_key(nvr_inkey) || kill_all_flag)
            return ppb;
    }
}

// Must run after the header has been applied: it adds bits to `rx_input_mode` and reads the
// channel count and rate from `ui`. A mono file never counts as I/Q or inverted, whatever the
// settings say.
void apply_recording_channels(const RecordingSettings& settings) {
    const bool stereo = ui.rx_ad_channels == 2;
    if (stereo && settings.recording_iq) {
        ui.rx_input_mode |= IQ_DATA;
    } else {
        if (stereo) {
            ui.rx_input_mode |= TWO_RF_CHANNELS;
            ui.rx_rf_channels = 2;
        }
        // Real samples are shown from 0 Hz up, so the middle of their passband is at a quarter of the rate.
        set_center_freq(ui.rx_ad_speed * 0.25e-6 * (1 - 1e-9 * settings.centre_corr_ppb));
        freq_from_input_flag = true;
    }
    fg.direction = passband_direction = stereo && settings.recording_invert ? -1 : 1;
}

} // namespace

RxMode ask_recording_mode() {
    show_modes();
    while (!kill_all_flag) {
        const int key = await_upper_key();
        if (is_help_key(key)) {
            help_message(HELP_RECORDING_MODE);
            // The help has taken over the screen, so the list is drawn again.
            show_modes();
        } else if (const auto mode = mode_of_letter(key); mode && offered_for_recording(*mode)) {
            return *mode;
        }
    }
    // The program is ending and nothing was chosen. The mode in force is handed back, so applying
    // the answer changes nothing.
    return rx_mode;
}

// Reads, for a WAV file, "A110 [5 -3]" as mode 0, repeat on, I/Q on, not inverted, and the two
// corrections. `corrections_refused` is set but never cleared, so the caller must start it at
// false; a bad letter or digit returns nothing without setting it.
std::optional<RecordingSettings> parse_settings_line(std::string_view text, bool wav,
                                                     bool* corrections_refused) {
    // A line without its newline is refused. Finding one also proves that the text is not empty,
    // so front() may be called.
    const std::size_t end = text.find('\n');
    const std::optional<RxMode> mode =
        end == std::string_view::npos ? std::nullopt : mode_of_letter(text.front());
    if (!mode)
        return std::nullopt;

    RecordingSettings settings{.mode = *mode};
    std::string_view line = text.substr(1, end - 1);
    // The order of the tests is the order of the digits. Without I/Q the last digit is not read,
    // though settings_line writes it; the search for the bracket passes over it.
    if (!take_flag(line, settings.repeat) || (wav && !take_flag(line, settings.recording_iq)) ||
        (settings.recording_iq && !take_flag(line, settings.recording_invert)))
        return std::nullopt;

    // Without the pair the clocks are taken at their word. A pair must hold two whole numbers and nothing
    // else, as the values of every parameter file must.
    const std::size_t bracket = line.find('[');
    if (bracket == std::string_view::npos)
        return settings;
    line.remove_prefix(bracket + 1);
    for (int* ppb : {&settings.centre_corr_ppb, &settings.rate_corr_ppb}) {
        // from_chars takes a minus but neither a plus nor leading blanks, so these are skipped
        // first. The min turns "nothing found" into the whole line.
        line.remove_prefix(std::min(line.find_first_not_of(" \t+"), line.size()));
        const auto [after, error] = std::from_chars(line.data(), line.data() + line.size(), *ppb);
        if (error != std::errc{}) {
            if (corrections_refused)
                *corrections_refused = true;
            return std::nullopt;
        }
        line.remove_prefix(static_cast<std::size_t>(after - line.data()));
        *ppb = std::clamp(*ppb, -MAX_CORRECTION_PPB, MAX_CORRECTION_PPB);
        // With "[12.5 3]" the first pass reads 12 and stops at ".5". Emptying the line makes the
        // second pass fail, so the pair is refused instead of being read as 12 and something else.
        if (ppb == &settings.centre_corr_ppb && !line.starts_with(' ') && !line.starts_with('\t'))
            line = {}; // the two numbers are apart, or the first is not whole
    }
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.starts_with(']'))
        return settings;
    if (corrections_refused)
        *corrections_refused = true;
    return std::nullopt;
}

// Writes both I/Q digits for each WAV file, also when the first is 0. Keep the order in step with
// parse_settings_line.
std::string settings_line(const RecordingSettings& settings, bool wav) {
    return format("%c%d", 'A' + settings.mode, settings.repeat) +
           (wav ? format("%d%d", settings.recording_iq, settings.recording_invert) : "") +
           format(" [%d %d]\n", settings.centre_corr_ppb, settings.rate_corr_ppb);
}

RecordingSettings ask_recording_settings(bool wav) {
    RecordingSettings settings{.mode = ask_recording_mode()};
    nvr_clear_screen();
    const TextColour colour(WHITE);
    int row = 5;
    settings.repeat = ask_yes_no(5, row++, "Repeat recording endlessly (Y/N)?");
    if (wav && playback_header().format.ad_channels == 2)
        settings.recording_iq = ask_yes_no(5, row++, "Stereo recording. Interpret as I/Q data (Y/N) ?");
    // The inversion is asked about only after a yes to I/Q, so a recording that is not I/Q keeps
    // it false.
    if (settings.recording_iq)
        settings.recording_invert = ask_yes_no(5, row++, "Invert frequency scale (Y/N) ?");
    settings.centre_corr_ppb = ask_correction(row++, "Set center frequency correction in ppb:");
    settings.rate_corr_ppb = ask_correction(row, "Set sampling rate correction in ppb:");
    return settings;
}

void apply_recording_settings(const RecordingSettings& settings, bool wav, bool corrected) {
    rx_mode = settings.mode;
    playback_repeat = settings.repeat;
    // This comes before the channel step, which builds on what it leaves in `ui`.
    apply_playback_header(corrected ? settings.centre_corr_ppb : 0, corrected ? settings.rate_corr_ppb : 0);
    if (wav)
        apply_recording_channels(settings);
}

} // namespace nivora
