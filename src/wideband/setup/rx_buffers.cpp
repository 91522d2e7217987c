#include "wideband/setup/rx_buffers.h"

#include "core/memory/memory_block.h"
#include "core/memory/shortage.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/screen/keyboard.h"
#include "core/screen/redraw.h"
#include "core/threads/kill.h"
#include "dsp/windows.h"
#include "streams/input_block.h"
#include "streams/recording/playback_state.h"
#include "streams/timf1.h"
#include "wideband/amplitude_margins.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/freq_scale.h"
#include "wideband/listening.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_run.h"
#include "wideband/setup/sizing_steps.h"
#include "wideband/spur_hooks.h"
#include "wideband/threads/stages.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <new>
#include <vector>

namespace nivora {
namespace {

// The calls of memcheck, as its report numbers them.
constexpr int CHECK_AFTER_BUILD = 1;
constexpr int CHECK_BEFORE_FREE = 99;

MemoryBlock block("fft1,fft2");
std::vector<RxStage> stages;

bool one_rf_channel() {
    return ui.rx_rf_channels == 1;
}

/// Transforms from another station come as they come, and nobody can hold them back. Else the
/// post-processing holds the first FFT, and the stage behind it does with the second FFT, which goes in step
/// with the first, and in a run from a recording, whose every transform is heard.
void set_fft1_roles() {
    const bool from_network = net_receives(NET_RECEIVE_FFT1);
    fft1.reader(FFT1_READ).follow(
        fft1.reader(FFT1_POST)); // it reads only corrected transforms, and sleeps until there are more
    fft1.reader(FFT1_POST).set_role(from_network ? ReaderRole::PEEKS : ReaderRole::HOLDS);
    const bool held = !from_network && (second_fft_enabled() || input_is_file());
    fft1.reader(FFT1_READ).set_role(held ? ReaderRole::HOLDS : ReaderRole::PEEKS);
    // Held, it is woken when the thread that finishes the transforms is about to wait, for all that it has
    // finished by then: on a single processor each wake is a switch of threads, and the writer, which the
    // stage holds back, waits for it within a ring at most. Peeking, at live input, it is woken at once.
    fft1.reader(FFT1_READ).wake_in_batches(held ? fft1_cycled_blocks : 1);
}

// The first argument of add_memalloc is the number under which a damaged array is reported.

void reserve_first_fft() {
    const int values = fft1_size * ui.rx_rf_channels;
    timf1.reserve(block, 2, timf1.size());
    timf1_set_roles(input_is_file());
    block.add_memalloc(7, fft1_filtercorr, values);
    fft1.reserve_channel(block, 8, &Fft1Channels::fft1_float, std::int64_t{fft1_blocks} * fft1_block);
    fft1.reserve_channel(block, 26, &Fft1Channels::fft1_block_edge, fft1_blocks);
    fft1.reserve_channel(block, 27, &Fft1Channels::fft1_ready_bins, fft1_blocks);
    set_fft1_roles();
    block.add_memalloc(16, fft1_desired, fft1_size);
    block.add_memalloc(23, fft1_strong_mask, 2 * fft1_size);
    if (iq_input())
        block.add_memalloc(14, fft1_iqcorr, values);
    if (fft1_afc_mode && one_rf_channel())
        fft1.reserve_channel(block, 1011, &Fft1Channels::fft1_power, fft1_blocks * fft1_size);
    else if (fft1_afc_mode)
        fft1.reserve_channel(block, 2011, &Fft1Channels::fft1_xypower, fft1_blocks * fft1_size);
}

void reserve_power_sums() {
    block.add_memalloc(9, wg_power_sum, fft1_size);
    block.add_memalloc(10, fft1_sums.fft1_sumsq, fft1_sumsq_size);
    block.add_memalloc(13, fft1_sums.fft1_avg_power, fft1_size);
    block.add_memalloc(19, fft1_sums.fft1_avg_sum, fft1_size);
    block.add_memalloc(17, wg_waterfall_bin_scale, fft1_size);
    if (correlation_on) {
        block.add_memalloc(8101, fft1_sums.fft1_xsum, fft1_sumsq_size);
        block.add_memalloc(8102, fft1_sums.fft1_xavg, fft1_size);
        block.add_memalloc(8103, fft1_sums.fft1_xavg_sum, fft1_size);
        block.add_memalloc(8104, fft1_sums.fft1_xlong, fft1_size);
    }
}

void reserve_second_fft() {
    block.add_memalloc(640, timf2_power, std::int64_t{timf2_blockpower_size} * ui.rx_rf_channels);
    if (fft1_back_float) {
        timf2.reserve_channel(block, 32, &Timf2Channels::timf2_float, timf2.size());
        timf2.reserve_channel(block, 33, &Timf2Channels::timf2_pwr_float, timf2_points);
    } else {
        timf2.reserve_channel(block, 32, &Timf2Channels::timf2_short, timf2.size());
        timf2.reserve_channel(block, 33, &Timf2Channels::timf2_pwr_int, timf2_points);
    }
    timf2.reader(TIMF2_FFT2).set_role(ReaderRole::HOLDS);
    timf2.reader(TIMF2_NETWORK).set_role(net_sends(NET_SEND_TIMF2) ? ReaderRole::PEEKS : ReaderRole::OFF);
    fft2.reader(FFT2_NETWORK).set_role(net_sends(NET_SEND_FFT2) ? ReaderRole::PEEKS : ReaderRole::OFF);
    if (fft2_mmx)
        fft2.reserve_channel(block, 3038, &Fft2Channels::fft2_short, fft2_ring_floats);
    else
        fft2.reserve_channel(block, 1036, &Fft2Channels::fft2_float, fft2_ring_floats);
    if (one_rf_channel()) {
        fft2.reserve_channel(block, 1039, &Fft2Channels::fft2_power, fft2.size() * fft2_size);
        fft2.reserve_channel(block, 1040, &Fft2Channels::fft2_power_sum, fft2_size);
    } else {
        fft2.reserve_channel(block, 2039, &Fft2Channels::fft2_xypower, fft2.size() * fft2_size);
        fft2.reserve_channel(block, 2040, &Fft2Channels::fft2_xypower_sum, fft2_size);
    }
}

bool allocate() {
    reserve_first_fft();
    reserve_power_sums();
    if (second_fft_enabled())
        reserve_second_fft();
    follow_playback_speed(); // the stages' pace, with or without the second FFT
    timf3.reserve(block, 20, timf3_size, 1, std::max(genparm[GP_FIRST_MIXER_NO_OF_CHANNELS], 1));
    timf3.reader(TIMF3_FFT3).set_role(ReaderRole::HOLDS);
    timf3.reader(TIMF3_MIX2).set_role(input_is_file() ? ReaderRole::HOLDS : ReaderRole::PEEKS);
    timf3.reader(TIMF3_OSCILLOSCOPE).set_role(ReaderRole::PEEKS);
    for (const RxStage& stage : stages)
        if (stage.reserve)
            stage.reserve(block);

    memory_fft1_fft2 = block.memalloc();
    if (memory_fft1_fft2 == 0)
        mode_result = RESULT_OUT_OF_MEMORY;
    return memory_fft1_fft2 != 0;
}

/// The spur removal reports through mode_result, which may hold an earlier result that must survive.
bool set_up_spur_removal() {
    const ModeResult earlier = mode_result.exchange(RESULT_NONE);
    spur_hooks.set_up();
    return mode_result.replace(RESULT_NONE, earlier);
}

void rewind_rings() {
    RingWaitPoint::rewind_group(RingGroup::WIDEBAND);
    timf1_rewind(); // with the devices' arrivals, which start where the input thread stands
    redraw_request.fill(0);
}

void load_corrections() {
    calib_flags = 0;
    fft1_direction = 1;
    installed_filtercorr_file.clear();
    installed_iqcorr_file.clear();
    if (net_receives(NET_RECEIVE_FFT1)) // they come from the sender
        return;
    read_filtercorr_file();
    if (!kill_all_flag)
        read_iqcorr_file();
}

void start_stages() {
    init_first_fft();
    open_fft1_passband();
    // Transforms from another station have no bins left out, and nothing narrows a block until its
    // post-processing.
    std::ranges::fill(fft1.fft1_block_edge, 0);
    std::ranges::fill(fft1.fft1_ready_bins, Fft1Bins{0, fft1_size - 1});

    // A power of zero would mislead the blanker's noise floor and the displays' logarithms.
    std::ranges::fill(timf2.timf2_pwr_float, 0.5F);
    std::ranges::fill(timf2.timf2_pwr_int, 4);

    reset_listening_rows();
    reset_input_block_state();
    clear_amplitude_margins();
    for (const RxStage& stage : stages)
        if (stage.start)
            stage.start();
}

bool build_chain() {
    make_rx_run(); // what the stages count for themselves starts from zero
    rewind_rings();
    load_corrections();
    if (kill_all_flag)
        return false;
    start_stages();
    block.memcheck(CHECK_AFTER_BUILD);
    mode_run_active = true;
    return !kill_all_flag;
}

} // namespace

void add_rx_stage(const RxStage& stage) {
    stages.push_back(stage);
}

bool init_rx_buffers(bool build) {
    try {
        if (allocate()) {
            if (set_up_spur_removal() && (!build || build_chain()))
                return true;
        }
    } catch (const std::bad_alloc&) {
        note_shortage(0);
        mode_result = RESULT_OUT_OF_MEMORY;
    }
    free_rx_buffers();
    return false;
}

void free_rx_buffers() {
    mode_run_active = false;
    drop_rx_run(); // its threads have stopped; a display that looks at it is waited for
    if (block.allocated() && !kill_all_flag)
        block.memcheck(CHECK_BEFORE_FREE);
    for (const RxStage& stage : stages)
        if (stage.release)
            stage.release();
    spur_hooks.release();
    free_first_fft();
    block.chk_free();

    const auto held = wg_waterfall_memory.lock();
    wg_waterfall_memory.resize(0, 1);
}

MemoryBlock& rx_buffer_block() {
    return block;
}

} // namespace nivora
