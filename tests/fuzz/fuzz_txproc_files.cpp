// The transmitter's processor files, par_cwproc<nn> and par_ssbproc<nn>, as a mode run loads them. The first
// byte of an input picks the mode, and with it the kind of file; the rest is its text.
#include "core/params/ui.h"
#include "fuzz/fuzz_support.h"
#include "transmitter/txproc_file.h"

#include <array>
#include <cstring>

using namespace nivora;

namespace {

constexpr std::array MODES{RX_MODE_WCW, RX_MODE_CW, RX_MODE_HSMS, RX_MODE_QRSS, RX_MODE_RADAR, RX_MODE_SSB};

void pick_mode(std::uint8_t pick) {
    rx_mode = MODES[pick % MODES.size()];
    cwproc_defaults();
    ssbproc_defaults();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_folder();
    // a set-up with both TX streams, without which the files are not read
    ui.tx_ad_device_no = 0;
    ui.tx_da_device_no = 0;
    ui.tx_da_channels = 2;
    ui.tx_da_bytes = 2;
    ui.tx_ad_bytes = 2;

    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        for (std::uint8_t mode : {0, 4, 5}) {
            pick_mode(mode);
            save_txproc_par(false);
            seeds.add(mode, fuzz::file_bytes(txproc_filename()));
            remove_file(txproc_filename());
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    pick_mode(data[0]);
    fuzz::as_file(txproc_filename(), data + 1, size - 1);
    if (read_txproc_par() && txproc_kind() == TXPROC_SSB) {
        const SsbParameters read = ssbproc;
        clamp_ssbproc();
        if (std::memcmp(&read, &ssbproc, sizeof read) != 0)
            std::abort(); // a file that was taken holds only values within their limits
    }
    return 0;
}
