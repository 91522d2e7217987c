#pragma once

#include <optional>
#include <span>
#include <vector>

namespace nivora {

enum ShapeKind { SHAPE_ERFC, SHAPE_PARABOLIC };

/// The response that the operator wants: flat in the middle and falling to 0 on either side. Soft flanks make
/// a short pulse, which the noise blanker can subtract; steep ones leave more of the band.
class DesiredShape {
public:
    struct Settings {
        int lower; ///< the flat region lies between these two points
        int upper;
        int flank; ///< points
        ShapeKind kind;
    };

    /// A shape of `size` points for a filter that is 10 dB down at the two edges.
    static std::optional<DesiredShape> for_filter(int size, int low_edge, int high_edge, ShapeKind kind);
    /// One like the desired response of an earlier calibration, which must not be 0 throughout.
    static std::optional<DesiredShape> like(std::span<const float> desired, ShapeKind kind);

    const Settings& settings() const { return settings_; }
    std::span<const float> values() const { return values_; }

    // By so many points, either way. A change for which there is no room is not made.
    void widen(int points);
    void shift(int points);
    void soften(int points);
    void switch_kind();

private:
    explicit DesiredShape(int size) : values_(size) {}

    static std::optional<DesiredShape> starting_from(int size, Settings wanted, Settings fallback);
    int size() const { return static_cast<int>(values_.size()); }
    bool change_to(Settings wanted);

    Settings settings_{};
    std::vector<float> values_;
};

} // namespace nivora
