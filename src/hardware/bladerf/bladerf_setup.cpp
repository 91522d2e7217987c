/*
 * Asks the operator for the bladeRF settings, tries them on the opened device and saves them for
 * the input thread. The questions build on each other: the device must be open before its versions
 * can be read, and the choice of connection decides whether filter, gain mode and expansion board
 * are asked for at all. Answers gather in one parameter block, which is written only at the end,
 * and a running row number places each question below the last. A separate function reads the
 * saved block back and displays it.
 */
#include "hardware/bladerf/bladerf.h"

#include "hardware/bladerf/bladerf_device.h"
#include "hardware/receivers/dialogue.h"

namespace nivora {
namespace {

constexpr int ERR_BLADERF_OPEN = 1370;
constexpr int ERR_BLADERF_FPGA_SIZE = 1371;
constexpr int ERR_BLADERF_FIRMWARE_VERSION = 1372;
constexpr int ERR_BLADERF_FPGA_STATE = 1373;
constexpr int ERR_BLADERF_FPGA_40_EMPTY = 1374;
constexpr int ERR_BLADERF_FPGA_VERSION = 1375;
constexpr int ERR_BLADERF_TRY_SAMPLING = 1382;
constexpr int ERR_BLADERF_TRY_RATE = 1384;
constexpr int ERR_BLADERF_FPGA_115_EMPTY = 1387;
constexpr int ERR_BLADERF_FPGA_OTHER_EMPTY = 1388;
constexpr int ERR_BLADERF_SAVE = 381268;

using Version = struct bladerf_version;

std::string version_text(const Version& version) {
    return format("%d.%d.%d (%s)", version.major, version.minor, version.patch,
                  device_text(version.describe, 80).c_str());
}

const char* backend_name(bladerf_backend backend) {
    return backend == BLADERF_BACKEND_LINUX    ? "Linux kernel driver"
           : backend == BLADERF_BACKEND_LIBUSB ? "libusb"
                                               : "Unknown";
}

// What depends on the FPGA's size: the name to show and the error to raise when no image is
// loaded. A size not listed below still gets a usable entry.
struct Fpga {
    const char* name;
    int error_if_empty;
};

Fpga fpga_of(bladerf_fpga_size size) {
    switch (size) {
    case BLADERF_FPGA_40KLE: return {"40k LE", ERR_BLADERF_FPGA_40_EMPTY};
    case BLADERF_FPGA_115KLE: return {"115 kLE", ERR_BLADERF_FPGA_115_EMPTY};
    default: return {"Unknown", ERR_BLADERF_FPGA_OTHER_EMPTY};
    }
}

class BladerfDialogue {
public:
    // The order is binding. uses_tuner() gives the right answer only after ask_connection, and the
    // rate must be known before the filter is judged against it.
    void run() {
        open_chosen_device();
        show_versions();
        ask_connection();
        ask_rate_and_filter();
        if (parms_.uses_tuner())
            parms_.gain_mode = ask_gain_mode(row_);
        // Starts a fresh screen when more than three quarters are used, so that the remaining
        // questions have room. With a last row of 40 this happens from row 31 on.
        if (row_ > 3 * screen_last_row / 4) {
            nvr_clear_screen();
            row_ = 2;
        }
        parms_.freq_adjust = ask_freq_adjust(row_);
        if (parms_.uses_tuner())
            ask_expansion(row_ + 2);

        // Saved before the input is selected, and only after every question has been answered.
        write_parms(parms_, ERR_BLADERF_SAVE);
        // From the J61 header, I and Q are two real channels.
        select_input({DEV_BLADERF, parms_.ring_rate(), parms_.uses_tuner() ? IQ_DATA : 0,
                      parms_.uses_tuner() ? 1 : 2});
    }

private:
    bladerf* device() const { return device_.get(); }

