#pragma once

#include "dsp/complex.h"
#include "wideband/fft2/fft2_shape.h"
#include "wideband/fft2/second_transformer.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"

#include <span>

namespace nivora {

/// The second FFT: transforms the points of timf2 from where its reader stands into the next block of the
/// ring of transforms, and takes the known spurs out. It owns its transformer, made for the run's shape.
class SecondFft {
public:
    using Timf2Reader = Timf2ChannelRing::Reader;

    /// Works from the values of `points`, whose positions `timf2` reads, into the channels of `fft2`.
    SecondFft(const Fft2Shape& shape, Timf2Ring points, Timf2Reader timf2, Fft2Ring& fft2);

    const Fft2Shape& shape() const { return shape_; }

    /// A transform made and not yet published: its block in fft2, and its bins in floats.
    struct Made {
        int block;
        std::span<const Complex> bins;
    };

    /// Makes one whole transform into the next block of fft2 and begins it there. The caller has seen to it
    /// that `fft2_size` points are published in timf2 from the reader on. The bins stay valid until publish.
    Made run_fft2();

    /// Moves the reader on by one step and publishes the transform.
    void publish();

private:
    void pace_hires_graph();

    Fft2Shape shape_;
    SecondTransformer transformer_;
    Timf2Reader timf2_;
    Fft2Ring* fft2_;
    int hg_redraw_count = 0; ///< transforms since the high-resolution graph was last asked to redraw
};

// For the receive buffers to call: the run's stage is made with the run and dropped with it.
void start_second_fft();
void release_second_fft();

} // namespace nivora
