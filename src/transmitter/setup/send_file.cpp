/*
 * Asks for a .wav file and transmits it until a key is pressed. TxSoundFile::open either accepts
 * the file or returns the fault in its header, and send checks format and length before it opens
 * the output. send_until_key then moves block after block from the file to the output, held back
 * by the length of the queue.
 */
#include "core/base/format.h"
#include "core/base/ring.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/sound/tx_streams.h"
#include "transmitter/output/tx_output.h"
#include "transmitter/setup/tx_screens.h"
#include "transmitter/sound_file.h"
#include "transmitter/transmitter.h"

namespace nivora {
namespace {

/// How far the sending keeps ahead of the converter.
constexpr double QUEUE_SECONDS = 0.2;

void tell(int row, const std::string& text, int key_row) {
    text_at_cell(5, row, text);
    text_at_cell(5, key_row, PRESS_ANY_KEY);
    await_key();
}

void report(const TxSoundFile::HeaderFault& fault) {
    int row = 10;
    if (fault.explanation)
        text_at_cell(5, row++, fault.explanation);
    tell(row, format("Error in .wav file header [%d]", fault.number), row + 2);
}

/// About a millisecond.
int block_frames() {
    // At 48000 Hz, 49 is rounded up to 64 frames, or 1.33 ms. The pilot in send_until_key needs
    // the length to be even.
    return round_up_to_power_of_2(ui.tx_da_speed / 1000 + 1);
}

/// At the file's own level and with the pilot, but without the PTT.
void send_until_key(TxSoundFile& file) {
    std::vector<Complex> block(block_frames());
    MemoryBlock memory("txmem");
    TxOutput output(memory, block_frames());
    if (!memory.memalloc())
        nvrerr(ERR_NO_MEMORY_FOR_TX);
    else
        output.start(0);

    const Complex pilot(tx_pilot_ampl(), -tx_pilot_ampl());
    while (!kill_all_flag && poll_key() == KEY_NONE) {
        // Without this wait the file would be queued as fast as it can be read. At 48000 Hz, 0.2 s
        // are 9600 frames, or 150 blocks of 64.
        if (output.queued_seconds() > QUEUE_SECONDS) {
            nvr_sleep(5000);
            continue;
        }
        file.read(block);
        // The sign changes with every sample, which makes a tone at half the sampling speed. The
        // index restarts in each block, so the alternation runs on unbroken only because the
        // length is even.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] += i % 2 == 0 ? pilot : -pilot;
        output.send(block, false);
    }
    close_transmitter();
    memory.chk_free();
}

void send(TxSoundFile& file) {
    const int fewest_blocks = file.sample_bytes() == 2 ? 6 : 5;
    nvr_clear_screen();
    if (!file.supported())
        return tell(5, "This .wav file format is not yet supported for TX output.", 7);
    // With blocks of 64 frames, two-byte samples need at least 384 frames and others 320.
    if (file.frames() < fewest_blocks * block_frames())
        return tell(5, "Short read. File empty???", 9);
    if (!open_tx_output(block_frames(), ERR_TX_OUTPUT_NOT_OPENED))
        return close_transmitter();
    text_at_cell(5, 5, "Sending the file. Press any key to stop.");
    nvr_refresh_screen();
    send_until_key(file);
    text_at_cell(1, 20, "OKOKOKOK");
    await_key();
}

} // namespace

void tx_send_file() {
    nvr_clear_screen();
    text_at_cell(5, 5, "Specify file name of file to transmit");
    text_at_cell(5, 7, "->");
    const std::string name = enter_file_name(8, 7);
    if (name.empty())
        return;
    File file = File::open(name);
    if (!file)
        return tell(10, format("Could not open %s", name.c_str()), 11);
    // The file is moved into the sound file, so `file` must not be used after this.
    auto opened = TxSoundFile::open(std::move(file), ui.tx_da_channels, ui.tx_da_speed);
    if (auto* sound = std::get_if<TxSoundFile>(&opened))
        send(*sound);
    else
        report(std::get<TxSoundFile::HeaderFault>(opened));
}

} // namespace nivora