    void open_chosen_device() {
        std::vector<bladerf_devinfo> devices;
        const int count = library_.list_devices(devices);
        // An empty list and the library's "no device" code mean the same to the operator; other
        // negative codes are real failures and are shown in the library's words.
        if (count == 0 || count == BLADERF_ERR_NODEV)
            give_up("No bladeRF devices found.");
        if (count < 0)
            give_up(format("Failed to probe for devices: %s", library_.bladerf_strerror(count)));

        std::vector<std::string> lines;
        // The number in front of each line is the count of lines so far, so it equals the entry's
        // index in `devices`: the first line gets 0.
        for (const bladerf_devinfo& info : devices)
            lines.push_back(format("%zu BladeRF:%s Ser:%s Bus/Addr: %d/%d ", lines.size(),
                                   backend_name(info.backend), serial_of(info).c_str(), info.usb_bus,
                                   info.usb_addr));
        // The lines are in the order of `devices`, so the choice can be used directly as an index.
        const bladerf_devinfo& chosen = devices[choose_device(lines, "Device autoselected", row_)];
        // The serial number is what the input thread looks for later, packed in the same way. Bus
        // and address are only shown, as they can change when the device is plugged in again.
        parms_.serial = pack_serial<8>(serial_of(chosen));
        device_ = library_.open(chosen);
        require(device_ != nullptr, ERR_BLADERF_OPEN);
    }

    void show_versions() {
        // The size is read first, because it selects the error for an FPGA that is not loaded: a
        // 40 kLE device without an image gives 1374, a 115 kLE one 1387.
        bladerf_fpga_size size{};
        require(library_.bladerf_get_fpga_size(device(), &size) >= 0, ERR_BLADERF_FPGA_SIZE);
        const int configured = library_.bladerf_is_fpga_configured(device());
        require(configured >= 0, ERR_BLADERF_FPGA_STATE);
        require(configured > 0, fpga_of(size).error_if_empty);

        Version fpga{}, firmware{}, library{};
        require(library_.bladerf_fpga_version(device(), &fpga) >= 0, ERR_BLADERF_FPGA_VERSION);
        require(library_.bladerf_fw_version(device(), &firmware) >= 0, ERR_BLADERF_FIRMWARE_VERSION);
        library_.bladerf_version(&library);
        row_ = 1 + say_lines(3, row_,
                             {format("FPGA size: %s   FPGA version %s,", fpga_of(size).name,
                                     version_text(fpga).c_str()),
                              "FX3 firmware version " + version_text(firmware) + ",",
                              "libbladerf version " + version_text(library)});
    }

    void ask_connection() {
        // J61 feeds the converter directly, past the tuner, which the library calls external
        // sampling. It is set on the device at once, so a refusal shows up here and not when
        // reception starts.
        const bladerf_sampling sampling = ask_yes_no(3, row_, "Input via J61 (Y/N)")
                                              ? BLADERF_SAMPLING_EXTERNAL
                                              : BLADERF_SAMPLING_INTERNAL;
        require(library_.bladerf_set_sampling(device(), sampling) >= 0, ERR_BLADERF_TRY_SAMPLING);
        parms_.sampling = sampling;
        row_ += 2;
    }

    void ask_rate_and_filter() {
        // Each new round goes back to the row where the first began, after the old questions have
        // been wiped. Without the tuner there is no filter to ask about, and one round is enough.
        for (const int first_row = row_;; row_ = first_row) {
            ask_rate();
            if (!parms_.uses_tuner() || ask_filter())
                return;
            clear_rows(first_row, screen_last_row);
        }
    }

    void ask_rate() {
        constexpr int LOWEST = 80'000, HIGHEST = 40'000'000;
        const int wanted =
            ask_int(3, row_, format("Set RX sampling speed in Hz %d to %d =>", LOWEST, HIGHEST),
                    {AFTER_PROMPT, 8, LOWEST, HIGHEST});
        bladerf_sample_rate actual = 0;
        require(library_.bladerf_set_sample_rate(device(), BLADERF_RECEIVER, wanted, &actual) >= 0,
                ERR_BLADERF_TRY_RATE);
        // What is kept is the rate the device reports, not the one typed in, since the input
        // thread insists on getting exactly the saved rate.
        parms_.sampling_speed = saturate(actual);
        text_at_cell(3, row_ + 1, format("Actual RX sampling rate=%d", parms_.sampling_speed));
        parms_.resampling_factor = ask_int(3, row_ + 3, "Enter resampling factor in powers of two (0-2) =>",
                                           {AFTER_PROMPT, 1, 0, 2});
        // Each step of the factor halves the rate: 8,000,000 Hz with factor 2 leaves 8,000,000 >>
        // 2 = 2,000,000.
        text_at_cell(3, row_ + 5,
                     format("FFT bandwidth in Nivora %d", parms_.sampling_speed >> parms_.resampling_factor));
        // The last text was five rows down, so this leaves one row blank.
        row_ += 7;
    }

