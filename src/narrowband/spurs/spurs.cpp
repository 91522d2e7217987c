/*
 * Connects the spur canceller to the receiver's processing and to the threads that display spurs
 * or choose the search range. `set_up_spurs` decides whether there is a stage at all; without one,
 * removal, search and capture return at once. The canceller is built on first use, and the list of
 * spurs is published again after each removal or capture step. Only `exchange` is guarded by the
 * lock, so calls that use `stage` must not overlap with its set-up or release.
 */
#include "narrowband/spurs/spurs.h"

#include "core/base/saturate.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/wg.h"
#include "core/platform/clock.h"
#include "narrowband/spurs/display_sums.h"
#include "narrowband/spurs/spur_canceller.h"
#include "narrowband/spurs/spur_stage.h"
#include "streams/sound/snd.h"
#include "wideband/rings/afc_source.h"

#include <algorithm>
#include <mutex>

namespace nivora {
namespace {

constexpr int CAPTURE_BY_HAND = 1; // values of GP_ENABLE_AFC_SPUR_DECODE
constexpr int CAPTURE_AUTOMATICALLY = 2;
constexpr int FEWEST_FIT_TRANSFORMS = 4;

struct Stage {
    int spur_avgnum;
    std::optional<SpurCanceller> canceller; ///< made at first use, when the ring exists
    RequestWatch capture_requests{spur_capture_counter};
    RequestWatch clear_requests{spur_clear_counter};
};

std::optional<Stage> stage;

/// What other threads give and take.
struct {
    std::mutex lock;
    int search_first = 0;
    int search_last = 0;
    std::vector<int> centre_bins;
} exchange;

// Needs a stage. The parameters are read once, here, so later changes to them reach the canceller
// only after `set_up_spurs` has run again.
SpurCanceller& canceller() {
    if (!stage->canceller)
        stage->canceller.emplace(
            SpectrumRing::current(),
            SpurCanceller::Setup{
                .spur_avgnum = stage->spur_avgnum,
                .hop_ratio = spur_hop_ratio,
                .window_power = genparm[second_fft_enabled() ? GP_SECOND_FFT_WINDOW : GP_FIRST_FFT_WINDOW],
                .max_spurs = genparm[GP_MAX_NO_OF_SPURS],
                .drops_lost_spurs = genparm[GP_ENABLE_AFC_SPUR_DECODE] == CAPTURE_AUTOMATICALLY});
    return *stage->canceller;
}

void publish(const std::vector<Spur>& spurs) {
    const std::scoped_lock guard(exchange.lock);
    exchange.centre_bins.clear();
    for (const Spur& spur : spurs)
        exchange.centre_bins.push_back(spur.first_bin() + SPUR_BINS / 2);
    no_of_spurs = static_cast<int>(spurs.size());
}

/// A band full of spurs is taken a few at a time, so that the transforms keep coming.
void capture_for_a_while(int newest) {
    // A tenth of the time a transform spans, but at least one sound interrupt: 65536 points at
    // 96000 samples per second give 0.068 s. The clock is read after each capture, so at least one
    // is tried however short the time.
    const double seconds = std::max(0.1 * afc_fft_size / ui.rx_ad_speed, 1.0 / snd[RXAD].interrupt_rate);
    const double deadline = nvr_current_time() + seconds;
    while (canceller().capture_next_spur(newest) && nvr_current_time() < deadline) {
    }
}

void capture_under_mouse(int newest) {
    if (const auto pointed = bins_under_mouse();
        pointed && genparm[GP_ENABLE_AFC_SPUR_DECODE] == CAPTURE_BY_HAND)
        canceller().capture_spur_near(pointed->centre, pointed->reach, newest);
}

} // namespace

void set_up_spurs() {
    release_spurs();
    int& max_spurs = genparm[GP_MAX_NO_OF_SPURS];
    // Written back to the parameter itself. Windows of 7 bins fit 146 times into 1024 points, so a
    // larger request is cut to that.
    max_spurs = std::min(max_spurs, afc_fft_size / SPUR_BINS);
    if (max_spurs <= 0 || genparm[GP_ENABLE_AFC_SPUR_DECODE] == 0)
        return;
    const int spur_avgnum =
        std::max(FEWEST_FIT_TRANSFORMS, saturate(0.1 * genparm[GP_SPUR_TIMECONSTANT] / afc_fft_interval));
    // A fit may use at most a quarter of the ring. A time constant of 10 and an interval of 0.025
    // give 40 transforms, which need 160 blocks; with fewer, the result code is set and no stage
    // is made.
    if (spur_avgnum > afc_fft_blocks / 4)
        mode_result = RESULT_SPUR_STORAGE_SHORT;
    else
        stage.emplace(spur_avgnum);
}

void release_spurs() {
    stage.reset();
    // Empties the list and the count, so that the displays do not go on showing spurs that are
    // gone.
    publish({});
}

void remove_spurs(int block) {
    if (!stage || canceller().spurs().empty())
        return;
    canceller().remove_spurs(block, transforms_in_use(block), [block](int first_bin, int transforms) {
        rebuild_display_sums(block, first_bin, transforms);
    });
    publish(canceller().spurs());
}

void add_to_spur_search(int block) {
    if (!stage)
        return;
    SpurSearch& search = canceller().search();
    {
        // Held only while the range is handed over, so that other threads do not wait for the
        // search.
        const std::scoped_lock guard(exchange.lock);
        search.set_range(exchange.search_first, exchange.search_last);
    }
    search.add(block);
}

void spur_capture_step(int next_block, int stored) {
    if (!stage)
        return;
    // Taken before the test below, so that a request made while too few transforms are stored is
    // used up and does not fire later.
    const bool capture_requested = stage->capture_requests.take();
    if (stored >= stage->spur_avgnum) {
        if (genparm[GP_ENABLE_AFC_SPUR_DECODE] == CAPTURE_AUTOMATICALLY && wg.spur_inhibit == 0)
            capture_for_a_while(next_block - 1);
        if (capture_requested)
            capture_under_mouse(next_block - 1);
    }
    // Comes after the captures, so a spur caught in this same step is forgotten too.
    if (stage->clear_requests.take())
        canceller().clear();
    publish(canceller().spurs());
}

std::vector<int> spur_centre_bins() {
    const std::scoped_lock guard(exchange.lock);
    return exchange.centre_bins;
}

void set_spur_search_range(int first_bin, int last_bin) {
    const std::scoped_lock guard(exchange.lock);
    exchange.search_first = first_bin;
    exchange.search_last = last_bin;
}

} // namespace nivora
