/*
 * Lists, selects and opens USB dongles through whichever library stands behind the directory, and
 * prepares what their drivers share. Setup lets the operator choose from the list, and reception
 * later finds the same dongle again by its packed serial number. The gain list and buffer length
 * are fitted to limits given here.
 */
#include "hardware/dongles/dongle.h"

#include "core/params/fg.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/dialogue.h"
#include "streams/sound/snd.h"

namespace nivora {

std::vector<Dongle> DongleDirectory::list() const {
    constexpr std::size_t TEXT_BYTES = 256;
    std::vector<Dongle> dongles;
    for (std::uint32_t index = 0, total = count(); index < total; ++index) {
        // Cleared for every dongle, so a string that is not filled in reads as empty and does not
        // repeat the one before.
        char manufacturer[TEXT_BYTES]{}, product[TEXT_BYTES]{}, serial[TEXT_BYTES]{};
        usb_strings(index, manufacturer, product, serial);
        const auto text = [](const char* characters) { return device_text(characters, TEXT_BYTES); };
        dongles.push_back({index, pack_serial<3>(text(serial)),
                           format(" %2d: %s   MFG:%s, PROD:%s, SN: %s", index, text(name(index)).c_str(),
                                  text(manufacturer).c_str(), text(product).c_str(), text(serial).c_str())});
    }
    return dongles;
}

bool DongleDirectory::open_by_serial(const DongleSerial& serial,
                                     const std::function<bool(std::uint32_t index)>& open) const {
    // The serial number is compared first, so other dongles are never opened. If `open` refuses a
    // match, the search goes on.
    return std::ranges::any_of(
        list(), [&](const Dongle& dongle) { return dongle.serial == serial && open(dongle.index); });
}

Dongle DongleDirectory::choose(const char* not_found, int& row) const {
    text_at_cell(3, 2, "SEARCHING");
    // Listing can take a while, so the message has to reach the screen before it begins.
    nvr_refresh_screen();
    const std::vector<Dongle> dongles = list();
    clear_rows(2, 2);
    if (dongles.empty())
        give_up(not_found);

    std::vector<std::string> lines;
    for (const Dongle& dongle : dongles)
        lines.push_back(dongle.description);
    // Valid because `lines` has one entry per dongle, in the same order.
    return dongles[choose_device(lines, "Device autoselected.", row)];
}

OpenGainList::OpenGainList(GainList& gains, const std::function<int(int* list)>& read, int code,
                           bool mendable)
    : gains_(gains) {
    constexpr int MOST_GAINS = 256;
    // The list is read twice: without a buffer to learn its length, then into one of exactly that
    // size. Lengths outside 1 to 256 raise the error, as a text if `mendable` and as fatal
    // otherwise.
    const int count = read(nullptr);
    if (count < 1 || count > MOST_GAINS)
        mendable ? throw_error_text(code) : throw Fatal{code};
    std::vector<int> entries(count);
    read(entries.data());
    // The list may not contain the present gain, so the value that open() returns replaces it.
    fg.gain = gains_.open(std::move(entries), fg.gain);
}

int dongle_buffer_length() {
    constexpr int PACKET_BYTES = 512;
    constexpr int MOST_PACKETS = 8192;
    // Whole packets of 512 bytes, from half a block: 65536 bytes give 64 packets or 32768 bytes,
    // while 600 bytes would give none and are raised to one packet.
    return PACKET_BYTES * std::clamp(snd[RXAD].block_bytes / 2 / PACKET_BYTES, 1, MOST_PACKETS);
}

void report_refused_rate(int row) {
    text_at_cell(3, row, "Failed to set sampling rate");
    // Waits for the key before wiping both rows, so the message can be read and the rate asked for
    // again in the same place.
    press_any_key(3, row + 1);
    clear_rows(row, row + 1);
}

} // namespace nivora
