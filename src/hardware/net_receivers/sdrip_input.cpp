/*
 * Turns the saved settings of an SDR-IP or CloudIQ into the plan that the input thread runs. Both
 * receivers share plan_for and differ only in the SdripModel given to it. The table from
 * SdripParms::lines ties the names in the file to the fields, and also serves the setup and
 * display code.
 */
#include "hardware/net_receivers/sdrip.h"

#include "hardware/net_receivers/sdrip_parms.h"

namespace nivora {
namespace {

constexpr int ERR_SDRIP_SOCKET_OPTION = 1392;

NetReceiverPlan plan_for(const SdripModel& model) {
    constexpr int FILTER_AUTOMATIC = 0, FILTER_BYPASSED = 11;
    const SdripParms parms = read_parms(ERR_NET_RECEIVER_PARAMETERS, SdripParms(model));
    require(parms.is_consistent(), ERR_NET_RECEIVER_PARAMETERS);

    // The order of the units is that of the file, and the second is there only if its port is set.
    std::vector units{parms.first.endpoint()};
    if (parms.is_pair())
        units.push_back(parms.second.endpoint());
    // The A/D item packs three switches into one value: dither counts 1, high_ad_gain 2 and
    // converter_input 4, so dither with the converter input gives 5. The rate item takes whole Hz,
    // so 8000000 / 6 is sent as 1333333, while nominal_rate keeps the fraction.
    return {
        .units = units,
        .format = {.bits24 = parms.bits == 24, .small = parms.small_datagrams != 0},
        .nominal_rate = parms.nominal_rate(),
        .clock_adjust = parms.clock_adjust,
        .setup_items =
            {
                sample_rate_item(model.base_rate / parms.dividend),
                set_item(ITEM_RF_FILTER, 0, parms.bypass_rf_filter ? FILTER_BYPASSED : FILTER_AUTOMATIC),
                set_item(ITEM_AD_MODES, parms.dither | parms.high_ad_gain << 1 | parms.converter_input << 2,
                         1),
                set_item(ITEM_UDP_PACKET_SIZE, parms.small_datagrams),
            },
        .highest_hz = model.highest_hz,
        .gain_byte = [](int gain_db) { return gain_db; },
        .gain_command = model.gain_command,
        .frequency_command = model.frequency_command,
        .format_error = model.format_error,
        .option_error = ERR_SDRIP_SOCKET_OPTION,
    };
}

} // namespace

Lines SdripParms::lines() {
    Lines lines;
    if (model->can_pair) {
        add_octet_lines(lines, first, {"IP1_1", "IP1_2", "IP1_3", "IP1_4"});
        add_octet_lines(lines, second, {"IP2_1", "IP2_2", "IP2_3", "IP2_4"});
        lines.push_back({"Port1", &first.port, PORT_LIMITS});
        // The lower limit is -1 so that a file can say there is no second unit.
        lines.push_back({"Port2", &second.port, {.min = NO_SECOND_UNIT, .max = PORT_LIMITS.max}});
    } else {
        add_octet_lines(lines, first, {"IP1", "IP2", "IP3", "IP4"});
        lines.push_back({"Port", &first.port, PORT_LIMITS});
    }
    // The dividend is held here to the 16-bit minimum only; is_consistent applies the stricter one
    // for 24 bits.
    const Lines settings{
        {"Rate dividend",
         &dividend,
         {.min = double(model->lowest_dividend_16), .max = double(model->highest_dividend)}},
        {"Format", &bits, {.min = 16, .max = 24}},
        {"UDP size", &small_datagrams, ZERO_OR_ONE},
        {"Dither", &dither, ZERO_OR_ONE},
        {"ADgain", &high_ad_gain, ZERO_OR_ONE},
        {"RF filter", &bypass_rf_filter, ZERO_OR_ONE},
        {"Connect", &converter_input, ZERO_OR_ONE},
        {"Clock adjust", &clock_adjust, CLOCK_ADJUST_LIMITS},
        {"Check", &check, {.exactly = model->check}},
    };
    lines.insert(lines.end(), settings.begin(), settings.end());
    return lines;
}

void sdrip_input() {
    run_net_receiver(SDRIP.slot, [] { return plan_for(SDRIP); });
}

void cloudiq_input() {
    run_net_receiver(CLOUDIQ.slot, [] { return plan_for(CLOUDIQ); });
}

} // namespace nivora
