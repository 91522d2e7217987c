#pragma once

#include "narrowband/spectra/signal_polarization.h"
#include "narrowband/spectra/spectrum_ring.h"
#include "narrowband/spurs/spur_shape.h"
#include "narrowband/spurs/track_fit.h"

#include <optional>

namespace nivora {

/// What all the spurs of a run work with.
struct SpurContext {
    SpurContext(SpectrumRing spectra, int spur_avgnum, double hop, int window_power)
        : ring(spectra), avgnum(spur_avgnum), hop_ratio(hop), shapes(window_power), fitter(spur_avgnum, hop) {
    }

    SpectrumRing ring;
    int avgnum;       ///< transforms in a fit: at least 4, and at most a quarter of the ring
    double hop_ratio; ///< the share of a transform that is new
    SpurShapeTable shapes;
    TrackFitter fitter;

    /// A phase step gives the frequency only up to whole turns: this is the one nearest to `near_bins`.
    double frequency_of(double step, double near_bins) const;
};

/// One carrier that is followed through the transforms and subtracted from them.
class Spur {
public:
    /// Fits a spur to the window from `first_bin` in the transforms up to `newest`, and subtracts it from
    /// them. Nothing, and no change, when they do not hold one clean carrier.
    static std::optional<Spur> capture(SpurContext& context, int first_bin, int newest);

    int first_bin() const { return spur_bin_; }
    double frequency() const { return spur_freq_; } ///< bins
    double amplitude() const { return model_.ampl; }
    const SignalPolarization& polarization() const { return polarization_; }
    bool lost() const { return blocks_since_loss_ > 0; }

    /// Follows the spur into the new transform and subtracts it there, or finds that it is lost.
    void track(int block);

    /// For a lost spur: keeps its window, and tells whether it is time for `reacquire`.
    bool record_while_lost(int block);
    /// Fits a lost spur afresh and cleans up to `reach` transforms, from `block` back.
    /// Returns how many it cleaned, or nothing while it stays lost.
    std::optional<int> reacquire(int block, int reach);

private:
    using Shape = SpurShapeTable::Shape;
    using Window = std::array<std::array<Complex, SPUR_BINS>, 2>; ///< by RF channel

    /// The spur's window in one transform, before the subtraction.
    struct Record {
        Window window{};
        int position = 0; ///< of the shape that the two values below were measured with
        Complex matched;  ///< the spur's value
        Complex opposite; ///< what the opposite polarization holds
    };

    Spur(SpurContext& context, int first_bin);

    Record& record_of(int block) { return records_[block & (records_.size() - 1)]; }
    Window read_window(int block) const;
    void project(Record& record, const Shape& shape) const;
    void measure(Record& record, double bins) const;
    Window modelled_window(double phase, double bins) const;
    void subtract(int block, double phase, double bins) const;
    PhaseTrack fit(int newest, PhaseTrack track);

    // Finding it: spur_capture.cpp
    std::optional<Shape> find_profile(int newest, int transforms);
    bool fit_new_spur(int newest, const Shape& profile);
    bool refine_new_spur(int newest);
    bool leaves_flat_residual(int newest);
    bool stands_out() const;
    void clean_if_it_helps(int block, double phase, double bins) const;

    // Following it: spur_tracking.cpp
    int offset_from_centre(double bins) const;
    void shift_spur_window(int direction);
    bool centre_window();
    bool follow_into(int block);
    void refit_spur(int block);
    std::optional<int> remeasure(int block);
    bool update_spur_pol(int block);

    SpurContext* context_;
    int spur_bin_;
    double spur_freq_ = 0;
    SpurModel model_; ///< its track is that of the last transform handled
    SignalPolarization polarization_;
    int blocks_since_loss_ = 0; ///< counting the one it was lost in
    std::vector<Record> records_;
};

} // namespace nivora
