#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace nivora {

/// The fractional bin of the keying spectrum at which a row of dots would lie, or 0 when there is no peak.
float cw_speed_peak(std::span<const float> spectrum);

/// Whether the keying speed holds: the last few estimates lie close together.
class SteadySpeed {
public:
    /// Takes an estimate, 0 when the spectrum had no peak, and tells whether it agrees with those before.
    bool add(float bin);
    void clear() { count_ = 0; }

private:
    static constexpr int ESTIMATES = 3;
    std::array<float, ESTIMATES> bins_{};
    int count_ = 0;
};

/// The last few speed estimates, for when none of them served on its own.
class SpeedEstimates {
public:
    /// `power` is the keying's mean power, and becomes the estimate's weight.
    void add(float bin, float power) { estimates_.push_back({bin, power}); }
    void clear() { estimates_.clear(); }

    /// Whether four are held, after those from before the signal came up have been dropped.
    bool enough();
    /// The weighted mean of those within `tolerance` of it; nothing when they do not agree.
    std::optional<float> agreed_bin(float tolerance) const;

private:
    struct Estimate {
        float cw_speed_bin;
        float cw_speed_power;
    };

    std::optional<float> mean_within(float centre, float tolerance) const;

    std::vector<Estimate> estimates_;
};

} // namespace nivora
