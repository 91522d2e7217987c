#pragma once

#include "core/base/shared.h"
#include "core/threads/events.h"

#include <array>
#include <string>

// Which mode runs and how its run ended. The main-menu thread writes these unless a field says otherwise.
namespace nivora {

/// Mode n has the menu letter 'A' + n.
enum RxMode {
    RX_MODE_WCW,
    RX_MODE_CW,
    RX_MODE_HSMS,
    RX_MODE_SSB,
    RX_MODE_FM,
    RX_MODE_AM,
    RX_MODE_QRSS,
    RX_MODE_TXTEST,
    RX_MODE_TEST,
    RX_MODE_TUNE,
    RX_MODE_RADAR,
    RX_MODE_COUNT
};

struct RxModeNames {
    const char* title;
    const char* par_file;
};

inline constexpr std::array<RxModeNames, RX_MODE_COUNT> rx_mode_names{{
    {"Weak signal CW", "par_wcw"},
    {"Normal CW", "par_cw"},
    {"Meteor scatter CW", "par_hsms"},
    {"SSB", "par_ssb"},
    {"FM", "par_fm"},
    {"AM", "par_am"},
    {"QRSS CW", "par_qrss"},
    {"TX TEST", "par_txtest"},
    {"SOUNDCARD TEST MODE", "par_test"},
    {"ANALOG HARDWARE TUNE", "par_tune"},
    {"RADAR", "par_radar"},
}};

inline RxMode rx_mode = RX_MODE_WCW;

/// The parameter file of the recording being played, which also names its window files; or empty.
inline std::string recording_par_file;

/// What the main menu is to do after a run.
enum ModeResult {
    RESULT_OPEN_FAILED = -12, ///< a library or a device; the run has shown why
    RESULT_RESTART = -6,      ///< at once; in TX TEST, with the second stage
    RESULT_PARAMETERS_5 = -5, ///< the parameter screens, after a key
    RESULT_POL_SETUP = -4,
    RESULT_PARAMETERS_3 = -3, ///< the parameter screens, after a key
    RESULT_SPUR_STORAGE_SHORT = -2,
    RESULT_PARAMETERS = -1, ///< the parameter screens
    RESULT_NONE = 0,        ///< nothing is amiss; the post-run menu follows
    RESULT_MAIN_MENU = 1,
    RESULT_OUT_OF_MEMORY = 2,
    RESULT_ENDED = 3, ///< the post-run menu follows
    RESULT_SAVE_UI = 4,
};

/// The run's result. Each write wakes the run's supervisor, which then need not look for it again and again.
class RunResult : public Shared<ModeResult> {
public:
    using Shared::Shared;
    RunResult& operator=(ModeResult result) {
        Shared::operator=(result);
        nvr_set_event(EV_RUN_WATCH);
        return *this;
    }
    ModeResult exchange(ModeResult result) {
        const ModeResult before = Shared::exchange(result);
        nvr_set_event(EV_RUN_WATCH);
        return before;
    }
    bool replace(ModeResult expected, ModeResult desired) {
        const bool replaced = Shared::replace(expected, desired);
        nvr_set_event(EV_RUN_WATCH);
        return replaced;
    }
};

/// Written by whichever thread finds that the run cannot go on.
inline RunResult mode_result = RESULT_NONE;

/// A fault that the operator can mend, found while the run's threads work: the main menu shows its text from
/// errors.nvr once they have stopped, and comes back. 0 for none.
inline Shared<int> run_fault_code;

/// Ends the run for the fault `code`, unless it is ending already. Any thread.
inline void end_run_for(int code) {
    if (run_fault_code.replace(0, code) && !mode_result.replace(RESULT_NONE, RESULT_OPEN_FAILED))
        run_fault_code = 0; // the run ends for another reason, which will be told
}

/// Decides what the keys mean during a run.
enum RunKind {
    RUN_RECEIVE, ///< the receive modes and RADAR
    RUN_TXTEST_SPECTRUM,
    RUN_TXTEST_OSCILLOSCOPE,
    RUN_SOUNDCARD_TEST,
    RUN_IQ_CALIBRATION,
    RUN_PULSE_ADJUSTMENT,
    RUN_PULSE_COLLECTION,
    RUN_HARDWARE_TUNE,
};

inline Shared<RunKind> run_kind = RUN_RECEIVE;

/// Counts requests, from any thread, to restart the timing and load statistics.
inline Shared<int> timing_reset_count;

/// The calibration menu is in charge of the receive chain.
inline bool calib_run_flag = false;

/// The transmitter's set-up screens are in charge of the sound devices.
inline Shared<bool> tx_setup_mode;

/// The transmitter runs beside the receiver.
inline bool tx_active = false;

/// The threads of the run have all been started.
inline Shared<bool> rx_threads_started;

/// The wideband threads are to make waterfall lines.
inline Shared<bool> waterfall_lines_on;

/// Set by the thread that could not open the sound card for the receiver's output; the main menu explains.
inline Shared<bool> rx_output_failed;

/// 1 when the main menu started the mode by itself; the narrowband thread makes it 2 once it has tuned.
inline Shared<int> autostart_tune;

/// Hz above fft1 bin 0 at which the next run is to listen at once, as the run before it did; below 0 for
/// none. Set by the menu after a run, taken by the narrowband thread.
inline Shared<double> resume_listening_hz = -1.0;

/// The centre frequency came with the recording or the network stream, so there is no frequency control.
inline Shared<bool> freq_from_input_flag;

/// A recording is played as fast as the processing allows. Toggled by the keyboard command thread.
inline Shared<bool> fast_mode_flag;
/// The recording ended while it was played fast: what the chain still holds goes out by the same rules, so
/// that the end of the audio is the same every time too.
inline Shared<bool> fast_playback_tail;

/// How the stages hand work on at the playback's present speed: made by follow_playback_speed() when the
/// rings are set up, when the speed is switched and when a playback ends. A recording played at full speed
/// wakes a reader for several blocks at a time, since on a single processor every wake is a switch of
/// threads, and keeps input waiting on purpose.
struct ChainPace {
    /// Input blocks that wait in timf1 before its writer wakes the wideband thread; 0 for each block.
    Shared<int> wideband_wake_blocks;
    /// Output blocks that the baseband holds before the second mixer wakes the output; 1 for each block.
    Shared<int> output_wake_blocks = 1;
    /// Input piling up in timf1, or transforms in fft3, means that the computer does not keep up.
    Shared<bool> backlog_warns = true;
    /// A stage asked to give way offers the processor to another thread.
    Shared<bool> gives_way = true;
    /// The output keeps the device's time: it waits for the chain to hold its delay before it plays, and a
    /// wave device is fed by its writer. Not at full speed, nor in the tail of a recording played so, where
    /// the output makes its audio as fast as the chain does and drops what no device takes.
    Shared<bool> output_keeps_time = true;
    /// The output plays the baseband only as far as its levels are final, so that what it plays does not
    /// depend on the moment: at full speed and in the tail of a recording played so.
    Shared<bool> plays_settled_levels;
    /// The AFC, and the first mixer that smooths its track, look at the transforms that the AFC has taken
    /// in, not at all that have come: at full speed they come in bursts whose size is the moment's.
    Shared<bool> afc_sees_taken_in;
    /// The input wakes the screen every few blocks; else each new waterfall line does, as the input no longer
    /// keeps time.
    Shared<bool> input_wakes_screen = true;
    /// The narrowband chain starts with no delay to build up: the first mixer where the recording or the
    /// chain stood, the output at once. At full speed, where nothing is heard but what is recorded.
    Shared<bool> starts_at_once;
};
inline ChainPace chain_pace;

} // namespace nivora
