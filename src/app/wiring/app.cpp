#include "app/commands/command_thread.h"
#include "app/wiring/wiring.h"
#include "core/threads/slots.h"

namespace nivora {

void wire_app() {
    thread_entry[THREAD_CMDS].connect(user_command_thread);
}

} // namespace nivora
