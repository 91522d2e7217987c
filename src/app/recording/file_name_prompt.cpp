#include "app/recording/file_name_prompt.h"

#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"

#include <algorithm>

namespace nivora {

std::string ask_recording_path(int row, std::string_view question, std::string_view extension,
                               std::string_view remark) {
    constexpr int BOX_COLUMNS = 48;
    constexpr int BOX_ROWS = 7;
    const int top = row * text_height;
    nvr_fill_box(0, top, std::min(BOX_COLUMNS * text_width, screen_width),
                 std::min(BOX_ROWS * text_height, screen_height - top), LIGHT_GREEN);
    text_at_cell(0, row, question);
    text_at_cell(0, row + 1, "ENTER to skip.");
    text_at_cell(16, row + 1, remark);
    text_at_cell(0, row + 2, "=>");
    const std::string name = enter_file_name(2, row + 2);
    return name.empty() ? name : make_file_path(name, extension, user_folder(Folder::RECORDINGS));
}

std::string ask_wav_path(int row, bool squelch_only) {
    return ask_recording_path(row, "Enter name for audio output file", ".wav",
                              squelch_only ? "Squelch open ONLY." : "");
}

} // namespace nivora
