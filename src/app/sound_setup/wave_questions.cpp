/*
 * Holds the questions and messages shared by the screens that choose wave devices. A
 * WaveDeviceList takes its entries once, when constructed, and then serves to show them, count the
 * usable ones and ask for one. The format questions build a WaveFormat for the caller to try on
 * the device, and explain_refusal turns the resulting error into a message and a decision whether
 * to ask again.
 */
#include "app/sound_setup/questions.h"

#include "core/base/format.h"
#include "core/threads/kill.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_EXTENSIBLE_FORMAT = 108;
// Keeps the highest number at 31, within the two digits that ask accepts.
constexpr int MOST_DEVICES_LISTED = 32;

} // namespace

WaveDeviceList::WaveDeviceList(WaveDirection direction, std::string title)
    : direction_(direction), title_(std::move(title)) {
    const auto devices = wave_devices(direction);
    const int count = std::min<int>(std::ssize(devices), MOST_DEVICES_LISTED);
    // Unusable devices are kept too, so that the position in entries_ remains the device number. A
    // shutdown cuts the list short.
    for (int number = 0; number < count && !kill_all_flag; ++number)
        entries_.push_back({devices[number].name, wave_capabilities(direction, number)});
}

int WaveDeviceList::usable_count() const {
    return static_cast<int>(std::ranges::count_if(entries_, &Entry::usable));
}

Page WaveDeviceList::show() const {
    Page page = Page::cleared(0, 10);
    page.say(title_, YELLOW);
    page.skip();
    page.column = 0;
    for (int number = 0; number < std::ssize(entries_); ++number) {
        const Entry& entry = entries_[number];
        page.make_room();
        // Unusable inputs are listed with their error, while unusable outputs are left out. The
        // numbers shown for playback may therefore have gaps, such as 0, 2, 3.
        if (entry.usable())
            page.say(format("%d  %s", number, entry.name.c_str()));
        else if (direction_ == WaveDirection::CAPTURE)
            page.say(format("%d ERROR (%s) %s", number, wave_error_text(entry.capabilities.error),
                            entry.name.c_str()),
                     CYAN);
    }
    page.skip();
    return page;
}

// Needs at least one usable entry, so callers check that first; with none, the loop would end only
// on a shutdown. In a shutdown the number returned may belong to an unusable device.
int WaveDeviceList::ask(Page& page, std::string_view prompt, int taken) const {
    if (usable_count() == 1) {
        page.say("Device autoselected.");
        return static_cast<int>(std::ranges::find_if(entries_, &Entry::usable) - entries_.begin());
    }
    // Stepping the row back puts the repeated question where the refused one stood.
    for (;; --page.row) {
        const int number = page.ask_int(prompt, 2, 0, static_cast<int>(entries_.size()) - 1);
        if ((entries_[number].usable() && number != taken) || kill_all_flag)
            return number;
    }
}

bool has_usable_input(const WaveDeviceList& list, Page& page) {
    if (list.usable_count() > 0)
        return true;
    // An empty list means that nothing was found, otherwise devices exist but none can be used.
    page.say(list.empty() ? "No soundcard detected." : "No usable input device found.");
    page.press_any_key();
    return false;
}

void show_resampling_warning(Page& page) {
    // Replaces the caller's page, so the device list is gone from the screen when the next
    // question comes.
    page = Page::cleared();
    page.say_lines({"Nivora never lets ALSA resample an input, but a sound server will report",
                    "that everything is possible. It will silently resample and provide",
                    "data that would be meaningless in an SDR context.",
                    "Therefore, make sure you enter data that is compatible with the",
                    "native capabilities of your soundcardhardware. (And make sure that",
                    "the soundcard really is set to the speed you have selected.)"});
    page.skip();
}

void ask_extensible_format(Page& page, int bit) {
    set_sound_flag(bit,
                   page.ask_yes_no("Use extended format (allows 24 bits) ? (Y/N)", HELP_EXTENSIBLE_FORMAT));
}

WaveFormat ask_wave_format(Page& page, int extensible_bit) {
    const int rate = page.ask_int("Sampling speed (Hz)>", 6, 5000, 999999);
    // Without the extended format for this stream, the width is not asked and 16 bits are taken.
    const bool wide =
        (ui.native_alsa & extensible_bit) != 0 && page.ask_either("No of bits (16/24):", 16, 24) == 24;
    // Two channels are only a proposal that the caller may overwrite. The 24-bit samples take 4
    // bytes each.
    return {2, wide ? 4 : 2, rate};
}

// Returns true if the caller should ask for a format again. Only BAD_FORMAT can be cured that way;
// other errors lie with the device and end the attempt after a key press.
bool explain_refusal(Page& page, WaveError error, std::string_view which_device) {
    // A string_view need not end in a null character, which %s requires, hence the copy.
    const std::string device(which_device);
    page.make_room();
    if (error != WaveError::BAD_FORMAT) {
        page.say(format("ERROR  Can not use %s: %s.", device.c_str(), wave_error_text(error)), LIGHT_RED);
        page.press_any_key();
        return false;
    }
    page.say(format("ERROR  Format not supported by %s.", device.c_str()), LIGHT_RED);
    page.say("Try another speed or width. X gives up.");
    const bool again = page.press_any_key() != 'X' && !kill_all_flag;
    page = Page::cleared();
    return again;
}

// Returns literals that need no release. NONE and values without a case of their own give the
// default text.
const char* wave_error_text(WaveError error) {
    switch (error) {
    case WaveError::BAD_DEVICE: return "not present";
    case WaveError::BUSY: return "busy";
    case WaveError::NO_DRIVER: return "no answer";
    case WaveError::NO_MEMORY: return "out of memory";
    case WaveError::BAD_FORMAT: return "bad format";
    default: return "driver error";
    }
}

} // namespace nivora
