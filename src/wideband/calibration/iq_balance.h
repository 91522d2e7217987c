#pragma once

#include "dsp/complex.h"
#include "wideband/calibration/per_channel.h"

#include <optional>

// Unequal I and Q channels give every signal an image, mirrored about the centre of the band. A signal
// generator is tuned across the band, and the image of its tone is measured in each segment.
namespace nivora {

/// What one RF channel shows of the tone.
struct ImageMeasurement {
    float point = 0; ///< of the tone, in bins
    float ratio = 0; ///< amplitude of the image over that of the tone
    float phase = 0; ///< the sum of both their phases, which does not depend on time
};

class IqBalance {
public:
    static constexpr int MEASUREMENTS = 15; ///< that complete a segment

    enum class Verdict { TAKEN, SEGMENT_COMPLETE, NO_SIGNAL, UNSTABLE, CHANNELS_DIFFER };
    struct Reading {
        Verdict verdict;
        int segment = 0;
        std::vector<ImageMeasurement> channels;
    };

    IqBalance(int bins, int channels, int segments);

    /// Segments are centred on multiples of bins / segments, so there is half a one at either end.
    int segment_of(double point) const;
    int measurements(int segment) const { return segments_[segment].count; }

    /// Measures the strongest tone of a transform, and records it if its segment needs more.
    Reading measure(const PerChannel<Complex>& spectrum);

    /// What to add to the installed correction, in its layout; nothing before a segment is complete.
    std::optional<std::vector<Complex>> correction() const;

private:
    /// Phases are summed as unit vectors, since they may lie on either side of pi.
    struct Sums {
        float point = 0;
        float ratio = 0;
        Complex direction;
    };
    struct Segment {
        int count = 0;
        std::vector<Sums> channels;
    };

    int segment_count() const { return static_cast<int>(segments_.size()) - 1; }
    std::optional<ImageMeasurement> average(int segment, int channel) const;
    std::vector<ImageMeasurement> averages(int channel) const;

    int bins_;
    int channels_;
    std::vector<Segment> segments_;
};

} // namespace nivora
