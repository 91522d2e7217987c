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

#include <cerrno>

namespace nivora {
namespace {

constexpr int HELP_WAV_LIST = 313;
constexpr int HELP_RAW_LIST = 314;

/// `error` tells why a list that is there could not be read, or is 0.
std::vector<std::string> read_list(const std::string& name, int& error) {
    std::optional<std::string> text = read_text_file(name, 1 << 26, &error);
    if (!text && error == ENOENT)
        text = read_text_file(name + ".txt", 1 << 26, &error);
    if (error == ENOENT)
        error = 0;
    return list_lines(text.value_or(""));
}

/// Lists as many lines as the screen has room for, in columns.
const std::string& pick_list_line(const std::vector<std::string>& lines) {
    constexpr int FIRST_ROW = 2;
    constexpr int COLUMN_WIDTH = 75;
    const int rows = screen_last_row + 1 - FIRST_ROW;
    const int count = static_cast<int>(lines.size());

    text_at_cell(10, 0, "SELECT A NUMBER FROM THE LIST:");
    for (int line = 0; line < count; ++line) {
        const int column = line / rows * COLUMN_WIDTH;
        if (column > 0 && column + COLUMN_WIDTH > screen_last_col)
            break;
        text_at_cell(column, FIRST_ROW + line % rows, format("%2d:%.67s", line, lines[line].c_str()));
    }
    return lines[enter_int(42, 0, 3, 0, count - 1)];
}

bool play(const std::string& name) {
    nvr_clear_screen();
    std::optional<OpenRecording> recording = wav_list_flag ? open_wavfile(name) : open_rawfile(name);
    if (recording)
        begin_playback(std::move(*recording));
    return recording.has_value();
}

} // namespace

bool select_recording(RecordingList list, ListChoice choice) {
    wav_list_flag = list == RecordingList::WAV;
    nvr_clear_screen();
    const char* list_name = wav_list_flag ? "adwav" : "adfile";
    int error = 0;
    const std::vector<std::string> lines = read_list(list_name, error);
    std::optional<ListEntry> entry;
    if (!lines.empty())
        entry = split_list_line(choice == ListChoice::ASK ? pick_list_line(lines) : lines.front());
    if (kill_all_flag)
        return false;
    if (!entry && error != 0) {
        text_at_cell(5, 4, format("Could not read %s: %s", list_name, error_text(error).c_str()));
        text_at_cell(10, 5, PRESS_ANY_KEY);
        await_key();
        return false;
    }
    if (!entry) {
        help_message(wav_list_flag ? HELP_WAV_LIST : HELP_RAW_LIST);
        return false;
    }
    recording_par_file = entry->par_file;
    return play(entry->recording_name);
}

bool reopen_recording() {
    return play(std::string(playback_name()));
}

} // namespace nivora
