#include "hardware/net_receivers/net_dialogue.h"

#include "core/platform/clock.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/input_loop.h"

namespace nivora {
namespace {

void ask_address(const std::string& prompt, int row, UnitAddress& address) {
    for (;;) {
        clear_rows(row, row);
        text_at_cell(10, row, prompt);
        const std::optional<std::string> answer =
            enter_ip_address(std::max(40, 11 + static_cast<int>(prompt.size())), row);
        abandon_if_stopping();
        if (!answer)
            return; // X, or Enter alone: the address stays
        if (const std::optional<IpAddress> parsed = parse_ip_address(*answer)) {
            std::ranges::copy(parsed->octets, address.octets.begin());
            return;
        }
        text_at_cell(10, row + 1, "IP address format-error: Try again ");
    }
}

/// Tries until the unit accepts or a key is pressed.
std::optional<ControlLink> connect_unit(Endpoint unit) {
    nvr_clear_screen();
    text_at_cell(1, 7, "Any key stops trying.");
    ControlLink link;
    while (!link.try_to_connect(unit)) {
        abandon_if_stopping();
        if (poll_key() != KEY_NONE)
            return std::nullopt;
        nvr_sleep(30'000);
    }
    return link;
}

} // namespace

Endpoint UnitAddress::endpoint() const {
    Endpoint result{.port = port};
    std::ranges::copy(octets, result.address.octets.begin());
    return result;
}

void add_octet_lines(Lines& lines, UnitAddress& address, const std::array<const char*, 4>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        lines.push_back({keys[i], &address.octets[i], OCTET_LIMITS});
}

std::optional<ControlLink> UnitFinder::connect(UnitAddress& address) const {
    for (;;) {
        int row = draw_head();
        for (const std::string& line : advice)
            text_at_cell(0, row++, line);
        row += advice.empty() ? 0 : 3;
        for (const std::string& line : menu)
            text_at_cell(12, row++, line);
        ++row;

        switch (ask_key()) {
        case 'A': ask_address(address_prompt, row, address); break;
        case 'B': address.port = ask_int(10, row, "New port number:", {28, 5, 0, 65535}); break;
        case 'C':
            if (std::optional<ControlLink> link = connect_unit(address.endpoint()))
                return link;
            break;
        case 'X': return std::nullopt;
        default: break;
        }
    }
}

int draw_install_head(const std::string& receiver, const UnitAddress& address) {
    nvr_clear_screen();
    text_at_cell(20, 2, "Installation routine for " + receiver, LIGHT_MAGENTA);
    text_at_cell(10, 4, "IP address = " + address.text());
    text_at_cell(16, 5, format("Port = %d", address.port));
    return 7;
}

std::array<std::string, 4> unit_menu(const std::string& receiver) {
    return {"A=Change IP address.", "B=Change port.", "C=Connect to the " + receiver,
            "X=Skip and return to previous menu."};
}

Bytes request_item(ControlLink& link, int item) {
    nvr_refresh_screen();
    const ControlLink::Reply reply = link.exchange(control_message(MESSAGE_REQUEST, item));
    return {reply.begin() + MESSAGE_HEAD_BYTES, reply.end()};
}

void show_unit_info(ControlLink& link, int& row) {
    const auto text = [&](int item) {
        const Bytes answer = request_item(link, item);
        return device_text(answer.data(), answer.size());
    };
    const auto version = [&](int item) { return get_le<std::uint16_t>(request_item(link, item), 0) * 0.01; };
    text_at_cell(9, row++, "Target Name = " + text(ITEM_TARGET_NAME));
    text_at_cell(7, row++, "Serial number = " + text(ITEM_SERIAL_NUMBER));
    text_at_cell(3, row++, format("Interface version = %f", version(ITEM_INTERFACE_VERSION)));
    text_at_cell(3, row++, format("Boot code version = %f", version(ITEM_VERSION)));
    text_at_cell(4, row++, format("Firmware version = %f", version(ITEM_VERSION | 1 << 8)));
    text_at_cell(4, row++, format("Hardware version = %f", version(ITEM_VERSION | 2 << 8)));
}

int ask_clock_adjust(int row) {
    return ask_int(0, row, "Enter new frequency correction in ppb =>",
                   {AFTER_PROMPT, 7, -LARGEST_CLOCK_ADJUST, LARGEST_CLOCK_ADJUST});
}

} // namespace nivora
