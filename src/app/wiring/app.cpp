/*
 * Assigns the functions that the command and system threads run to their thread slots.
 */
#include "app/commands/command_thread.h"
#include "app/wiring/wiring.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"

namespace nivora {

void wire_app() {
    thread_entry[THREAD_CMDS].connect(user_command_thread);
    thread_entry[THREAD_SYS].connect(sys_command_thread);
}

} // namespace nivora