    /// False when the user wants another rate.
    bool ask_filter() {
        // Cleared on every round, so that a bandwidth from a rejected round does not survive a
        // later "no". 0 is saved as "filter bypassed".
        parms_.bandwidth = 0;
        bool content = true;
        if (ask_yes_no(3, row_++, "Enable filter ? (Y/N) =>")) {
            const int khz = ask_int(3, row_++, "Set filter bandwidth in kHz (1500 to 14000) =>",
                                    {AFTER_PROMPT, 6, 1500, 14000});
            // The device has a limited set of bandwidths and reports the one it took, in Hz. That
            // value is saved and shown, so the operator judges the real combination.
            bladerf_bandwidth actual = 0;
            library_.bladerf_set_bandwidth(device(), BLADERF_RECEIVER, 1000 * khz, &actual);
            parms_.bandwidth = saturate(actual);
            text_at_cell(3, row_++, format("Actual bandwidth=%d", parms_.bandwidth / 1000));
            content = ask_yes_no(3, row_++, "Is this combination of rate and bandwidth OK? (Y/N) =>");
        }
        ++row_;
        return content;
    }

    void ask_expansion(int row) {
        // If the library lacks the functions, the setting keeps its default, and the key press
        // gives the operator time to read why.
        if (library_.knows_xb200()) {
            parms_.use_expansion = ask_yes_no(3, row, "Use XB-200 expansion board (Y/N)");
        } else {
            text_at_cell(3, row, "The bladeRF library does not support XB-200. (Too old.)");
            text_at_cell(8, row + 2, PRESS_ANY_KEY);
            ask_key();
        }
    }

    // Must stay ahead of device_, whose initialiser calls it and whose handle has to be released
    // while the library is still there.
    const Loaded<Libbladerf> library_;
    Libbladerf::Handle device_ = library_.no_device();
    BladerfParms parms_;
    // The screen row for the next question, moved on by each step.
    int row_ = 0;
};

} // namespace

void bladerf_setup() {
    // The dialogue is a temporary inside the function handed over, so the device is closed again
    // as soon as run() ends, whether normally or by an exception.
    run_dialogue([] { BladerfDialogue().run(); });
}

// Returns 0, or the error from reading the file, in which case nothing is shown and `row` is
// unchanged. Otherwise `row` ends just below the last line written.
int bladerf_show_parms(int& row) {
    constexpr std::array CONNECTIONS{"Unknown", "SMA and tuner", "J61"};
    BladerfParms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    show_parms_line(row++, format("Sampling rate=%i Hz, Resampling=%d, FFT bandwidth=%.3f kHz  ",
                                  parms.sampling_speed, parms.resampling_factor,
                                  (parms.sampling_speed >> parms.resampling_factor) * 0.001));
    // The adjustment is kept in units of 10 ppb, so 12.5 is shown as 125 ppb.
    show_parms_line(row++, format("Xtal adjust = %.0f ppb", parms.freq_adjust * 10.0));
    // The names stand in the order of the library's sampling values: 0 unknown, 1 internal, 2
    // external.
    const std::string connection = format("Connection via %s", CONNECTIONS[parms.sampling]);
    if (!parms.uses_tuner()) {
        show_parms_line(row++, connection);
        return 0;
    }
    show_parms_line(row++, connection + (parms.bandwidth == 0 ? ", Low pass filter bypassed."
                                                              : format(", Low pass filter bandwidth %d kHz.",
                                                                       parms.bandwidth / 1000)));
    show_parms_line(row++, format("Gain mode = %s", parms.gain_mode ? "sensitivity" : "linearity"));
    if (parms.use_expansion)
        show_parms_line(row++, "XB-200 expansion board used.");
    return 0;
}

} // namespace nivora
