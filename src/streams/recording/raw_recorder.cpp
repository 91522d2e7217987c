/*
 * Stores input blocks in a raw file from a thread of its own. Starting ends an earlier recording,
 * creates the file with its header and then hands file and reader to the thread. The thread sleeps
 * until woken, writes the blocks that wait in the ring and repeats this until it is stopped or a
 * write fails. It closes the file itself, so the result of the close is reported from there.
 */
#include "streams/recording/raw_recorder.h"

#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "streams/block_reader.h"
#include "streams/recording/new_recording.h"
#include "streams/recording/raw_format.h"
#include "streams/sample_packing.h"

namespace nivora {
namespace {

constexpr int NOTICE_ROWS = 5;

// Both belong to the writer thread while it runs.
File raw_record_file;
BlockReader input;

// Blocks of 32-bit input are packed to 18 bits per sample first; others are stored as they are.
bool write_block(ByteView block, Bytes& packed) {
    if ((ui.rx_input_mode & DWORD_INPUT) == 0)
        return raw_record_file.write(block);
    pack18(block, packed);
    return raw_record_file.write(packed);
}

/// At most one round of the ring, so that a disk that cannot keep up does not hold off a stop.
bool write_waiting_blocks(Bytes& packed) {
    for (int left = timf1.size() / snd[RXAD].block_bytes; left > 0; --left) {
        if (input.overtaken()) {
            wg_message("RAW RECORDING: disk too slow, samples lost", NOTICE_ROWS);
            // A fresh reader drops the lost stretch, and the recording goes on with a gap.
            input = {};
        }
        if (!input.has_block())
            break;
        if (!write_block(input.take_block(), packed))
            return false;
    }
    return true;
}

} // namespace

int start_raw_recording(const std::string& path, const RecordingHeader& header, Existing existing) {
    raw_record_stop();
    int error = 0;
    File file = begin_recording(path, raw_header_bytes(header), existing, error);
    if (!file)
        return error;
    raw_record_file = std::move(file);
    input = {};
    // The event must exist before the thread waits on it. The flag is set before the start because
    // the thread clears it at its end; set afterwards, it could stay true with no writer running.
    nvr_create_event(EV_WRAW_WAKE);
    raw_record_flag = true;
    nvr_start_thread(THREAD_WRAW);
    return 0;
}

void raw_record_stop() {
    if (thread_started(THREAD_WRAW))
        stop_thread(THREAD_WRAW);
}

void raw_record_thread() {
    Bytes packed(coded_bytes(SampleCoding::PACKED_18, snd[RXAD].block_bytes));
    bool stored = true;
    for (bool running = true; running && stored;) {
        running = await_wake(THREAD_WRAW);
        // Runs once more after the stop has been seen, so blocks still waiting are written.
        stored = write_waiting_blocks(packed);
    }
    raw_record_flag = false;
    // The close stands first in the condition so that it also happens after a failed write.
    if (!raw_record_file.close() || !stored)
        wg_message("RAW RECORDING STOPPED: write failed. Disk full?", NOTICE_ROWS);
}

} // namespace nivora
