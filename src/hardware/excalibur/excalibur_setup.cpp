#include "hardware/excalibur/excalibur.h"

#include "core/base/saturate.h"
#include "core/platform/files.h"
#include "hardware/excalibur/excalibur_device.h"
#include "hardware/receivers/dialogue.h"
#include "streams/sound/setup_log.h"

namespace nivora {
namespace {

constexpr int ERR_EXCALIBUR_OPEN = 1335;
constexpr int ERR_EXCALIBUR_SAVE_SERIAL = 281667;

std::string choose_unit() {
    announce_usb_search(1, "Looking for an Excalibur on the USB port.");
    const std::vector<std::string> serials = excalibur_list_devices();
    if (serials.empty()) {
        say_and_log(10, 8, "Did not find any Excalibur hardware.");
        setup_log("\n");
        press_any_key(12, 9);
        throw Abandoned{};
    }
    clear_rows(1, 2);
    if (serials.size() == 1) {
        text_at_cell(0, 7, "There is only one Excalibur on the system.");
        text_at_cell(0, 8, format("The serial number is %s and it is auto-selected.", serials[0].c_str()));
        return serials[0];
    }
    const int count = static_cast<int>(serials.size());
    for (int i = 0; i < count; ++i)
        text_at_cell(0, 7 + i, format("%02d    serial=%s", i, serials[i].c_str()));
    const int chosen =
        ask_int(0, 8 + count, "Select the unit to use by its line number.", {44, 2, 0, count - 1});
    clear_rows(7, 8 + count);
    return serials[chosen];
}

DdcInfo excalibur_select_rate(const Excalibur& unit, int& rate_no, int& row) {
    constexpr int NEWCOMER_HIGHEST_RATE = 500'000;
    text_at_cell(0, row++, "No  Sampl.Rate   Bandwidth    Bits");
    std::vector<DdcInfo> types;
    for (int type = 0; type < unit.ddc_type_count(); ++type) {
        DdcInfo info{};
        if (!unit->GetDDCInfo(unit.handle(), type, &info) ||
            (is_newcomer() && info.sample_rate > NEWCOMER_HIGHEST_RATE))
            break;
        text_at_cell(
            0, row++,
            format("%2d    %7d     %7d      %2d", type, info.sample_rate, info.bandwidth, info.bits));
        types.push_back(info);
    }
    if (types.empty())
        throw_error_text(ERR_EXCALIBUR_OPEN);
    const int last = static_cast<int>(types.size()) - 1;
    rate_no =
        ask_int(0, row + 1, "Select sampling rate (DDC mode) by line number", {AFTER_PROMPT, 2, 0, last});
    row += 2;
    return types[rate_no];
}

void dialogue() {
    const std::string serial = choose_unit();
    Excalibur unit;
    if (!unit.open(serial)) {
        setup_log("\nopen_excalibur failed.\n");
        throw_error_text(ERR_EXCALIBUR_OPEN); // busy, or unplugged since it was listed
    }

    ExcaliburParms parms;
    int row = 10;
    const DdcInfo type = excalibur_select_rate(unit, parms.rate_no, row);
    parms.nominal_rate = type.sample_rate;
    if (!is_newcomer()) {
        parms.clock_adjust = ask_clock_shift(row++, "Set sampling clock shift (Hz))", 37);
        parms.mw_filter_maxfreq =
            ask_int(5, row++, "Max freq (Hz) without MW filter ?", {AFTER_PROMPT, 8, 0, 50'000'000});
        parms.dither = ask_int(5, row, "Enable dither ? (0/1)", {AFTER_PROMPT, 1, 0, 1});
    }
    require(replace_file(EXCALIBUR_SERIAL_FILE, serial), ERR_EXCALIBUR_SAVE_SERIAL);
    write_parms_or_give_up(parms);
    select_input(
        {DEV_EXCALIBUR, saturate(parms.rate()), IQ_DATA | DIGITAL_IQ | (type.bits == 32 ? DWORD_INPUT : 0)});
}

} // namespace

void excalibur_setup() {
    run_dialogue(dialogue);
}

int excalibur_show_parms(int& row) {
    ExcaliburParms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    show_parms_line(
        row++, format("rate number        = %i (%s)", parms.rate_no, rate_text(parms.nominal_rate).c_str()));
    show_parms_line(row++, format("clock adjustment   = %i", parms.clock_adjust));
    show_parms_line(row++, format("MW filter maxfreq  = %i", parms.mw_filter_maxfreq));
    show_parms_line(row, format("dither             = %i", parms.dither));
    setup_log("\n");
    return 0;
}

} // namespace nivora
