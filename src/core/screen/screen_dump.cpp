/*
 * Saves the picture as it stood before the dialogue: SavedScreen copies the pixels first, and the
 * GIF is made from that copy, not from the screen with the questions on it. Its destructor brings
 * the picture back on either way out.
 */
#include "core/screen/screen_dump.h"

#include "core/params/run_state.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/gif.h"
#include "core/screen/line_editors.h"
#include "core/screen/notices.h"
#include "core/screen/saved_screen.h"
#include "core/screen/text.h"

#include <algorithm>

namespace nivora {

namespace {

// The thread that must stand still is the one that draws in the current kind of run; any kind not
// listed draws from the screen thread.
ThreadSlot drawing_thread() {
    switch (run_kind) {
    case RUN_TXTEST_OSCILLOSCOPE: return THREAD_POWT;
    case RUN_SOUNDCARD_TEST: return THREAD_ADTE;
    case RUN_IQ_CALIBRATION: return THREAD_C_IQ;
    case RUN_PULSE_ADJUSTMENT: return THREAD_C_IN;
    case RUN_PULSE_COLLECTION: return THREAD_C_FI;
    case RUN_HARDWARE_TUNE: return THREAD_TUNE;
    default: return THREAD_SCRE;
    }
}

} // namespace

void save_gif_screen() {
    const SavedScreen saved(drawing_thread());
    nvr_fill_box(0, 0, std::min(48 * text_width, screen_width), 8 * text_height, LIGHT_GREEN);
    text_at_cell(0, 0, "Screen dump: the screen is held.");
    text_at_cell(0, 1, "Enter file name to save screen as .GIF file.");
    text_at_cell(0, 2, "ENTER to skip.");
    text_at_cell(0, 3, "=>");
    const std::string folder = user_folder(Folder::RECORDINGS);
    text_at_cell(0, 5, "The file goes to the folder");
    text_at_cell(0, 6, folder);
    text_at_cell(0, 7, "unless its name begins with /.");
    // Column 2 of row 3 is just behind the "=>".
    const std::string name = enter_file_name(2, 3);
    if (name.empty())
        return;
    // An error is shown from row 4 and waits for a key, so it can be read before `saved` paints
    // over it.
    const std::string path = make_file_path(name, ".gif", folder);
    // The folder may be one where others can plant a link under the name: the link gives way.
    if (int error = 0; !replace_file(path, encode_gif(screen_width, screen_height, saved.pixels()), &error,
                                     AtALink::REPLACE_LINK))
        file_create_error(path, 4, error);
}

} // namespace nivora
