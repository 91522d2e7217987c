/*
 * Asks for the name of an output file and settles what happens to a file already there, before
 * anything is created. An empty path in the answer means that nothing is to be recorded, whether
 * the operator skipped, declined or was refused.
 */
#include "app/recording/file_name_prompt.h"

#include "app/menu/questions.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/line_editors.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "streams/recording/playback.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace nivora {

RecordingChoice ask_recording_path(int row, std::string_view question, std::string_view extension,
                                   std::string_view remark) {
    constexpr int BOX_COLUMNS = 48;
    constexpr int BOX_ROWS = 7;
    const int top = row * text_height;
    // The box is cut off at the right and bottom edges of a small screen.
    nvr_fill_box(0, top, std::min(BOX_COLUMNS * text_width, screen_width),
                 std::min(BOX_ROWS * text_height, screen_height - top), LIGHT_GREEN);
    text_at_cell(0, row, question);
    text_at_cell(0, row + 1, "ENTER to skip.");
    text_at_cell(16, row + 1, remark);
    text_at_cell(0, row + 2, "=>");
    const std::string name = enter_file_name(2, row + 2);
    if (name.empty())
        return {};
    const std::string path = make_file_path(name, extension, user_folder(Folder::RECORDINGS));
    // The error code is there to pick the overload that does not throw; a failed query counts as
    // "not a folder".
    std::error_code ignored;
    // A folder cannot give way; creating the file says so in the system's words.
    if (!name_is_taken(path) || std::filesystem::is_directory(path, ignored))
        return {path};
    // Tested before the question, so that nobody is asked to agree to a replacement that would
    // then be refused.
    if (is_in_use(path) || is_being_played(path)) {
        file_create_error(path, row + 2, EBUSY);
        return {};
    }
    if (!ask_yes_no(0, row + 3, "That file exists. Write over it (Y/N)?"))
        return {};
    return {path, Existing::REPLACED};
}

RecordingChoice ask_wav_path(int row, bool squelch_only) {
    return ask_recording_path(row, "Enter name for audio output file", ".wav",
                              squelch_only ? "Squelch open ONLY." : "");
}

} // namespace nivora
