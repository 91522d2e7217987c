#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "core/threads/events.h"
#include "core/threads/kill.h"

#include <array>

// Threads run in numbered slots. A slot has a command word, written by its controller, and a status
// word, written by the thread. A thread's body is typically
//
//     while (await_wake(THREAD_FFT2))
//         work_off_what_waits();
//
// The slot gives the body its name and priority, and reports THREAD_STATUS_RETURNED when it returns.
namespace nivora {

// clang-format off
enum ThreadSlot {
    THREAD_RXAD, THREAD_RXRN, THREAD_RXFN, THREAD_RXFI, THREAD_SR14, THREAD_RXDA, THREAD_SCRE, THREAD_TXAD,
    THREAD_TXDA, THREAD_WDSP, THREAD_NDSP, THREAD_CMDS, THREAD_TXTE, THREAD_POWT, THREAD_ADTE, THREAD_C_IQ,
    THREAD_C_IN, THREAD_C_FI, THREAD_TUNE, THREAD_SERV, THREAD_PERS, THREAD_RADR, THREAD_FFT2, THREAD_TF2,
    THREAD_RXDB, THREAD_SYS,  THREAD_SRIP, THREAD_EXCA, THREAD_HWAR, THREAD_EXIO, THREAD_WRAW, THREAD_RTL,
    THREAD_RTLS, THREAD_MIRI, THREAD_BLAD, THREAD_9842, THREAD_HPSD, THREAD_MIRS, THREAD_BL_S, THREAD_AFED,
    THREAD_F1C1, THREAD_F1B1, THREAD_F1B2, THREAD_F1B3, THREAD_F1B4, THREAD_F1B5, THREAD_F1B6, THREAD_ELAD,
    THREAD_FDMS, THREAD_AIR,  THREAD_CLIQ, THREAD_SEND, THREAD_AIRSPYHF,
    THREAD_COUNT
};
// clang-format on

constexpr ThreadSlot operator+(ThreadSlot first, int offset) {
    return static_cast<ThreadSlot>(static_cast<int>(first) + offset);
}

inline constexpr int THREAD_CMD_STOP = -1;
inline constexpr int THREAD_CMD_NONE = 0; ///< not started, or stopped and joined
inline constexpr int THREAD_CMD_RUN = 2;
inline constexpr int THREAD_CMD_PAUSE = 4;
inline constexpr int THREAD_CMD_RESTART = 5;        ///< THREAD_C_FI only
inline constexpr int THREAD_CMD_OUTPUT_RESYNC = 11; ///< THREAD_RXDA only

inline constexpr int THREAD_STATUS_NONE = 0;
inline constexpr int THREAD_STATUS_STARTING = 1;
inline constexpr int THREAD_STATUS_RUNNING = 2;
inline constexpr int THREAD_STATUS_PAUSED = 4;
inline constexpr int THREAD_STATUS_WAITING = 7; ///< blocked on its wake event, or asleep on its rings
inline constexpr int THREAD_STATUS_OUTPUT_RESYNC = 11;
inline constexpr int THREAD_STATUS_RETURNED = 12;
inline constexpr int THREAD_STATUS_POLL_WAIT = 13; ///< waits for data by polling

inline std::array<Shared<int>, THREAD_COUNT> thread_command_flag;
inline std::array<Shared<int>, THREAD_COUNT> thread_status_flag;

/// The slots' bodies, connected by app/wiring/.
inline std::array<Hook<void()>, THREAD_COUNT> thread_entry;

/// Four characters, for the load display.
const char* thread_name(ThreadSlot slot);

// For the controller.

void nvr_start_thread(ThreadSlot slot);

/// Waits for a thread that ends by itself and frees its slot. Does nothing for a free slot.
void nvr_join_thread(ThreadSlot slot);

/// Tells the thread to stop, wakes it until it has returned, and frees its slot.
/// Stopping a free slot is a fatal error, unless the program is being killed.
void stop_thread(ThreadSlot slot);

/// Stops every started slot but the Sys command thread's, in any order. For the program's end.
void stop_all_threads();

/// Started, and not yet stopped or joined.
inline bool thread_started(ThreadSlot slot) {
    return thread_command_flag[slot] != THREAD_CMD_NONE;
}

inline bool thread_returned(ThreadSlot slot) {
    return thread_status_flag[slot] == THREAD_STATUS_RETURNED;
}

/// Past its start and not yet returned.
bool thread_alive(ThreadSlot slot);

/// Commands a pause and waits until the thread has paused or ended. For a pause that is followed by
/// another command; one that just ends again is a ThreadPause.
void pause_thread(ThreadSlot slot);
void resume_thread(ThreadSlot slot);

/// Processor seconds that the slot's thread has used.
double nvr_thread_time(ThreadSlot slot);

/// Keeps a thread parked while it is in scope. It nests, a second controller waits its turn, and it does
/// nothing on the slot's own thread. A thread that starts meanwhile waits, too.
class [[nodiscard]] ThreadPause {
public:
    explicit ThreadPause(ThreadSlot slot);
    ~ThreadPause();
    ThreadPause(const ThreadPause&) = delete;
    ThreadPause& operator=(const ThreadPause&) = delete;

private:
    ThreadSlot slot_;
    bool holds_ = false;
};

/// Taken by whoever draws on, or changes the layout of, a window that the screen thread refreshes.
class [[nodiscard]] ScreenPause : public ThreadPause {
public:
    ScreenPause() : ThreadPause(THREAD_SCRE) {}
};

// For the thread itself.

/// Told to stop, or the program is being killed.
inline bool stop_requested(ThreadSlot slot) {
    return kill_all_flag || thread_command_flag[slot] <= THREAD_CMD_NONE;
}

/// `stop_requested` for whichever slot the caller runs in; only the kill counts outside the slots.
bool this_thread_must_stop();

/// A controller is waiting for the thread to reach `keep_running`.
bool pause_requested(ThreadSlot slot);

/// The head of a thread's loop: sits out a pause, reports RUNNING, and tells whether to go on.
bool keep_running(ThreadSlot slot);

/// Reports WAITING and blocks on the slot's wake event, or on `event`; then `keep_running`.
bool await_wake(ThreadSlot slot);
bool await_wake(ThreadSlot slot, EventNumber event);

/// Reports WAITING.
void report_waiting(ThreadSlot slot);

/// For a thread that sleeps on its rings: reports WAITING while `sleep(stop)` sleeps, `stop` being what
/// ends a ring wait for a stop or a pause of the slot; then `keep_running`.
template <class Sleep>
bool await_rings(ThreadSlot slot, Sleep sleep) {
    report_waiting(slot);
    sleep([slot] { return stop_requested(slot) || pause_requested(slot); });
    return keep_running(slot);
}

} // namespace nivora
