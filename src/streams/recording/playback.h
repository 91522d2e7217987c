#pragma once

#include "core/base/hook.h"
#include "core/platform/files.h"
#include "streams/recording/playback_state.h"
#include "streams/recording/recording_header.h"

#include <string>

// A recording as the receiver's input.
namespace nivora {

struct OpenRecording {
    std::string name;
    File file; ///< stands at the first sample
    RecordingHeader header;
};

// For the main-menu thread, between runs.

/// Makes the recording the input. Its header takes effect with apply_playback_header.
void begin_playback(OpenRecording recording);

/// Puts the header's format into `ui`, its frequency and direction into `fg`, and offers its corrections.
/// The two arguments are the errors of the recorder's clocks in parts per billion.
void apply_playback_header(int centre_corr_ppb = 0, int rate_corr_ppb = 0);

/// After a run. The name, the header and the times chosen below are remembered for the next.
void close_playback();

/// Back to live input.
void forget_playback();

const std::string& playback_name();
const RecordingHeader& playback_header();

/// What a recording made now inherits: that of the file being played, or that of a live receiver.
Provenance input_provenance();

/// Whether writing to `path` would destroy the recording being played.
bool is_being_played(const std::string& path);

// For any thread. Times are seconds from the first sample.

double playback_duration();

/// Playback goes there at once, and again whenever it starts over.
void set_playback_start(double seconds);

inline constexpr double PLAY_TO_THE_END = -1;
void set_playback_stop(double seconds);

/// The body of THREAD_RXFI.
void file_input_thread();

/// What playback needs to know of the stages behind it.
struct PlaybackHooks {
    Hook<void()> await_idle_processing; ///< returns when the processing threads have caught up
    /// Returns when the chain has processed all the input that it has been given, as far as it can without
    /// more, and has handed the audio to the output; or when fast mode or the playback ends meanwhile.
    Hook<void()> await_processed_input;
    Hook<double()> processing_delay; ///< seconds from input to loudspeaker
    /// Seconds of input that the chain holds back at the least, whatever it has in hand: the settings alone
    /// decide it. 0 while nobody listens.
    Hook<double()> least_processing_delay;
    Hook<void()> follow_speed; ///< the stages take up the playback's speed, which has just changed
};

inline PlaybackHooks playback_hooks;

} // namespace nivora
