#pragma once

namespace nivora {

enum class RecordingList { RAW, WAV };
enum class ListChoice { FIRST_LINE, ASK };

/// The recording chosen last came from the WAV list.
inline bool wav_list_flag = false;

/// Opens a recording of adfile or adwav as the input, and sets recording_par_file. False after a message.
bool select_recording(RecordingList list, ListChoice choice);

/// Opens it again for another run. False after a message.
bool reopen_recording();

} // namespace nivora
