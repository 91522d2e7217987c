/*
 * Lets the operator pick a recording from a text list and opens it as the input. The list is read
 * into lines, as many as fit are drawn with their numbers, and the chosen line is split into a
 * recording and a parameter file. The flag for the kind of list outlives the call, since both the
 * first opening and a later reopening use it to pick the opener.
 */
#include "app/recording/select_recording.h"

#include "app/recording/open_recording.h"
#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/recording/recording_list.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace nivora {
namespace {

constexpr int HELP_WAV_LIST = 313;
constexpr int HELP_RAW_LIST = 314;

/// `error` tells why a list that is there could not be read, or is 0.
std::vector<std::string> read_list(const std::string& name, int& error) {
    std::optional<std::string> text = read_text_file(name, 1 << 26, &error);
    // The second name is tried only when the first does not exist; another failure, such as denied
    // access, is kept for the caller to report.
    if (!text && error == ENOENT)
        text = read_text_file(name + ".txt", 1 << 26, &error);
    // A list missing under both names counts as empty, not as an error, so the caller shows the
    // help text instead of a read failure.
    if (error == ENOENT)
        error = 0;
    return list_lines(text.value_or(""));
}

constexpr int NUMBER_COLUMN = 42;
constexpr int NUMBER_DIGITS = 3;

/// Lists as many lines as the screen has room for, in columns, and gives how many that are.
int show_list(const std::vector<std::string>& lines) {
    constexpr int FIRST_ROW = 2;
    constexpr int COLUMN_WIDTH = 75;
    const int rows = screen_last_row + 1 - FIRST_ROW;
    const int offered = std::min(static_cast<int>(lines.size()), static_cast<int>(MAX_LIST_LINES));

    nvr_clear_screen();
    text_at_cell(10, 0, "SELECT A NUMBER FROM THE LIST:");
    text_at_cell(10, 1, "X to return", GREY);
    int shown = 0;
    for (; shown < offered; ++shown) {
        const int column = shown / rows * COLUMN_WIDTH;
        if (column > 0 && column + COLUMN_WIDTH > screen_last_col)
            break;
        text_at_cell(column, FIRST_ROW + shown % rows, format("%2d:%.67s", shown, lines[shown].c_str()));
    }
    if (shown < std::ssize(lines))
        text_at_cell(25, 1,
                     format("Only lines 0 to %d of %d are listed and can be chosen", shown - 1,
                            static_cast<int>(lines.size())),
                     YELLOW);
    return shown;
}

/// The number of a line that is shown, or nothing when the operator leaves with X.
std::optional<int> pick_list_line(const std::vector<std::string>& lines, int help) {
    int shown = show_list(lines);
    std::string typed;
    std::string refusal;
    for (;;) {
        // Three digits and the cursor just fill the four cells.
        text_at_cell(NUMBER_COLUMN, 0, fit_text(typed + "_", NUMBER_DIGITS + 1));
        text_at_cell(NUMBER_COLUMN + NUMBER_DIGITS + 2, 0, fit_text(refusal, 30), YELLOW);
        const int key = await_cmd_key();
        if (kill_all_flag || key == KEY_NONE || key == 'X')
            return std::nullopt;
        refusal.clear();
        if (is_help_key(key)) {
            help_message(help);
            // Drawing again also renews the limit that Enter checks, so it matches the list now on
            // the screen.
            shown = show_list(lines);
        } else if (is_erase_key(key) && !typed.empty()) {
            typed.pop_back();
        } else if (key >= '0' && key <= '9' && std::ssize(typed) < NUMBER_DIGITS) {
            typed += static_cast<char>(key);
        } else if (key == KEY_ENTER && !typed.empty()) {
            // The text holds one to three digits here, so the conversion cannot throw. Numbers
            // start at 0: with 40 lines shown, 39 is accepted and 40 refused.
            const int number = std::stoi(typed);
            if (number < shown)
                return number;
            refusal = format("No line %d", number);
            typed.clear();
        }
    }
}

bool play(const std::string& name) {
    nvr_clear_screen();
    std::optional<OpenRecording> recording = wav_list_flag ? open_wavfile(name) : open_rawfile(name);
    if (recording)
        begin_playback(std::move(*recording));
    // Moving the content out leaves the optional engaged, so this still tells whether the opening
    // succeeded.
    return recording.has_value();
}

} // namespace

bool select_recording(RecordingList list, ListChoice choice) {
    // Must be set before play(), which chooses between the WAV and the raw opener by it.
    wav_list_flag = list == RecordingList::WAV;
    nvr_clear_screen();
    const char* list_name = wav_list_flag ? "adwav" : "adfile";
    int error = 0;
    const std::vector<std::string> lines = read_list(list_name, error);
    const int help = wav_list_flag ? HELP_WAV_LIST : HELP_RAW_LIST;
    std::optional<ListEntry> entry;
    if (!lines.empty()) {
        const std::optional<int> number = choice == ListChoice::ASK ? pick_list_line(lines, help) : 0;
        if (!number)
            return false;
        entry = split_list_line(lines[*number]);
    }
    if (kill_all_flag)
        return false;
    if (!entry && error != 0) {
        text_at_cell(5, 4, format("Could not read %s: %s", list_name, error_text(error).c_str()));
        text_at_cell(10, 5, PRESS_ANY_KEY);
        await_key();
        return false;
    }
    if (!entry) {
        help_message(help);
        return false;
    }
    // Set before the opening is tried, so it names the new file even when play() fails.
    recording_par_file = entry->par_file;
    return play(entry->recording_name);
}

bool reopen_recording() {
    // Relies on wav_list_flag from the last selection and leaves recording_par_file as it was.
    return play(std::string(playback_name()));
}

} // namespace nivora
