/*
 * Opens a recording, reads its header and hands back name, open file and header together, so that
 * the caller never holds one without the others. Both formats share open_with, which differs only
 * in the header reader and its error type. On failure a message goes on the screen, a key is
 * awaited and nothing is returned.
 */
#include "app/recording/open_recording.h"

#include "core/base/format.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "streams/recording/raw_format.h"
#include "streams/recording/wav_reader.h"

#include <cerrno>

namespace nivora {
namespace {

void show_header_error(RawError error, const std::string& path) {
    text_at_cell(5, 3,
                 error == RawError::NEWER_FORMAT ? "This Nivora version is too old" : "File corrupted.");
    text_at_cell(5, 4, format("Can not open file %s", path.c_str()));
    text_at_cell(5, 5, "Name must be given with full path. Example:");
    text_at_cell(5, 6, user_folder(Folder::RECORDINGS) + "test.raw", YELLOW);
}

void show_header_error(WavError error, const std::string& path) {
    if (error == WavError::FORMAT_TAG)
        text_at_cell(5, 3, "Unknown wFormatTag.");
    text_at_cell(5, 4, format("Error in .wav file header [%d]", static_cast<int>(error)));
    text_at_cell(5, 5, path);
    text_at_cell(10, 7, PRESS_ANY_KEY);
}

// The error type is deduced from the reader passed in, and it also picks the matching
// show_header_error. A new format needs a reader of this shape and an overload for its errors.
template <class Error>
std::optional<OpenRecording> open_with(std::variant<RecordingHeader, Error> read_header(File&),
                                       const std::string& path) {
    File file = File::open(path);
    if (file) {
        file.mark_in_use(); // so that no other instance records over it while it is played
        auto header = read_header(file);
        auto* good = std::get_if<RecordingHeader>(&header);
        // A header can be read without error and still hold values that cannot be; `impossible`
        // then holds the text to show.
        const auto impossible = good ? impossible_in_header(*good) : std::nullopt;
        if (good && !impossible)
            return OpenRecording{path, std::move(file), std::move(*good)};
        clear_rows(3, screen_last_row);
        if (impossible) {
            text_at_cell(5, 3, format("The recording %s", path.c_str()));
            text_at_cell(5, 4, *impossible);
            text_at_cell(10, 6, PRESS_ANY_KEY);
        } else {
            // Reached only when the variant holds an error: a good header has either been returned
            // or has a text in `impossible`. Otherwise std::get would throw.
            show_header_error(std::get<Error>(header), path);
        }
    } else {
        clear_rows(3, screen_last_row);
        if (file.error() == ENOENT)
            text_at_cell(5, 4, format("Could not find %s", path.c_str()));
        else
            text_at_cell(5, 4,
                         format("Could not read %s: %s", path.c_str(), error_text(file.error()).c_str()));
        text_at_cell(10, 5, PRESS_ANY_KEY);
    }
    await_key();
    return std::nullopt;
}

} // namespace

std::optional<OpenRecording> open_rawfile(const std::string& path) {
    // An empty name and one of spaces alone both stop here, before any file is opened.
    if (path.find_first_not_of(' ') != std::string::npos)
        return open_with(read_raw_header, path);
    text_at_cell(5, 4, "No file name given.");
    await_key();
    return std::nullopt;
}

std::optional<OpenRecording> open_wavfile(const std::string& path) {
    return open_with(read_wav_header, path);
}

} // namespace nivora
