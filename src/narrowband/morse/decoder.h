#pragma once

#include "narrowband/morse/dash_finder.h"
#include "narrowband/morse/keying_speed.h"
#include "narrowband/morse/run_record.h"
#include "narrowband/morse/waveforms.h"

namespace nivora {

/// The decoder tracks the keying speed until it holds, then learns the waveform from the keying so far and
/// lists its elements. That is done once: after FINISHED only the run record is kept current, until the
/// next baseband restart.
enum class CwState {
    TRACKING = 0,   ///< keeps the speed estimate and the run record current, and waits for a steady speed
    FIRST_LOOK = 1, ///< looks for enough clear dashes to learn the waveform from
    FAILED = 4,
    REGION = 5, ///< fills the gaps between the dashes
    EXTEND = 6,
    CHARACTERS = 10,
    CHARACTERS_MADE = 11,
    CHECKED = 20,
    RUNS_ONLY = 21,
    FINISHING = 99,
    FINISHED = 100,
};

/// What the analysis has to show; by default nothing is shown.
class CwDisplay {
public:
    virtual ~CwDisplay() = default;
    virtual void element_count(int /*count*/, bool /*first_look*/) {}
    virtual void chirp(float /*angle*/) {}
    virtual void waveform_learnt() {}
    virtual void correlated(SamplePos, Complex /*weight*/, Complex /*sample*/) {}
    virtual void finished() {}
};

class CwDecoder {
public:
    /// `runs` is a ring like those of `signal`, and the data begin at `start`.
    CwDecoder(const KeyingSignal& signal, std::span<std::int16_t> runs, SamplePos start, CwDisplay& display);
    CwDecoder(const CwDecoder&) = delete;
    CwDecoder& operator=(const CwDecoder&) = delete;

    CwState cw_decode_state = CwState::TRACKING;

    /// One step. The rings are filled up to `written` and the threshold is final up to `settled`.
    /// `keying_spectrum` is empty unless it has changed enough for a new speed estimate.
    void cw_decode(SamplePos written, SamplePos settled, std::span<const float> keying_spectrum);

    const ElementList& elements() const { return list_; }
    float cwbit_pts() const { return list_.cwbit_pts; }
    SamplePos cw_decode_start() const { return static_cast<SamplePos>(list_.origin); }

private:
    // decoder.cpp: the states.
    void forget_before(SamplePos oldest);
    void set_speed(float bin);
    void try_first_look(std::span<const float> keying_spectrum, float bin);
    void restart();
    void update_cw_runs() { runs_.update_cw_runs(signal_, settled_, list_.cwbit_pts); }

    // analysis.cpp: the stages. Those that give a bool give false when the decoder must start again.
    bool cw_first_look();
    bool learn_from_own_dashes(bool last_pass);
    bool cw_region_stage();
    bool cw_extend_stage();
    bool cw_long_run_check();
    void cw_find_elements(SamplePos from, SamplePos to);
    bool find_all_dashes();
    void cw_extend_back();
    void cw_extend_front();
    void remove_overlaps();
    bool correlate_again(int index);
    int start_of_latest_keying() const;
    bool refine_speed(int first);

    KeyingSignal signal_;
    CwDisplay& display_;
    SamplePos written_;
    SamplePos settled_;
    RunRecord runs_;
    ElementList list_{signal_.cw_list_max};
    SteadySpeed steady_;
    SpeedEstimates estimates_;
    DashFinder finder_{signal_};
    Waveforms waveforms_{signal_};
};

} // namespace nivora
