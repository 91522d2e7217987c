#include "app/parameters/mode_selection.h"

#include "app/menu/menu_screens.h"
#include "app/parameters/genparm_rules.h"
#include "app/parameters/parameter_screens.h"
#include "app/parameters/recording_settings.h"
#include "app/recording/select_recording.h"
#include "core/base/format.h"
#include "core/params/graph_file.h"
#include "core/params/network_flags.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/recording/playback.h"

#include <cerrno>
#include <utility>

namespace nivora {
namespace {

constexpr int ERR_RECORDING_GONE = 3641;

void show_par_reason(const std::string& reason);

/// Of the recording being played, once they are known.
std::optional<RecordingSettings> settings;
/// The recording's own file has a first line to be written anew: its corrections could not be read.
bool heading_refused = false;

/// The operator wants to hear the recording in another mode, with that mode's own parameters.
bool new_mode_wanted = false;

/// The text of the recording's own parameter file, if it has one. A file that holds something else is not
/// this program's to overwrite, so the recording then does without.
std::optional<std::string> read_recording_par_file() {
    heading_refused = false;
    if (recording_par_file.empty())
        return std::nullopt;
    int error = 0;
    const std::string text = read_text_file(recording_par_file, 2 * PAR_FILE_MAX_BYTES, &error).value_or("");
    if (error != 0 && error != ENOENT) {
        // Its answers are asked for again, for this run only: the file is not replaced.
        hold_file(recording_par_file);
        show_par_reason(format("%s could not be read: %s. It is left as it is; this run uses the defaults",
                               recording_par_file.c_str(), error_text(error).c_str()));
        return std::nullopt;
    }
    bool corrections_refused = false;
    if (const auto stored = parse_settings_line(text, wav_list_flag, &corrections_refused)) {
        if (mode_needs_live_input(stored->mode))
            return std::nullopt; // asked again, and written anew
        settings = stored;
        return text;
    }
    if (corrections_refused) {
        // The file is this program's: the questions of its first line are asked again, and its other lines
        // stay.
        heading_refused = true;
        settings.reset();
        show_par_reason(format("Error: corrections on the first line   Data error in file %s",
                               recording_par_file.c_str()));
        return text;
    }
    if (!text.empty())
        recording_par_file.clear();
    return std::nullopt;
}

/// Opens the recording again after a run, and describes it in `ui` as its header does.
bool prepare_recording() {
    if (!input_is_file())
        return true;
    if (file_input_state != FILE_INPUT_READING && !reopen_recording()) {
        nvrerr(ERR_RECORDING_GONE);
        return false;
    }
    if (!settings)
        settings = ask_recording_settings(wav_list_flag);
    apply_recording_settings(*settings, wav_list_flag, false);
    return !kill_all_flag;
}

/// Empty when `genparm` is fit to run with. A file that is there but cannot be read is held.
std::string load_genparm(const std::optional<std::string>& recording_text) {
    const std::vector<Parameter> parameters = genparm_parameters();
    ParFileResult result;
    if (recording_text) {
        par_file_path = recording_par_file;
        const std::string_view lines =
            std::string_view(*recording_text).substr(recording_text->find('\n') + 1);
        result = lines.size() > PAR_FILE_MAX_BYTES ? ParFileResult{ParFileResult::TOO_LARGE}
                                                   : parse_parameters(lines, parameters);
    } else {
        par_file_path = rx_mode_names[rx_mode].par_file;
        result = read_par_file(par_file_path, parameters);
    }
    if (result.fault == ParFileResult::UNREADABLE)
        hold_file(par_file_path);
    return result ? genparm_problem() : file_problem(result, par_file_path);
}

bool store_genparm() {
    if (kill_all_flag)
        return false;
    const bool own_file = !recording_par_file.empty();
    par_file_path = own_file ? recording_par_file : rx_mode_names[rx_mode].par_file;
    if (file_is_held(par_file_path))
        return true; // the run goes on with what is in memory
    int error = 0;
    if (write_par_file(par_file_path, genparm_parameters(),
                       own_file ? settings_line(*settings, wav_list_flag) : "", &error))
        return true;
    nvr_clear_screen();
    file_create_error(par_file_path, 0, error);
    return false;
}

void show_par_reason(const std::string& reason) {
    nvr_clear_screen();
    text_at_cell(5, 8, "You are prompted to the parameter selection screens");
    text_at_cell(15, 10, "for the following reason:");
    text_at_cell(5, 13, reason);
    text_at_cell(20, 16, PRESS_ANY_KEY);
    flush_await_key();
}

void edit_genparm() {
    par_screens();
    genparm[GP_CHECK] = GENPARM_CHECK_VALUE;
    if (!input_is_file() && !net_receives())
        save_ui_copy();
}

/// The screens can be left half-way, so what comes from them is tested like a file.
void edit_until_sound(std::string problem) {
    do {
        if (!problem.empty()) {
            show_par_reason(problem);
            set_genparm_defaults();
        }
        edit_genparm();
        problem = genparm_problem();
    } while (!problem.empty() && !kill_all_flag);
    store_genparm();
}

void finish_selection() {
    fit_output_channels();
    if (genparm[GP_ENABLE_AFC_SPUR_DECODE] == 0)
        genparm[GP_ENABLE_MORSE_DECODING] = 0;
    if (input_is_file())
        apply_recording_settings(*settings, wav_list_flag, true);
}

} // namespace

void select_rx_mode() {
    std::optional<std::string> recording_text = read_recording_par_file();
    if (std::exchange(new_mode_wanted, false) && input_is_file() && settings) {
        // The other answers belong to the recording and stay; its own file is written anew below.
        const RxMode before = settings->mode;
        settings->mode = ask_recording_mode();
        if (settings->mode != before) {
            recording_text.reset();
            // Its windows were laid out for the mode before, whose filter and scales the new one does not
            // share: they start as the new mode's own.
            if (!take_graph_files_of(recording_par_file, rx_mode_names[settings->mode].par_file))
                show_refusal_screen(format("The window files of %s could not all be replaced: %s.\n"
                                           "Its windows may open as they were in the mode before.",
                                           recording_par_file.c_str(), error_text(errno).c_str()));
        }
    }
    if (!prepare_recording())
        return;
    if (const std::string problem = load_genparm(recording_text); !problem.empty())
        edit_until_sound(problem);
    else if (!recording_par_file.empty() && (!recording_text || heading_refused))
        store_genparm();
    heading_refused = false;
    finish_selection();
}

void change_rx_parameters() {
    if (!prepare_recording())
        return;
    edit_until_sound({});
    finish_selection();
}

void ask_recording_mode_again() {
    new_mode_wanted = true;
}

void forget_recording_settings() {
    new_mode_wanted = false;
    settings.reset();
    recording_par_file.clear();
    par_file_path.clear();
}

} // namespace nivora
