// The filter and I/Q corrections of the receive mode, from their files dsp_ssb_corr and dsp_ssb_iqcorr or
// carried by the recording being played, installed into the rings of a 96 kHz I/Q input.
//
// The first byte of an input picks the correction and where it comes from (file, recording or network);
// the rest is the block.
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/threads/kill.h"
#include "fuzz/fuzz_support.h"
#include "streams/correction_framing.h"
#include "streams/recording/playback_state.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/setup/rx_sizes.h"

using namespace nivora;

// Runs once, before the first input. The ring sizes and buffers made here serve all later inputs,
// so the parameters have to be set before the sizes are worked out.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_folder();
    screen_width = 1024;
    screen_height = 768;
    ui = {.max_dma_rate = 300, .operator_skil = OPERATOR_NEWCOMER, .min_dma_rate = 30};
    ui.rx_input_mode = IQ_DATA;
    ui.rx_rf_channels = 1;
    ui.rx_ad_channels = 2;
    ui.rx_ad_speed = 96000;
    rx_mode = RX_MODE_SSB;
    wg.avg1num = 1;
    genparm[GP_FIRST_FFT_BANDWIDTH] = 100;
    genparm[GP_FIRST_FFT_WINDOW] = genparm[GP_SECOND_FFT_WINDOW] = 2;
    genparm[GP_FIRST_FFT_STORAGE_TIME] = genparm[GP_SECOND_FFT_STORAGE_TIME] = 1;
    genparm[GP_FIRST_FFT_AMPLITUDE] = 2000;
    genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] = 4;
    genparm[GP_FIRST_MIXER_NO_OF_CHANNELS] = 1;
    genparm[GP_BASEBAND_STORAGE_TIME] = 2;
    // The buffers depend on the sizes, hence the order. A failure ends the run, since the
    // corrections would have no rings to go into.
    if (!set_rx_sizes() || !init_rx_buffers(true))
        std::abort();

    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        std::vector<Complex> response(256, Complex(1, 0));
        std::vector<float> desired(256, 1);
        write_filtercorr_file(response, desired);
        // Read back at once, because the next write goes to the same file name.
        const Bytes full = fuzz::file_bytes(make_filtercorr_filename());
        write_filtercorr_file(std::vector<Complex>(32, Complex(0.5F, 0)));
        const Bytes reduced = fuzz::file_bytes(make_filtercorr_filename());
        const Bytes iq = frame_correction({2, IQ_DATA, 96000, 1, IQCORR_MAGIC}, Bytes(64));
        // These are the source bits of the first byte: 0 for a file, 2 for a recording, 4 for the
        // network. The lowest bit is added for I/Q, which makes nine seeds.
        for (const std::uint8_t source : {0, 2, 4}) {
            seeds.add(source, full);
            seeds.add(source, reduced);
            seeds.add(source | 1, iq);
        }
        remove_file(make_filtercorr_filename());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // A first byte of 3 means I/Q from a recording, and 0 a filter from a file. Bit 4 is tested
    // before the recording bit has any effect, so 6 does the same as 4.
    const bool iq = (data[0] & 1) != 0;
    const bool recorded = (data[0] & 2) != 0;
    const ByteView block(data + 1, size - 1);
    if ((data[0] & 4) != 0) { // as another station sends it
        iq ? install_iq_block(block) : install_filter_block(block);
        return 0;
    }

    // The inputs share one process and these are globals, so an error or a calibration flag left
    // by one input would otherwise affect the next.
    nvrerr_code = 0;
    kill_all_flag = false;
    calib_flags = 0;
    file_input_state = recorded ? FILE_INPUT_READING : FILE_INPUT_NONE;
    Bytes& carried = iq ? playback_iqcorr_block : playback_filtercorr_block;
    // The carried block is filled for a recording and emptied for a file, to agree with the state
    // set above.
    carried = recorded ? Bytes(block.begin(), block.end()) : Bytes{};
    if (!recorded)
        fuzz::as_file(iq ? make_iqcorr_filename() : make_filtercorr_filename(), block.data(), block.size());
    // The reader is the same for both sources; the input state and the carried block set the two
    // cases apart.
    iq ? read_iqcorr_file() : read_filtercorr_file();
    // Leaves no recording behind for the next input, which may go straight to the network branch
    // and skip the resets above.
    carried.clear();
    file_input_state = FILE_INPUT_NONE;
    return 0;
}
