#include "core/threads/sys_command.h"

#include "core/platform/clock.h"
#include "core/threads/slots.h"

namespace nivora {

namespace {

// The slot's status word is the lock: whoever moves it from READY to POSTED has the thread, and puts the
// request into the command word, until it has moved it from DONE to ACKNOWLEDGED.
constexpr int SYS_COMMAND_READY = 7;
constexpr int SYS_COMMAND_POSTED = 8;
constexpr int SYS_COMMAND_DONE = 11;
constexpr int SYS_COMMAND_ACKNOWLEDGED = 14;

constexpr int FIRST_CODE = SYS_COMMAND_PORTAUDIO_START;
constexpr int LAST_CODE = SYS_COMMAND_CLOUDIQ_FREQUENCY;
constexpr int POLL_MICROSECONDS = 1000;
constexpr int POLLS_AFTER_KILL = 1000;

Shared<int>& state = thread_status_flag[THREAD_SYS];
Shared<int>& request = thread_command_flag[THREAD_SYS];

std::array<Hook<void()>, LAST_CODE - FIRST_CODE + 1> routines;
thread_local bool on_sys_thread = false;

template <class Condition>
bool poll_until(Condition reached) {
    for (int patience = POLLS_AFTER_KILL; !reached(); nvr_sleep(POLL_MICROSECONDS))
        if (!thread_started(THREAD_SYS) || thread_returned(THREAD_SYS) || (kill_all_flag && --patience < 0))
            return false;
    return true;
}

} // namespace

void connect_sys_command(SysCommand code, void (*routine)()) {
    routines[code - FIRST_CODE].connect(routine);
}

void sys_command_thread() {
    on_sys_thread = true;
    state = SYS_COMMAND_READY;
    // This thread outlives a kill: the devices are closed through it.
    for (int code = request; code != THREAD_CMD_STOP; code = request) {
        if (state == SYS_COMMAND_POSTED && code >= FIRST_CODE && request == code) {
            routines[code - FIRST_CODE]();
            state = SYS_COMMAND_DONE;
        } else if (state.replace(SYS_COMMAND_ACKNOWLEDGED, SYS_COMMAND_READY)) {
            continue;
        } else if (kill_all_flag) {
            nvr_sleep(POLL_MICROSECONDS);
        } else {
            nvr_await_event(EV_SYS_COMMAND);
        }
    }
}

bool sys_command_post(SysCommand code) {
    if (!state.replace(SYS_COMMAND_READY, SYS_COMMAND_POSTED))
        return false;
    request.replace(THREAD_CMD_RUN, code);
    nvr_set_event(EV_SYS_COMMAND);
    return true;
}

bool sys_command_done(SysCommand code) {
    if (state != SYS_COMMAND_DONE || !request.replace(code, THREAD_CMD_RUN))
        return false;
    state.replace(SYS_COMMAND_DONE, SYS_COMMAND_ACKNOWLEDGED);
    nvr_set_event(EV_SYS_COMMAND);
    return true;
}

void sys_command_wait(SysCommand code) {
    if (on_sys_thread)
        routines[code - FIRST_CODE]();
    else if (poll_until([=] { return sys_command_post(code); }))
        poll_until([=] { return sys_command_done(code); });
}

} // namespace nivora
