/*
 * Turns the exceptions of drivers and dialogues into reports, and builds the screens that some of
 * them carry.
 */
#include "hardware/receivers/failure.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/library_error.h"
#include "core/threads/kill.h"
#include "hardware/libraries/bound_library.h"

namespace nivora {

std::function<void()> attempt(const std::function<void()>& work) {
    try {
        work();
    } catch (const Fatal& fatal) {
        // Unwinding is complete before a handler runs, so the guards inside `work` have already
        // closed their devices.
        nvrerr(fatal.code);
    } catch (const Unusable& unusable) {
        return unusable.explain;
    } catch (const Abandoned&) {
    }
    return {};
}

void throw_error_text(int code) {
    throw Unusable{[code] {
        nvr_clear_screen();
        show_error_text(2, code);
    }};
}

void throw_library_failure(const BoundLibrary& library, int fatal_code) {
    // The details are fetched now, because a Loaded that throws in its constructor is destroyed
    // before the screen is drawn.
    throw Unusable{
        [path = library.path(), loaded = library.loaded(), why = library.load_failure(), fatal_code] {
            report_library_error(path, loaded, why);
            if (fatal_code != 0)
                nvrerr(fatal_code);
        }};
}

} // namespace nivora
