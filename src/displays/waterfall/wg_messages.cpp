/*
 * Gives the status lines on the waterfall window their help: the opening words of a line pick a
 * help number, which is kept with the line's box until that row is written again or the window is
 * laid out afresh. Writing, looking up and forgetting share one list under one mutex.
 */
#include "displays/waterfall/wg_messages.h"

#include "core/screen/help.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace nivora {
namespace {

struct MessageHelp {
    std::string_view start;
    int help;
};

constexpr int HELP_RX_UNDERRUN = 410;
constexpr int HELP_RX_OVERRUN = 411;
constexpr int HELP_FFT3_BUFFER_ERROR = 412;
constexpr int HELP_TIMF1_BUFFER_ERROR = 413;
constexpr int HELP_DA_SYNC_ERRORS = 414;
constexpr int HELP_OUTPUT_DISABLED = 415;
constexpr int HELP_SCREEN_OVERLOAD = 416;
constexpr int HELP_AD_SPEED_ERROR = 417;
constexpr int HELP_NOISE_OFF_SCALE = 418;
constexpr int HELP_PLAYBACK_ENDED = 419;

// By how each line begins; the count or detail that follows varies.
constexpr MessageHelp MESSAGE_HELP[] = {
    {"RX UNDERRUN_ERROR", HELP_RX_UNDERRUN},         {"RX OVERRUN_ERROR", HELP_RX_OVERRUN},
    {"BUFFER ERROR (fft3)", HELP_FFT3_BUFFER_ERROR}, {"BUFFER ERROR (timf1)", HELP_TIMF1_BUFFER_ERROR},
    {"DA SYNC ERRORS", HELP_DA_SYNC_ERRORS},         {"Output soundcard disabled", HELP_OUTPUT_DISABLED},
    {"SCREEN OVERLOAD", HELP_SCREEN_OVERLOAD},       {"RX A/D SPEED ERROR", HELP_AD_SPEED_ERROR},
    {"NOISE OFF SCALE", HELP_NOISE_OFF_SCALE},       {"PLAYBACK ENDED", HELP_PLAYBACK_ENDED},
};

struct Shown {
    WindowRect box;
    int help;
};

std::mutex shown_mutex;
std::vector<Shown> shown;

int help_of(std::string_view text) {
    // Right-aligned lines can begin with blanks, which would spoil the comparison. For an empty or
    // blank text find_first_not_of gives npos, which min cuts to the whole length, so nothing is
    // left to match.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    const auto found = std::ranges::find_if(
        MESSAGE_HELP, [&](const MessageHelp& entry) { return text.starts_with(entry.start); });
    return found != std::end(MESSAGE_HELP) ? found->help : NO_HELP;
}

} // namespace

void remember_wg_message(const WindowRect& box, std::string_view text) {
    const int help = help_of(text);
    const std::lock_guard lock(shown_mutex);
    // Done even when the new line has no help, or the old help would stay on a row that now says
    // something else. Boxes on one row share ytop, whatever their columns.
    std::erase_if(shown, [&](const Shown& line) { return line.box.ytop == box.ytop; });
    if (help != NO_HELP)
        shown.push_back({box, help});
}

int wg_message_help_at(int x, int y) {
    const std::lock_guard lock(shown_mutex);
    const auto found =
        std::ranges::find_if(shown, [&](const Shown& line) { return line.box.contains(x, y); });
    return found != shown.end() ? found->help : NO_HELP;
}

void forget_wg_messages() {
    const std::lock_guard lock(shown_mutex);
    shown.clear();
}

} // namespace nivora
