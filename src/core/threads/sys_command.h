#pragma once

// The Sys command thread runs, one at a time, the steps that open, close and set up devices.
namespace nivora {

enum SysCommand {
    SYS_COMMAND_PORTAUDIO_START = 100,
    SYS_COMMAND_OPEN_RX_INPUT,
    SYS_COMMAND_CLOSE_RX_INPUT,
    SYS_COMMAND_OPEN_RX_OUTPUT,
    SYS_COMMAND_CLOSE_RX_OUTPUT,
    SYS_COMMAND_OPEN_TX_INPUT,
    SYS_COMMAND_CLOSE_TX_INPUT,
    SYS_COMMAND_OPEN_TX_OUTPUT,
    SYS_COMMAND_CLOSE_TX_OUTPUT,
    SYS_COMMAND_RX_SETUP,
    SYS_COMMAND_TX_SETUP,
    SYS_COMMAND_PORTAUDIO_STOP,
    SYS_COMMAND_SDRIP_GAIN,
    SYS_COMMAND_SDRIP_FREQUENCY,
    SYS_COMMAND_BLADERF_DC_CAL,
    SYS_COMMAND_AFEDRI_NET_GAIN,
    SYS_COMMAND_AFEDRI_NET_FREQUENCY,
    SYS_COMMAND_CLOUDIQ_GAIN,
    SYS_COMMAND_CLOUDIQ_FREQUENCY,
};

/// For app/wiring/.
void connect_sys_command(SysCommand code, void (*routine)());

/// The body of THREAD_SYS.
void sys_command_thread();

/// Has the request carried out and waits for it; on the Sys thread itself it is simply called.
/// While the program is being killed the wait is cut short after a second.
void sys_command_wait(SysCommand code);

/// Posts without waiting; false when the thread is busy. The thread then stays taken until the poster has
/// had true from `sys_command_done`, so the poster must collect its request before it ends.
bool sys_command_post(SysCommand code);
bool sys_command_done(SysCommand code);

} // namespace nivora
