#pragma once

#include "core/base/little_endian.h"
#include "core/base/shared.h"

// The recording that stands in for the receiver, as the rest of the program sees it.
namespace nivora {

enum FileInputState {
    FILE_INPUT_NONE = 0,
    FILE_INPUT_READING = 2,
    FILE_INPUT_FLUSHING = 4, ///< the file has ended and zeros push its last data out; in the menus, closed
    FILE_INPUT_FINISHED = 8,
};

/// Written by the main-menu thread between runs and by the playback thread during one.
inline Shared<FileInputState> file_input_state = FILE_INPUT_NONE;

inline bool input_is_file() {
    return file_input_state != FILE_INPUT_NONE;
}

/// The time of the first sample in seconds, since 1970 or since midnight. Set when the file is opened.
inline double playback_start_time = 0;

/// Input blocks from the first sample to the position being played; written by the playback thread.
inline Shared<double> playback_block_count;

/// The position being played, in seconds since midnight.
double playback_time_of_day();

/// Toggled by the keyboard command thread.
inline Shared<bool> playback_pause_flag;

/// Start over at the end. Set by the mode selection.
inline bool playback_repeat = false;

/// The corrections that the open recording carries, each laid out as its file (header, body, trailer), or
/// empty. Their lengths agree with their headers; whether they suit the input is for their readers to judge.
inline Bytes playback_filtercorr_block;
inline Bytes playback_iqcorr_block;

} // namespace nivora
